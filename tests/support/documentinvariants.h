// The data-model invariants every layer and document edit must restore, as one check that
// names the first broken rule.
#pragma once

#include <gtest/gtest.h>

class Document;
class DocumentLayer;

::testing::AssertionResult layerInvariantsHold(const DocumentLayer& layer, bool isMaster);
// Every layer of the tree, the current frame and the effects' keyframe 0.
::testing::AssertionResult documentInvariantsHold(const Document& document);

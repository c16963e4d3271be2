// The area selection as a one-channel mask of the document's working size, for the commands
// that act on the selected pixels.
#pragma once

#include "std_core/graphics/intimage.h"

class Document;
class SelectionArea;

// INT_IMG_MONO, INT_IMG_8 at the working size (the pixel size while the pixel preview is on,
// else the canvas size): 255 where the selection holds the pixel's centre taken to canvas
// units, else 0. A 0 x 0 image of that format without samples when no polygon of the selection
// has three points.
IntImage selectionMask(const SelectionArea& selection, const Document& document);

// The canonical text form of a document for round-trip tests (undo, save and load, presets):
// two documents that dump equal hold the same artwork, animation and settings. Pixels and
// shapes appear as hashes; compaction does not change the text.
#pragma once

#include <string>

class Document;
class FrameImageData;

struct DumpOptions {
    // Reals with every digit (undo must restore the bits); otherwise six decimals, as the
    // project file keeps them.
    bool exactReals = true;
    // Leave out the undo counter and the current layer (they differ after a reload).
    bool includeEditState = false;
};

std::string dumpDocument(const Document& document, const DumpOptions& options = {});

// One cell's data: kind, area, content bounds and the hash of its pixels (a compacted bitmap
// hashes as the full image it stands for) or of its shape.
std::string dumpFrameData(const FrameImageData* data, const DumpOptions& options = {});

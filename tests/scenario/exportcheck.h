// The export step of the scenario: the current document written through Ctrl+E as a PNG, a PNG
// sprite sheet, a GIF and an MP4, then read back by ImageMagick and ffmpeg and compared with the
// document's own renders of each playback frame, prepared as the export prepares them.
#pragma once

#include "support/imagebuilder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScriptedDialogAnswerer;
class qtMainAppWindow;

namespace scenario {

// Output size / pixel size of every export of the step.
inline constexpr int kExportRatio = 8;
inline constexpr int kExportLoops = 2;
// The playback pass of a four-frame ping-pong animation: the sheet's cells, the GIF's frames and
// each loop of the video.
inline const std::vector<int> kPingPongCells{0, 1, 2, 3, 2, 1};

// The files as the decoders read them, read on the first check and kept for the next.
struct DecodedExports;

// The files one export step wrote; a path is empty when that export did not produce its file.
struct ExportedFiles {
    std::string png;   // the current frame
    std::string sheet; // every playback frame side by side
    std::string gif;
    std::string mp4;
    int currentFrame = 0;                            // the frame the PNG shows
    mutable std::shared_ptr<DecodedExports> decoded; // a cache, filled by the first check
};

// Exports the window's current document four times through Ctrl+E at kExportRatio, typing the
// ratio into the size dialog, picking the format in its box with the keyboard, kExportLoops into
// the loop-count form of the animations and "export-<kind>.<extension>" in folder as the name.
// Every dialog is answered through answerer; each file must exist afterwards, and the document's
// canonical dump must be what it was before.
ExportedFiles exportThroughWindow(qtMainAppWindow& window, ScriptedDialogAnswerer& answerer,
                                  const std::string& folder);

// Compares the files with the renders of the window's current document, which must have four
// frames played ping-pong, under colour management mode 1 and the window's background colour: the
// PNG and every sheet cell byte for byte; every GIF frame under the GIF writer's rules (alpha 0
// transparent, any other alpha opaque; exact colours where the frame has at most 255, else each
// pixel at the nearest colour the frame shows); every MP4 frame within ±6 at the centre of each
// output block, over the background. The sheet, the GIF and each of the kExportLoops passes of the
// MP4 hold kPingPongCells in order.
void checkExports(qtMainAppWindow& window, const ExportedFiles& files);

// A pixel of the document where a keyed effect change shows at frame 2 and not at frame 0,
// with the colours the caller worked out by hand (straight RGBA as the document renders it).
struct KeyedPixel {
    int x = 0; // document (canvas) coordinates
    int y = 0;
    testimage::Rgba8 atFrame0{0, 0, 0, 0};
    // When not given, frame 2 only has to differ clearly from atFrame0 in every file.
    std::optional<testimage::Rgba8> atFrame2;
};

// Checks the pixel at frames 0 and 2 of the sheet, the GIF and both passes of the MP4 (and of
// the PNG when it shows one of them), each file under its own rules as in checkExports. Being
// independent of the renders, it catches a render at the wrong frame or time in both.
void checkKeyedPixel(qtMainAppWindow& window, const ExportedFiles& files, const KeyedPixel& pixel);

// The whole step: exportThroughWindow, checkExports, checkKeyedPixel.
ExportedFiles runExportStep(qtMainAppWindow& window, ScriptedDialogAnswerer& answerer,
                            const std::string& folder, const KeyedPixel& pixel);

} // namespace scenario

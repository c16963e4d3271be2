// Opening and importing files: projects, SVG drawings, still images, animated GIFs and sprite
// sheets, as new documents or as a new layer of the current one (one undo step). Every file is
// outside input: a read that fails changes nothing the user has.
#pragma once

#include "std_core/data/qmstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class IntImage;
struct FileCommandHost;

// A file dropped on the window or handed over by the desktop: images ask whether to import them
// into the current document; projects and images that replace the documents first ask about
// unsaved changes. Other files are ignored.
void openDroppedFile(FileCommandHost& host, const QMString& path);
// By the file's kind; addToCurrent adds the content to the current document as a new layer.
void openFile(FileCommandHost& host, const QMString& path, bool addToCurrent);
// Import Image/SVG: Open when there is no document.
void importImage(FileCommandHost& host);
void importSpriteSheet(FileCommandHost& host);

// The document size an SVG drawing of w × h (both above 0) proposes: 256 on the longer side,
// or the drawing's own size when that is smaller and a side reaches 16. Single precision,
// truncated.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize svgProposedSize(int width, int height);
// The size a frame of width × height is imported at: within maxSize on its longer side (a
// frame not wider than tall counts as tall); maxSize of 0 or less keeps it.
PixelSize normalizedFrameSize(int width, int height, int maxSize);
// The frame as 8-bit RGBA at normalizedFrameSize (nearest pixel), in place.
bool normalizeFrame(IntImage& frame, int maxSize);

// What an import keeps of a long or large animation: at most kMaxImportFrames frames and
// kMaxImportPixels pixels over all of them.
inline constexpr int kMaxImportFrames = 10000;
inline constexpr std::int64_t kMaxImportPixels = std::int64_t(1) << 30;
struct ImportFrames {
    std::vector<std::unique_ptr<IntImage>> frames;
    std::int64_t pixels = 0;
    int skipped = 0;
    // Normalises the frame and keeps it when the limits allow, else counts it skipped.
    void add(std::unique_ptr<IntImage> frame, int maxSize);
};

// The sprite-sheet form's values and the cells they cut, in 64 bits: the padding reaches
// 2147483647.
struct SpriteSheetSlicing {
    int columns = 1;
    int rows = 1;
    int paddingX = 0;
    int paddingY = 0;
    int startX = 0;
    int startY = 0;
    int endX = 0;
    int endY = 0;
};
enum SpriteSheetResult {
    SPRITE_SHEET_CELLS = 0,
    SPRITE_SHEET_EMPTY = 1,    // no positive area or frame size: nothing happens
    SPRITE_SHEET_TOO_MANY = 2, // more than kMaxImportFrames frames
};
struct CellOrigin {
    int x = 0;
    int y = 0;
};
struct SpriteSheetCells {
    SpriteSheetResult result = SPRITE_SHEET_EMPTY;
    int frameWidth = 0;
    int frameHeight = 0;
    // The top-left corner of frame k, row by row from the top, left to right in a row.
    std::vector<CellOrigin> origins;
};
SpriteSheetCells spriteSheetCells(const SpriteSheetSlicing& slicing);

// Export and Export Selected: the current document, or only its current layer, written as PNG,
// TIFF or JPEG images and sprite sheets, animated GIFs and H.264 videos. The choices (size,
// format, loop count, file) and the writing are split, so that the writing runs without a
// window: exportImages asks and hands an ExportJob to runExportJob.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmcolor.h"

#include <cstdint>

class Document;
class DocumentList;
class Preferences;
class QWidget;

// One row of the format table. The row's index is what the format box shows and what
// "LastExportExtension" stores.
struct ExportFormat {
    QMString extension; // without the dot; the image writer picks its encoding by the name's
    QMString displayName;
    bool animated = false;    // every frame in one file (GIF, videos)
    bool spriteSheet = false; // every frame side by side in one image
    bool supportsAlpha = false;
    int videoFormat = 0; // the video writer's format code; 1 is H.264
};

enum ExportFormatIndex {
    EXPORT_PNG = 0,
    EXPORT_PNG_SHEET = 1,
    EXPORT_TIFF = 2,
    EXPORT_TIFF_SHEET = 3,
    EXPORT_JPEG = 4,
    EXPORT_JPEG_SHEET = 5,
    EXPORT_GIF = 6,
    EXPORT_MOV = 7,
    EXPORT_MP4 = 8,
    EXPORT_M4V = 9,
    EXPORT_FORMAT_COUNT = 10,
};

QMArray<ExportFormat> exportFormatNames();
// A stored index outside the table (a hand-edited preferences file) selects the first row.
int exportFormatIndex(int stored);

// What the dialogs chose; the runner needs nothing else of the window.
struct ExportJob {
    int formatIndex = EXPORT_PNG;
    int width = 0; // the output size of one frame
    int height = 0;
    float ratio = 1.0f; // output size / pixel size, for the Export Selected box
    int loopCount = 1;  // videos repeat the whole sequence this often; GIFs ignore it
    QMString path;      // used as chosen: a typed image extension picks the encoding
    bool selectedOnly = false;
};

// What the runner takes from the window and the preferences.
struct ExportSettings {
    QMRGBColor background{0.0f, 0.0f, 0.0f, 255.0f}; // laid under JPEGs and videos
    int colorScheme = 1;                             // the colour-management menu index 0..4
    bool convertGifsToSrgb = true;                   // "ConvertGifsToSrgbOnExport"
};

enum ExportStatus {
    EXPORT_WRITTEN = 0,
    EXPORT_NO_PIXELS = 1, // width or height below 1: nothing written
    EXPORT_TOO_LARGE = 2, // past the image or GIF limits: nothing allocated or written
    EXPORT_FAILED = 3,    // a writer failed: the target keeps what it held before
};

// The frames an export writes: the current frame for single images; for sheets and animations
// one playback pass, in forward order over the same range when the animation style is unknown.
QMArray<int> exportFrameList(const Document& document, const ExportFormat& format);
// The video frame duration's timescale for a value of 10000: trunc(10000 × fps) in single
// precision, clamped to int (3 fps gives 30000).
int exportVideoTimescale(float fps);

// Renders the frames of the job and writes them. Every outcome other than EXPORT_WRITTEN has
// shown one message through the modal seam (messageParent may be null). Neither the document's
// content nor its undo list changes; its layer-preview pairs are dropped first. Export
// Selected without a current layer writes nothing and says nothing (EXPORT_NO_PIXELS).
ExportStatus runExportJob(Document& document, const ExportJob& job, const ExportSettings& settings,
                          QWidget* messageParent);

// The main window's part in an export; the pointers stay the window's.
struct ExportHost {
    QWidget* parent = nullptr;
    DocumentList* documents = nullptr;
    Preferences* preferences = nullptr;
    QMString* exportName = nullptr; // the name the save dialog proposes
    float* exportRatio = nullptr;
    int* exportLoopCount = nullptr;
    int colorScheme = 1;
};

// Export (selectedOnly false) and Export Selected: the size dialog with its format box, the
// loop count of animations and the file name, then runExportJob. Nothing happens without a
// current document, and Export Selected does nothing without a current layer.
void exportImages(ExportHost& host, bool selectedOnly);

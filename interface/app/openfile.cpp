// Opening and importing files. Nothing of the open documents is replaced until the new content
// has been read whole, and imports into the current document are one undo step.
#include "interface/app/openfile.h"

#include "core/document.h"
#include "core/documentlayer.h"
#include "core/frameimagedata.h"
#include "core/frameimagedatavector.h"
#include "core/projectlimits.h"
#include "interface/app/filecommands.h"
#include "interface/app/filekinds.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "interface/app/qtsizedialog.h"
#include "interface/widgets/qtmultidatawidget.h"
#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/data/multidata.h"
#include "std_core/graphics/gifreader.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/vectorshape.h"
#include "std_core/platform/imaging.h"
#include "std_core/qt/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kImportCaption = "Import File";
constexpr int kSvgProposedSide = 256;
// A drawing with at least one side this long may keep its own size; a smaller one, such as a 10 x
// 10 icon, is enlarged towards kSvgProposedSide.
constexpr int kSvgOwnSizeFrom = 16;

// Host callbacks are optional; an unset one is passed over, since calling an empty std::function
// would throw.
void notify(const std::function<void()>& callback) {
    if (callback) callback();
}

// The display's rebuilds held for a scope: the panels' refresh, the colour scheme, the palette
// and the command's own rebuild each ask for one, and the release runs one.
class DisplayHold {
public:
    // The function is copied, so the destructor releases through the same callback that took the
    // hold, whatever happens to the host's member meanwhile. With no callback, both ends do
    // nothing.
    explicit DisplayHold(const FileCommandHost& host) : hold_(host.holdDisplay) {
        if (hold_) hold_(true);
    }
    ~DisplayHold() {
        if (hold_) hold_(false);
    }
    // A copy would run the release a second time for a single hold.
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;

private:
    std::function<void(bool)> hold_;
};

void tell(const FileCommandHost& host, const std::string& text) {
    showMessageBoxStd(host.parent, text, {});
}

// Gives the bare file name without its folder, escaped because it is put inside message text.
std::string quotedName(const QMString& path) {
    return "\"" + messageTextEscaped(path.fileName().toStdString()) + "\"";
}

// Null stands for "nothing to import into", including a host without a document list; callers use
// it to choose between adding a layer and making a new document.
Document* currentDocument(const FileCommandHost& host) {
    return host.documents ? host.documents->currentDocument() : nullptr;
}

// The index is taken after the append, so it points at the new last entry. Callers in this file
// finish filling the document first and refresh the window afterwards.
void appendAndSelect(DocumentList& documents, Document* document) {
    documents.documents.append(document);
    documents.currentIndex = documents.documents.count - 1;
}

// The open documents make way for a file that was read whole.
void replaceDocuments(FileCommandHost& host) {
    // The refresh runs while the list is empty, before the caller appends the new document and
    // refreshes again. Pointers obtained from currentDocument before this call must not be used
    // after it.
    host.documents->clear();
    notify(host.refreshForDocument);
}

// Takes over the image. The content bounds are worked out from fullImage, so the update has to
// follow the assignment.
std::shared_ptr<FrameImageData> bitmapHolding(std::unique_ptr<IntImage> image) {
    auto data = std::make_shared<FrameImageDataBitmap>();
    data->fullImage = std::move(image);
    data->updateContentBounds();
    return data;
}

// One layer cell per frame, each an image key; the frames move into the cells.
DocumentLayer* layerOfFrames(ImportFrames& imported, const QMString& name) {
    // Needs at least one frame, because the constructor takes frame 0. Afterwards the vector keeps
    // its length but holds null pointers, so anything wanted from the images must be read before
    // this call.
    auto* layer = new DocumentLayer(bitmapHolding(std::move(imported.frames[0])), name);
    for (std::size_t k = 1; k < imported.frames.size(); ++k)
        layer->appendFrameWithImage(bitmapHolding(std::move(imported.frames[k])));
    return layer;
}

// Into the current document as one undo step that also raises its frame count when the layer
// is longer.
void addLayerAsOneStep(Document& document, DocumentLayer* layer, int frameCount) {
    // A stroke still in progress is flushed before the group opens, so it does not become part of
    // the import's undo step.
    document.flushPendingStroke();
    document.undoStack.beginGroup();
    // The count is raised but not lowered: a 24-frame layer extends a 10-frame document to 24,
    // while a 4-frame layer leaves it at 10.
    if (document.animation.frameCount < frameCount) document.setFrameCount(frameCount, true);
    document.addLayer(layer, QMString());
    document.undoStack.endGroup();
}

// Tells the user about a partial import without stopping it. It relies on the length of the frame
// list, so it reports what was kept by ImportFrames::add.
void reportSkippedFrames(const FileCommandHost& host, const ImportFrames& imported) {
    if (imported.skipped == 0) return;
    tell(host, "The file holds more than an animation can keep: " +
                   std::to_string(imported.frames.size()) + " frames were imported and " +
                   std::to_string(imported.skipped) + " left out.");
}

// Loads into a separate document first, so a failed load leaves the open documents alone. With
// addToCurrent the project becomes one more open document and is selected; its layers are not
// merged into the current one.
void openProjectFile(FileCommandHost& host, const QMString& path, bool addToCurrent) {
    const QMString folder = makeUniqueTempFolder();
    auto document = std::make_unique<Document>(1000, 1000);
    // Zero means failure and is also the starting value, so a temporary folder that could not be
    // made is reported like an unreadable file. A result of 2 means the file loaded but comes from
    // a newer version.
    int result = 0;
    if (folder.length() > 0) {
        result = document->loadProject(folder.toStdString(), path.toStdString());
        // The folder serves the load alone and is removed whether or not the load succeeded.
        removeFolderRecursively(folder);
    }
    if (result == 0) {
        tell(host, "The file " + quotedName(path) +
                       " cannot be opened. It may not be a project, or it was made by a newer "
                       "version of the program.");
        if (!addToCurrent) addRecentFile(*host.preferences, *host.currentPath);
        return;
    }
    // This is past the last early return, so the old documents are given up once the new one is
    // known to have loaded.
    if (!addToCurrent) replaceDocuments(host);
    Document* opened = document.release();
    appendAndSelect(*host.documents, opened);
    if (result == 2)
        tell(host, "This file was made by a newer version of the program and may not load "
                   "correctly. Please update the program.");
    if (opened->loadIncomplete)
        tell(host, "The file " + quotedName(path) +
                       " could be read only in part. Save will ask for a new name so that the "
                       "original file stays as it is.");
    // Copied before the callbacks run, so the scheme set below is the one that came with the file.
    // A negative id means there is none to set.
    const int profileId = opened->colorProfileId;
    *host.currentPath = path;
    notify(host.refreshForDocument);
    if (profileId >= 0 && host.setColorManagementScheme) host.setColorManagementScheme(profileId);
    if (!opened->palette.empty() && host.showPalette) {
        // The callback returns how many colours it could not show. The document's own palette is
        // not shortened by this, which is what the message tells the user.
        const int dropped = host.showPalette(QMArray<QMRGBColor>::fromStdVector(opened->palette));
        if (dropped > 0)
            tell(host, "The palette holds more colours than the colour chooser shows; " +
                           std::to_string(dropped) +
                           " colours were left out of the chooser and stay in the file.");
    }
    if (!addToCurrent) addRecentFile(*host.preferences, *host.currentPath);
    notify(host.rebuildDisplay);
}

// Turns a drawing into one group layer with a child layer per shape, scaled to fit the canvas. An
// existing document keeps its canvas size; otherwise the user is asked for one, starting from
// svgProposedSize.
void openSvgFile(FileCommandHost& host, const QMString& path, bool addToCurrent) {
    std::vector<VectorShape> shapes;
    int w = 0;
    int h = 0;
    if (!loadSvgShapes(path.c_str(), &shapes, &w, &h) || shapes.empty() || w <= 0 || h <= 0) {
        tell(host, "The drawing " + quotedName(path) + " could not be read or holds no shapes.");
        return;
    }
    // Children are inserted in list order, so after the reversal the last shape read becomes the
    // first child and is named "Shape 0".
    std::reverse(shapes.begin(), shapes.end());
    PixelSize size = svgProposedSize(w, h);
    Document* target = addToCurrent ? currentDocument(host) : nullptr;
    if (target) {
        size = {target->canvasWidth, target->canvasHeight};
    } else {
        qtSizeDialog dialog(host.parent, size.width, size.height,
                            host.preferences->get(prefkeys::kLastNewDocScale),
                            SIZE_MODE_NEW_FROM_IMAGE, host.maxImageSize);
        // Leaving the dialog any other way than by accepting it returns before anything open has
        // been touched. An entered side below 1 keeps the proposed size.
        if (execModalDialog(&dialog) != 1) return;
        if (dialog.enteredWidth() >= 1 && dialog.enteredHeight() >= 1)
            size = {dialog.enteredWidth(), dialog.enteredHeight()};
        // Checked before replaceDocuments, so a refused size costs the user nothing that is open.
        if (!projectlimits::sizeAllowed(size.width, size.height)) {
            tell(host, "A canvas of that size is larger than a project can hold.");
            return;
        }
        // The current path is emptied along with this because the drawing is a source and not a
        // project file; its name is kept as the project name.
        replaceDocuments(host);
        *host.projectName = path.fileName();
        *host.currentPath = QMString();
    }

    // One scale for both axes keeps the proportions: the smaller ratio is used and the spare room
    // is split evenly. A 100 x 50 drawing on a 256 x 256 canvas has sx 2.56 and sy 5.12, so it is
    // scaled by 2.56 to 256 x 128 and moved down by 64.
    const float sx = float(size.width) / float(w);
    const float sy = float(size.height) / float(h);
    float scale = sx;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (sy >= sx) {
        offsetY = (float(size.height) - float(h) * sx) * 0.5f;
    } else {
        scale = sy;
        offsetX = (float(size.width) - float(w) * sy) * 0.5f;
    }
    // Handles are absolute points like the node positions, so they get the offset as well as the
    // scale; leaving it out would bend the curves.
    const auto place = [&](Point2f& p) {
        p.x = p.x * scale + offsetX;
        p.y = p.y * scale + offsetY;
    };

    auto* group = new DocumentLayer(std::make_shared<FrameImageDataVector>(), path.fileName());
    const int frameCount = target ? std::max(1, target->animation.frameCount) : 1;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        VectorShape& shape = shapes[i];
        // These values replace what the file gave: the stroke colour becomes opaque white, and the
        // fill keeps its colour but becomes fully opaque.
        shape.strokecolor = QMDoubleColor(1.0, 1.0, 1.0, 1.0);
        shape.fillcolor.a = 1.0;
        for (Curve& curve : shape.curves)
            for (CurveNode& node : curve.nodes) {
                place(node.pos);
                place(node.inhandle);
                place(node.outhandle);
            }
        auto* child = new DocumentLayer(std::make_shared<FrameImageDataVector>(shape),
                                        QMString("Shape ").concat(QMString(int(i))));
        // The constructor supplies the cell of frame 0. In a 10-frame document this call passes
        // index 9, the document's last frame.
        if (frameCount > 1) child->insertFrame(frameCount - 1);
        const Point3f lo = child->getKeyImageContentMin();
        const Point3f hi = child->getKeyImageContentMax();
        // Sums the centres of the shapes' content boxes. The points were already placed, so the
        // centres are in canvas coordinates.
        pivotX += (lo.x + hi.x) * 0.5f;
        pivotY += (lo.y + hi.y) * 0.5f;
        group->insertChild(child, -1);
    }
    // The plain average of the centres, not weighted by size: shapes centred at x 40 and 80 give a
    // pivot at 60. The early check for an empty shape list keeps the divisor above zero.
    group->pivot = Point2f{pivotX / float(shapes.size()), pivotY / float(shapes.size())};
    group->customPivot = true;

    if (target) {
        // As with imported frames, a pending stroke is flushed before the layer goes in. No undo
        // group is opened, because adding the group layer is the single change made here.
        target->flushPendingStroke();
        target->addLayer(group, QMString());
    } else {
        auto* document = new Document(size.width, size.height);
        document->pixelWidth = std::max(1, document->canvasWidth);
        document->pixelHeight = std::max(1, document->canvasHeight);
        document->addLayerAtPath(group, QMString());
        appendAndSelect(*host.documents, document);
    }
    notify(host.refreshForDocument);
    notify(host.rebuildDisplay);
}

// Puts the frames into the current document (one undo step) or into a new one.
void placeFrames(FileCommandHost& host, ImportFrames& imported, const QMString& path,
                 bool addToCurrent, float framesPerSecond, bool centre) {
    // Count and size are read first because layerOfFrames moves the images out, leaving null
    // pointers in the list. The list must not be empty; both callers return earlier when it is.
    const int count = int(imported.frames.size());
    const int width = imported.frames[0]->getWidth();
    const int height = imported.frames[0]->getHeight();
    Document* target = addToCurrent ? currentDocument(host) : nullptr;
    DocumentLayer* layer = layerOfFrames(imported, path.fileName());
    if (target) {
        // A 64-pixel-wide frame on a 256-pixel canvas goes to x 96; one wider than the canvas gets
        // a negative position and overhangs equally on both sides.
        if (centre)
            layer->setKeyPosition(Point3f{float(target->canvasWidth - width) * 0.5f,
                                          float(target->canvasHeight - height) * 0.5f, 0.0f});
        addLayerAsOneStep(*target, layer, count);
        target->equalizeFrameCounts();
    } else {
        auto* document = new Document(width, height);
        document->pixelWidth = std::max(1, document->canvasWidth);
        document->pixelHeight = std::max(1, document->canvasHeight);
        document->setFrameCount(count, false);
        document->addLayerAtPath(layer, QMString());
        document->equalizeFrameCounts();
        // Zero means the source gave no rate and the new document keeps its own. Very slow sources
        // are held at 0.01, so one frame lasting 200 seconds gives 0.01 and not 0.005. An existing
        // document's rate is left alone above.
        if (framesPerSecond > 0.0f) document->setFramesPerSecond(std::max(0.01f, framesPerSecond));
        appendAndSelect(*host.documents, document);
    }
    notify(host.refreshForDocument);
    notify(host.rebuildDisplay);
}

void openImageFile(FileCommandHost& host, const QMString& path, bool addToCurrent) {
    // Remembered so that a failed read which the imaging code has already reported does not bring
    // up a second message.
    const std::uint64_t reportsBefore = imagingReportCount();
    ImportFrames imported;
    float seconds = 0.0f;
    const std::string extension = fileExtension(path.toStdString());
    if (equalsIgnoringAsciiCase(extension, "gif")) {
        const int maxSize = host.maxImageSize;
        loadGif(
            path.toStdString(),
            [&imported, maxSize](unsigned char* rgba, int width, int height) {
                // ImportFrames::add makes the same check, but testing here first spares the
                // allocation and copy for each frame past the limit.
                if (int(imported.frames.size()) >= kMaxImportFrames) {
                    ++imported.skipped;
                    return;
                }
                auto frame = std::make_unique<IntImage>();
                if (!frame->create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) {
                    ++imported.skipped;
                    return;
                }
                // The pixels are copied so the frame owns its own data. They are taken as tightly
                // packed rows of four bytes per pixel, and the size_t cast comes first so that the
                // product is not computed in int.
                std::memcpy(frame->getData8(), rgba, std::size_t(width) * height * 4);
                imported.add(std::move(frame), maxSize);
            },
            &seconds);
    } else {
        auto frame = std::make_unique<IntImage>();
        if (loadImageFile(path.toStdString(), frame.get()) && frame->getWidth() > 0)
            imported.add(std::move(frame), host.maxImageSize);
    }
    // Success is judged by whether a frame was kept, for animations and still images alike, so
    // frames already handed over by the GIF reader count on their own.
    if (imported.frames.empty()) {
        if (imagingReportCount() == reportsBefore)
            tell(host, "The file " + quotedName(path) + " could not be read.");
        return;
    }
    reportSkippedFrames(host, imported);
    // Settled before replaceDocuments empties the list. A request to import with no document open
    // is treated as opening a new one.
    const bool intoCurrent = addToCurrent && currentDocument(host);
    if (!intoCurrent) {
        replaceDocuments(host);
        *host.exportName = path.fileName();
        *host.projectName = path.fileName();
        *host.currentPath = QMString();
    }
    // Ten frames over 2 seconds give 5 frames per second. A still image leaves seconds at zero,
    // which placeFrames takes as no rate.
    const float fps = seconds > 0.0f ? float(imported.frames.size()) / seconds : 0.0f;
    placeFrames(host, imported, path, intoCurrent, fps, false);
}

// Returns an empty string when nothing was chosen, and then leaves the remembered folder as it
// was.
std::string chooseImportFile(FileCommandHost& host) {
    const std::string path =
        openFileDialogStd(host.parent, kImportCaption,
                          host.preferences->get(prefkeys::kLastLoadDirectory).toStdString(),
                          extensionWordLists({importImageExtensions(), vectorImportExtensions()}));
    if (!path.empty())
        host.preferences->set(prefkeys::kLastLoadDirectory, QMString(path.c_str()).directory(),
                              true);
    return path;
}

// Limits the value to the row's own range. A row that holds no integer gives 0, which as a column
// or row count makes spriteSheetCells produce no cells.
int intOf(const MultiData& row) {
    const MultiData::Int* value = std::get_if<MultiData::Int>(&row.value);
    return value ? std::clamp(value->value, value->min, value->max) : 0;
}

} // namespace

// Fits the longer side to 256, then prefers the drawing's own size if that is narrower. 512 x 256
// becomes 256 x 128, and 256 x 512 becomes 128 x 256. 100 x 50 first gives 256 x 128 but returns
// to 100 x 50, while 10 x 10 is below the own-size threshold and stays at 256 x 256.
PixelSize svgProposedSize(int width, int height) {
    const float w = float(width);
    const float h = float(height);
    PixelSize size{kSvgProposedSide,
                   checked::truncToInt(double(h * (1.0f / w) * float(kSvgProposedSide)))};
    if (size.height > kSvgProposedSide) {
        size.height = kSvgProposedSide;
        size.width = checked::truncToInt(double(w / h * float(kSvgProposedSide)));
    }
    if (size.width > width && (width >= kSvgOwnSizeFrom || height >= kSvgOwnSizeFrom))
        size = {width, height};
    return size;
}

// Shrinks the longer side to maxSize and does not enlarge; a maxSize of zero or less means no
// limit. With a limit of 2000, 4000 x 1000 becomes 2000 x 500. The shorter side is truncated, so a
// very thin image can come out as 0 here.
PixelSize normalizedFrameSize(int width, int height, int maxSize) {
    if (maxSize <= 0 || (width <= maxSize && height <= maxSize)) return {width, height};
    if (width > height)
        return {maxSize, checked::truncToInt(double(float(height) / float(width) * maxSize))};
    return {checked::truncToInt(double(float(width) / float(height) * maxSize)), maxSize};
}

// Brings a frame to 8-bit RGBA within the size limit. A frame that already complies is left
// untouched, and a false return means the new image could not be created and the old one is
// unchanged.
bool normalizeFrame(IntImage& frame, int maxSize) {
    const PixelSize size = normalizedFrameSize(frame.getWidth(), frame.getHeight(), maxSize);
    const bool resize = size.width != frame.getWidth() || size.height != frame.getHeight();
    if (!resize && frame.getPixelFormat() == IntImage::INT_IMG_RGBA &&
        frame.getBitDepth() == IntImage::INT_IMG_8)
        return true;
    IntImage normal;
    // A side truncated to 0 is raised to 1, so a 5000 x 1 strip limited to 2000 becomes 2000 x 1.
    if (!normal.create(std::max(1, size.width), std::max(1, size.height), IntImage::INT_IMG_RGBA,
                       IntImage::INT_IMG_8))
        return false;
    normal.resampleFrom(frame);
    frame = std::move(normal);
    return true;
}

// The gate for imported frames: each one is either stored in normal form or counted in skipped.
// Skipping one does not end the import, so a later, smaller frame may still fit the pixel budget.
void ImportFrames::add(std::unique_ptr<IntImage> frame, int maxSize) {
    if (!frame || frame->isEmpty() || int(frames.size()) >= kMaxImportFrames) {
        ++skipped;
        return;
    }
    const PixelSize size = normalizedFrameSize(frame->getWidth(), frame->getHeight(), maxSize);
    const std::int64_t framePixels = std::int64_t(size.width) * size.height;
    // The budget is tested on the size after shrinking and before the resampling, so a frame that
    // would not fit is not converted first. The sum is 64-bit to keep large totals from
    // overflowing.
    if (pixels + framePixels > kMaxImportPixels || !normalizeFrame(*frame, maxSize)) {
        ++skipped;
        return;
    }
    pixels += framePixels;
    frames.push_back(std::move(frame));
}

// Works out cell origins from the numbers alone, without touching the image. Early returns leave
// the list empty, and the caller imports only on SPRITE_SHEET_CELLS.
SpriteSheetCells spriteSheetCells(const SpriteSheetSlicing& s) {
    SpriteSheetCells cells;
    if (s.columns < 1 || s.rows < 1) return cells;
    const std::int64_t count = std::int64_t(s.columns) * s.rows;
    if (count > kMaxImportFrames) {
        cells.result = SPRITE_SHEET_TOO_MANY;
        return cells;
    }
    const std::int64_t areaW = std::int64_t(s.endX) - s.startX;
    const std::int64_t areaH = std::int64_t(s.endY) - s.startY;
    if (areaW <= 0 || areaH <= 0) return cells;
    // Division drops the remainder, which stays unused at the right and bottom. An area 100 wide
    // in 3 columns with padding 2 has cells of 33 and frames of 29, starting at x 2, 35 and 68.
    const std::int64_t cellW = areaW / s.columns;
    const std::int64_t cellH = areaH / s.rows;
    // Padding is taken from both sides of a cell. The dialog allows it up to the largest int, so
    // doubling it needs 64 bits; padding that uses up the cell is rejected below.
    const std::int64_t frameW = cellW - 2 * std::int64_t(s.paddingX);
    const std::int64_t frameH = cellH - 2 * std::int64_t(s.paddingY);
    if (frameW <= 0 || frameH <= 0) return cells;
    cells.result = SPRITE_SHEET_CELLS;
    cells.frameWidth = int(frameW);
    cells.frameHeight = int(frameH);
    cells.origins.reserve(std::size_t(count));
    // Rows are the outer loop, so the animation runs left to right along the top row and then
    // downwards.
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.columns; ++c)
            cells.origins.push_back(
                {int(s.startX + s.paddingX + c * cellW), int(s.startY + s.paddingY + r * cellH)});
    return cells;
}

// Unknown kinds are ignored without a message. Projects skip the question about importing, because
// they are opened and not turned into a layer.
void openDroppedFile(FileCommandHost& host, const QMString& path) {
    const FileKind kind = fileKindOf(path);
    if (kind == FILE_KIND_NONE) return;
    if (kind != FILE_KIND_PROJECT && currentDocument(host)) {
        const int answer = showMessageBoxStd(
            host.parent,
            "Do you want to import " + quotedName(path) +
                " into the current project as a new layer, or open it as a new document?",
            {"Cancel", "New Document", "Import"});
        // Answers are button positions: 2 is Import, 1 is New Document, and anything else drops
        // the request. Importing skips the save question because it replaces nothing.
        if (answer == 2) {
            openFile(host, path, true);
            return;
        }
        if (answer != 1) return;
    }
    // Asked before reading starts, since openFile has no save question of its own; zero means the
    // user backed out.
    if (host.askToSaveChanges && host.askToSaveChanges() == 0) return;
    openFile(host, path, false);
}

void openFile(FileCommandHost& host, const QMString& path, bool addToCurrent) {
    if (path.length() == 0) return;
    // Declared outside the try block, so the hold is released when the function returns, after an
    // out-of-memory message as well.
    const DisplayHold hold(host);
    try {
        switch (fileKindOf(path)) {
        case FILE_KIND_PROJECT:
            openProjectFile(host, path, addToCurrent);
            break;
        case FILE_KIND_SVG:
            openSvgFile(host, path, addToCurrent);
            break;
        // Everything else is tried as an image, including unknown kinds; a failed read is then
        // reported by openImageFile.
        default:
            openImageFile(host, path, addToCurrent);
            break;
        }
    } catch (const std::bad_alloc&) {
        tell(host, "There is not enough memory to open " + quotedName(path) + ".");
    }
}

void importImage(FileCommandHost& host) {
    if (!currentDocument(host)) {
        openProject(host);
        return;
    }
    const std::string path = chooseImportFile(host);
    if (!path.empty()) openFile(host, QMString(path.c_str()), true);
}

void importSpriteSheet(FileCommandHost& host) {
    const std::string chosen = chooseImportFile(host);
    if (chosen.empty()) return;
    const QMString path(chosen.c_str());
    const std::uint64_t reportsBefore = imagingReportCount();
    IntImage sheet;
    if (!loadImageFile(chosen, &sheet) || sheet.getWidth() <= 0) {
        if (imagingReportCount() == reportsBefore)
            tell(host, "The file " + quotedName(path) + " could not be read.");
        return;
    }
    const int w = sheet.getWidth();
    const int h = sheet.getHeight();
    const std::vector<std::string> advanced{"sectionAdvanced"};
    MultiData columns("Horizontal slices (columns)"), rows("Vertical slices (rows)"),
        paddingX("Slice padding X"), paddingY("Slice padding Y"), section,
        startX("Slice area start X"), startY("Slice area start Y"), endX("Slice area end X"),
        endY("Slice area end Y");
    columns.setInt(1, 1, 10000);
    rows.setInt(1, 1, 10000);
    // The upper bound is left open because the largest usable padding depends on the other rows;
    // spriteSheetCells turns down what does not fit.
    paddingX.setInt(0, 0, 2147483647);
    paddingY.setInt(0, 0, 2147483647);
    section.setSection("Advanced controls", "sectionAdvanced", false);
    // Starts are inclusive and ends exclusive, so the defaults of 0 and the full width cover the
    // whole sheet. Each row is limited by itself, so a start beyond its end can be entered; the
    // area is then negative and gives no cells.
    startX.setInt(0, 0, w - 1);
    startY.setInt(0, 0, h - 1);
    endX.setInt(w, 1, w);
    endY.setInt(h, 1, h);
    for (MultiData* row : {&startX, &startY, &endX, &endY}) row->sections = advanced;
    if (qtMultiDataWidget::runMultiDataDialog(
            {&columns, &rows, &paddingX, &paddingY, &section, &startX, &startY, &endX, &endY},
            host.parent) != 1)
        return;
    const SpriteSheetSlicing slicing{intOf(columns),  intOf(rows),   intOf(paddingX),
                                     intOf(paddingY), intOf(startX), intOf(startY),
                                     intOf(endX),     intOf(endY)};
    const SpriteSheetCells cells = spriteSheetCells(slicing);
    if (cells.result == SPRITE_SHEET_TOO_MANY) {
        tell(host, "That slicing would make more than " + std::to_string(kMaxImportFrames) +
                       " frames; nothing was imported.");
        return;
    }
    if (cells.result != SPRITE_SHEET_CELLS) return;
    try {
        ImportFrames imported;
        for (const CellOrigin& origin : cells.origins) {
            auto frame = std::make_unique<IntImage>();
            // The cell keeps the sheet's pixel format and depth for the copy; ImportFrames::add
            // converts it afterwards. Should the frame stay empty, add counts it as left out.
            if (frame->create(cells.frameWidth, cells.frameHeight, sheet.getPixelFormat(),
                              sheet.getBitDepth()))
                sheet.copyRegionTo(*frame, origin.x, origin.y);
            std::printf("\nspritePosX %i", origin.x);
            imported.add(std::move(frame), host.maxImageSize);
        }
        std::printf("\nimport spritesheet 3");
        if (imported.frames.empty()) return;
        reportSkippedFrames(host, imported);
        const bool intoCurrent = currentDocument(host) != nullptr;
        if (!intoCurrent) *host.currentPath = QMString();
        // A sheet carries no timing, hence the rate of 0, and its frames are centred on an
        // existing canvas. With no document open, the first frame's size becomes the canvas size.
        placeFrames(host, imported, path, intoCurrent, 0.0f, true);
    } catch (const std::bad_alloc&) {
        tell(host, "There is not enough memory to import " + quotedName(path) + ".");
    }
}

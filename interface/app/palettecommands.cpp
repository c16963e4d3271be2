// The palette commands and the brush-size keys over the docked and pop-up colour choosers.
#include "interface/app/palettecommands.h"

#include "core/document.h"
#include "core/palettefile.h"
#include "interface/app/editcommands.h"
#include "interface/app/preferences.h"
#include "interface/tools/qtcanvastool.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtmultidatawidget.h"
#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/data/multidata.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/qt/dialogs.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Equality in all four components as QMRGBColor's ==; -0 and 0 hash alike because they
// compare equal.
struct ColorHash {
    std::size_t operator()(const QMRGBColor& c) const {
        std::size_t h = 1469598103934665603ull;
        for (float v : {c.r, c.g, c.b, c.a}) {
            // Adding 0.0f turns -0 into +0 and leaves other numbers as they are, so the bits
            // copied next agree for colours that compare equal.
            const float normalised = v + 0.0f;
            std::uint32_t bits;
            std::memcpy(&bits, &normalised, sizeof bits);
            // The multiplication after each xor makes the order of the components count, so
            // swapping red and green feeds a different sequence into the hash.
            h = (h ^ bits) * 1099511628211ull;
        }
        return h;
    }
};
using ColorSet = std::unordered_set<QMRGBColor, ColorHash>;

// 0 replace, 1 append; anything else (Cancel, or the box closed without a click) stops.
std::optional<bool> askReplaceOrAppend(QWidget* parent, const char* question) {
    // The answer is the index of the clicked label, so the order of these three must match the
    // tests on 0 and 1 below.
    QMArray<QMString> labels;
    labels.append("Replace");
    labels.append("Append");
    labels.append("Cancel");
    const int answer = showMessageBox(parent, QMString(question), labels);
    if (answer != 0 && answer != 1) return std::nullopt;
    return answer == 1;
}

void showMessage(QWidget* parent, const std::string& text) {
    showMessageBoxStd(parent, text, {});
}

// Repaints nothing and emits nothing: a caller that changes what is shown calls update() on the
// chooser itself.
void emptySelection(qtColorChooser& chooser) {
    chooser.selectedSwatches.release();
}

// Finds the current colour in the active chooser's palette and makes its neighbour the current
// one, wrapping at both ends. The palette itself is not changed, so paletteChanged is not emitted
// here.
void stepPaletteColor(PaletteCommandHost& host, bool forward) {
    qtColorChooser* chooser = activeChooser(host);
    if (!chooser) return;
    const int n = chooser->palette.count;
    const int i = chooser->paletteIndexOf(chooser->color);
    emptySelection(*chooser);
    // Leaves before the modulo and the indexing below, which need at least one colour. The
    // selection has been emptied by then.
    if (n == 0) return;
    int target;
    // A current colour that is not in the palette starts at an end: the first colour going
    // forward, the last going back. Otherwise the index wraps: with 5 colours, forward from 4
    // gives 5 % 5 = 0, and back from 0 gives (5 + 0 - 1) % 5 = 4. Adding n first keeps the left
    // side of % from being negative.
    if (i < 0 || i >= n)
        target = forward ? 0 : n - 1;
    else
        target = forward ? (i + 1) % n : (n + i - 1) % n;
    chooser->setColor(chooser->palette[target], true);
    chooser->update();
}

// Truncates, then limits to a byte: 254.9 gives 254, -3 gives 0 and 300 gives 255. Without the
// clamp the cast would wrap 300 to 44.
std::uint8_t componentByte(float v) {
    return std::uint8_t(std::clamp(checked::truncToInt(v), 0, 255));
}

} // namespace

// Old colours keep their order and their duplicates; appended is added unfiltered. Passing the
// same list as removed and appended therefore moves shared colours to the end: old A, B, C with B
// in both lists gives A, C, B.
QMArray<QMRGBColor> mergedPalette(const QMArray<QMRGBColor>& old,
                                  const QMArray<QMRGBColor>& removed,
                                  const QMArray<QMRGBColor>& appended) {
    // Built once, so each old colour costs a hash lookup instead of a walk through removed.
    const ColorSet gone(removed.begin(), removed.end());
    QMArray<QMRGBColor> result;
    for (const QMRGBColor& c : old)
        if (!gone.count(c)) result.append(c);
    result.appendAll(appended);
    return result;
}

// Renders the current frame into a temporary 8-bit RGBA image, collects its distinct colours and
// orders them. With pixelPreview on, the pixel size is rendered rather than the canvas size.
QMArray<QMRGBColor> documentColors(Document& document, int maxCount,
                                   QMArray<QMRGBColor>* distinct) {
    const int width = document.pixelPreview ? document.pixelWidth : document.canvasWidth;
    const int height = document.pixelPreview ? document.pixelHeight : document.canvasHeight;
    QMArray<QMRGBColor> colors;
    IntImage image;
    // When the image cannot be created, colors stays empty and the function goes on, so distinct
    // is still set.
    if (image.create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) {
        // Pixels the render does not touch are then fully transparent, whatever create left in
        // them.
        image.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
        document.renderImage(image, true, currentFrameTime(document), nullptr);
        collectUniqueColors(image, &colors);
    }
    QMArray<QMRGBColor> sorted = sortColorsByNearest(colors, maxCount);
    // Moved out only after the sort has read it; moving it earlier would hand the sort an emptied
    // array.
    if (distinct) *distinct = std::move(colors);
    return sorted;
}

std::optional<QMRGBColor> grabbedPixelColor(const QImage& image, QPoint windowPoint) {
    // QImage::pixel has no defined result for a point outside the image, so the test has to come
    // first. It also turns away a null image.
    if (!image.valid(windowPoint)) return std::nullopt;
    const QRgb p = image.pixel(windowPoint);
    return QMRGBColor(float(qRed(p)), float(qGreen(p)), float(qBlue(p)), 255.0f);
}

bool savePaletteStrip(const std::string& path, const QMArray<QMRGBColor>& palette, int swatchSize) {
    // Widened before multiplying, so the product is formed in 64 bits. 128 colours at 32 pixels
    // make a strip 4096 wide and 32 high.
    const std::int64_t width = std::int64_t(swatchSize) * palette.count;
    // Checks the size for 3 channels of 1 byte before the width is narrowed to int and memory is
    // requested.
    if (!checked::imageBytes(width, swatchSize, 3, 1)) return false;
    IntImage image;
    if (!image.create(int(width), swatchSize, IntImage::INT_IMG_RGB, IntImage::INT_IMG_8))
        return false;
    for (int k = 0; k < palette.count; ++k) {
        const QMRGBColor& c = palette[k];
        const std::uint8_t rgba[4] = {componentByte(c.r), componentByte(c.g), componentByte(c.b),
                                      255};
        // Swatch k fills columns k * swatchSize up to, but not including, (k + 1) * swatchSize: at
        // size 8, swatch 2 covers columns 16 to 23.
        for (int y = 0; y < swatchSize; ++y)
            for (int x = k * swatchSize; x < (k + 1) * swatchSize; ++x) image.setPixel(x, y, rgba);
    }
    return saveImageFile(path, &image, 100.0f, nullptr);
}

void storeChooserPalette(DocumentList* documents, const qtColorChooser& chooser) {
    Document* document = documents ? documents->currentDocument() : nullptr;
    if (!document) return;
    std::vector<QMRGBColor> palette = chooser.palette.toStdVector();
    // The signal can arrive without a real change, for example when removeColorFromPalette finds
    // nothing to remove. Returning here keeps such a signal from marking the document modified.
    if (palette == document->palette) return;
    document->palette = std::move(palette);
    document->markModified();
}

qtColorChooser* activeChooser(const PaletteCommandHost& host) {
    // An unset std::function throws when called, so it is tested first. Stepping and adding go
    // through this choice; the commands that replace, clear or export the palette use
    // host.colorChooser directly.
    qtColorChooser* popup = host.colorPopup ? host.colorPopup() : nullptr;
    return popup ? popup : host.colorChooser;
}

void nextPaletteColor(PaletteCommandHost& host) {
    stepPaletteColor(host, true);
}

void previousPaletteColor(PaletteCommandHost& host) {
    stepPaletteColor(host, false);
}

// While the dropper is visible, the colour comes from the pixel under the cursor instead of the
// chooser's current colour.
void addColorToPalette(PaletteCommandHost& host) {
    qtColorChooser* chooser = activeChooser(host);
    if (!chooser) return;
    QMRGBColor color = chooser->color;
    if (host.colorDropper && host.colorDropper->isVisible()) {
        // The cursor position is in screen coordinates, while the grabbed image uses those of the
        // parent. Without a parent the point is (0, 0).
        const QPoint point = host.parent ? host.parent->mapFromGlobal(QCursor::pos()) : QPoint();
        const std::optional<QMRGBColor> picked =
            grabbedPixelColor(host.colorDropper->grabbedImage, point);
        // A cursor outside the grabbed image adds nothing; it does not fall back to the chooser's
        // colour.
        if (!picked) return;
        color = *picked;
    }
    chooser->addColorToPalette(color);
}

// Removes every entry equal to the docked chooser's current colour in all components, duplicates
// included. The current colour itself stays as it is.
void removeColorFromPalette(PaletteCommandHost& host) {
    qtColorChooser* chooser = host.colorChooser;
    if (!chooser) return;
    QMArray<QMRGBColor> kept;
    for (const QMRGBColor& c : chooser->palette)
        if (!(c == chooser->color)) kept.append(c);
    chooser->palette = std::move(kept);
    emptySelection(*chooser);
    // Emitted after the palette and the selection are in their final state, because the handler
    // copies the palette from the chooser.
    emit chooser->paletteChanged();
    chooser->update();
}

void clearPalette(PaletteCommandHost& host) {
    qtColorChooser* chooser = host.colorChooser;
    if (!chooser || chooser->palette.count == 0) return;
    QMArray<QMString> labels;
    labels.append("Continue");
    labels.append("Cancel");
    const int answer = showMessageBox(
        host.parent, QMString("All colours of the palette will be removed. This cannot be undone."),
        labels);
    // Anything but Continue stops, including a box closed without a click.
    if (answer != 0) return;
    chooser->palette.release();
    emptySelection(*chooser);
    emit chooser->paletteChanged();
    chooser->update();
}

void addDocumentColors(PaletteCommandHost& host) {
    qtColorChooser* chooser = host.colorChooser;
    if (!chooser) return;
    bool append = false;
    // An empty palette needs no question, since replacing and appending give the same result.
    if (chooser->palette.count > 0) {
        const std::optional<bool> answer = askReplaceOrAppend(
            host.parent, "Replace the palette with the colours of the document, or append them "
                         "to it?");
        if (!answer) return;
        append = *answer;
    }
    Document* document = host.documents ? host.documents->currentDocument() : nullptr;
    if (!document) return;
    // Only the colours the palette keeps are ordered; every distinct colour still takes its
    // equal out of the old palette.
    QMArray<QMRGBColor> distinct;
    // With 200 distinct colours in the document, sorted holds 128 of them and distinct all 200.
    // When appending, the old palette loses its equals of all 200, while only the 128 are added.
    const QMArray<QMRGBColor> sorted = documentColors(*document, kPaletteKeep, &distinct);
    chooser->setPalette(append ? mergedPalette(chooser->palette, distinct, sorted) : sorted);
}

void autoSortPalette(PaletteCommandHost& host) {
    if (host.colorChooser)
        host.colorChooser->setPalette(sortColorsByNearest(host.colorChooser->palette));
}

// Exactly two selected swatches come first. Failing that, a palette of exactly two colours is used
// whole, even with one or none selected; in other cases the message asks for a selection.
void makePaletteGradient(PaletteCommandHost& host) {
    qtColorChooser* chooser = host.colorChooser;
    if (!chooser) return;
    const QMArray<QMRGBColor> selected = chooser->selectedColors();
    if (selected.count == 2) {
        chooser->showGradientDialog(selected);
    } else if (chooser->palette.count == 2) {
        chooser->showGradientDialog(chooser->palette);
    } else {
        showMessage(host.parent,
                    "Select two colours in the palette to make a gradient between them.");
    }
}

int applyPaletteColors(PaletteCommandHost& host, const QMArray<QMRGBColor>& colours, bool append) {
    qtColorChooser* chooser = host.colorChooser;
    if (!chooser) return 0;
    // The colours are both removed and appended, so one the palette already has moves to the end
    // instead of appearing twice: B, A with B, C appended becomes A, B, C.
    return chooser->setPalette(append ? mergedPalette(chooser->palette, colours, colours)
                                      : colours);
}

// Asks about replacing before it asks for the file, and cancelling either leaves the palette and
// the remembered folder alone.
void importPalette(PaletteCommandHost& host) {
    qtColorChooser* chooser = host.colorChooser;
    if (!chooser || !host.preferences) return;
    bool append = false;
    if (chooser->palette.count > 0) {
        const std::optional<bool> answer = askReplaceOrAppend(
            host.parent, "Replace the palette with the imported colours, or append them to it?");
        if (!answer) return;
        append = *answer;
    }
    const std::string path = openFileDialogStd(
        host.parent, "Import Palette",
        host.preferences->get(prefkeys::kLastLoadDirectory).toStdString(), paletteFileTypes());
    if (path.empty()) return;
    std::string extension = fileExtension(path);
    // Lowers only A to Z, independent of the locale, so a file ending in SNP is also read as a
    // palette file. Every other extension goes to the image reader.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    QMArray<QMRGBColor> colours;
    const bool read = extension == "snp" ? loadPaletteFile(path, &colours)
                                         : loadPaletteFromImageFile(path, &colours);
    // The palette is touched only after a complete read; the folder below is remembered either
    // way.
    if (read) {
        const int dropped = applyPaletteColors(host, colours, append);
        if (dropped > 0)
            showMessage(host.parent, "The palette keeps " + std::to_string(kPaletteKeep) +
                                         " colours: " + std::to_string(dropped) +
                                         " imported colours were left out.");
    }
    host.preferences->set(prefkeys::kLastLoadDirectory, QMString(path.c_str()).directory());
}

void exportPalette(PaletteCommandHost& host) {
    qtColorChooser* chooser = host.colorChooser;
    if (!chooser || !host.preferences) return;
    if (chooser->palette.count == 0) {
        showMessage(host.parent, "The palette has no colours to export.");
        return;
    }
    MultiData format("Palette file format");
    format.setStringArray(
        {"Palette file (snp)", "PNG image", "PNG image at 8x", "PNG image at 32x"}, 0);
    // The dialog edits format in place, so the chosen entry is read back from it afterwards.
    if (qtMultiDataWidget::runParameterDialog(&format, host.parent) != 1) return;
    const MultiData::StringArray* chosen = format.getStringArray();
    const int entry = chosen ? chosen->index : -1;
    // Keeps entry - 1 within kSwatchSizes below.
    if (entry < 0 || entry > 3) return;

    const std::string start = host.preferences->get(prefkeys::kLastSaveDirectory).toStdString();
    const std::string path = saveFileDialogWithExtension(host.parent, "Export Palette", start,
                                                         entry == 0 ? "snp" : "png");
    if (path.empty()) return;
    // Follows the three PNG entries of the list in order: entry 2 takes kSwatchSizes[1] = 8, so 10
    // colours give an image of 80 × 8. A new entry in the list needs its size here and a wider
    // range check above.
    static constexpr int kSwatchSizes[] = {1, 8, 32};
    const bool written = entry == 0
                             ? savePaletteFile(path, chooser->palette)
                             : savePaletteStrip(path, chooser->palette, kSwatchSizes[entry - 1]);
    if (!written)
        showMessage(host.parent,
                    "The palette could not be written to " + messageTextEscaped(path) + ".");
    host.preferences->set(prefkeys::kLastSaveDirectory, QMString(path.c_str()).directory());
}

void growBrush(PaletteCommandHost& host) {
    // Both an unset function and a null tool are allowed; the parent is repainted even then.
    if (qtCanvasTool* tool = host.currentTool ? host.currentTool() : nullptr) tool->growBrush();
    if (host.parent) host.parent->update();
}

void shrinkBrush(PaletteCommandHost& host) {
    if (qtCanvasTool* tool = host.currentTool ? host.currentTool() : nullptr) tool->shrinkBrush();
    if (host.parent) host.parent->update();
}

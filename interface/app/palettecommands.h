// The palette commands of the main window (stepping through the palette, adding and removing
// colours, clearing, taking the document's colours, sorting, the gradient, import and export)
// and the two brush-size keys, as functions over what they need of the window. Palette edits
// take no undo step; they reach the document through the chooser's paletteChanged signal,
// whose handler is storeChooserPalette.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/qmcolor.h"

#include <QPoint>

#include <functional>
#include <optional>
#include <string>

class Document;
class DocumentList;
class Preferences;
class QImage;
class QWidget;
class qtCanvasTool;
class qtColorChooser;
class qtColorDropper;

struct PaletteCommandHost {
    QWidget* parent = nullptr; // the messages' parent; the dropper's pixels are in its coordinates
    DocumentList* documents = nullptr;
    Preferences* preferences = nullptr;
    qtColorChooser* colorChooser = nullptr; // the docked chooser, always present
    // The open pop-up chooser, or null.
    std::function<qtColorChooser*()> colorPopup;
    qtColorDropper* colorDropper = nullptr; // may be null
    std::function<qtCanvasTool*()> currentTool;
};

// How many colours the chooser keeps.
inline constexpr int kPaletteKeep = 128;

// The old colours that equal none of removed in all four components, followed by appended.
QMArray<QMRGBColor> mergedPalette(const QMArray<QMRGBColor>& old,
                                  const QMArray<QMRGBColor>& removed,
                                  const QMArray<QMRGBColor>& appended);

// The document's colours at the current frame (its own index and time) at the working size:
// distinct receives every distinct colour; the result is the nearest-colour order's first
// maxCount colours (all of them for -1). Empty when the render shows nothing.
QMArray<QMRGBColor> documentColors(Document& document, int maxCount, QMArray<QMRGBColor>* distinct);

// The colour of the dropper's pixel at a window point, alpha 255; nothing outside the image.
std::optional<QMRGBColor> grabbedPixelColor(const QImage& image, QPoint windowPoint);

// A strip of swatchSize-square swatches, one per colour, RGB 8-bit (alpha dropped), written
// as a PNG; false when it was not written whole or the strip would be too large.
bool savePaletteStrip(const std::string& path, const QMArray<QMRGBColor>& palette, int swatchSize);

// The chooser's paletteChanged handler: the current document takes the docked palette and
// counts as modified when that changed it.
void storeChooserPalette(DocumentList* documents, const qtColorChooser& chooser);

// The active chooser: the pop-up while it is open, else the docked one.
qtColorChooser* activeChooser(const PaletteCommandHost& host);

void nextPaletteColor(PaletteCommandHost& host);
void previousPaletteColor(PaletteCommandHost& host);
void addColorToPalette(PaletteCommandHost& host);
void removeColorFromPalette(PaletteCommandHost& host);
void clearPalette(PaletteCommandHost& host);
void addDocumentColors(PaletteCommandHost& host);
void autoSortPalette(PaletteCommandHost& host);
void makePaletteGradient(PaletteCommandHost& host);
void importPalette(PaletteCommandHost& host);
void exportPalette(PaletteCommandHost& host);
void growBrush(PaletteCommandHost& host);
void shrinkBrush(PaletteCommandHost& host);
// The docked palette becomes colours, or with append the old colours not among them followed
// by them; the chooser's limit applies. Returns how many colours the limit dropped.
int applyPaletteColors(PaletteCommandHost& host, const QMArray<QMRGBColor>& colours, bool append);

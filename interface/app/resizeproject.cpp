#include "interface/app/resizeproject.h"

#include "core/document.h"
#include "interface/app/qtsizedialog.h"
#include "std_core/data/checked.h"
#include "std_core/qt/dialogs.h"

#include <QPointer>

#include <algorithm>

float projectPixelRatio(const Document& document) {
    // A damaged project could hold a size below 1.
    const float pixelWidth = float(std::max(1, document.pixelWidth));
    const float canvasWidth = float(std::max(1, document.canvasWidth));
    return 1.0f / (pixelWidth / canvasWidth);
}

bool resizeProjectCanvas(Document* document, int width, int height, float scale) {
    if (!document) return false;
    const int canvasWidth = checked::truncToInt(float(width) * scale);
    const int canvasHeight = checked::truncToInt(float(height) * scale);
    if (canvasWidth < 1 || canvasHeight < 1) return false;
    if (canvasWidth > checked::kMaxImageSide || canvasHeight > checked::kMaxImageSide) return false;
    document->resizeCanvas(canvasWidth, canvasHeight);
    // Written directly: the canvas step above recorded the old pixel size, so its undo restores
    // it too.
    const float divisor = 1.0f / std::max(scale, 1.0f);
    document->pixelWidth = std::max(1, checked::truncToInt(float(canvasWidth) * divisor));
    document->pixelHeight = std::max(1, checked::truncToInt(float(canvasHeight) * divisor));
    return true;
}

bool resizeProject(QWidget* parent, Document* document) {
    if (!document) return false;
    // On the heap: a parent closed while the dialog runs deletes it.
    QPointer<qtSizeDialog> dialog =
        new qtSizeDialog(parent, document->pixelWidth, document->pixelHeight,
                         projectPixelRatio(*document), SIZE_MODE_RESIZE_PROJECT, kMaxImageSize);
    const int result = execModalDialog(dialog);
    if (!dialog) return false;
    const int width = dialog->enteredWidth();
    const int height = dialog->enteredHeight();
    const float scale = dialog->pixelRatio();
    delete dialog;
    return result == 1 && resizeProjectCanvas(document, width, height, scale);
}

// qtColorChooser: the editor's colour picker (round swatch, dropper button, RGB/HSV/hex fields,
// saturation/value field, hue bar and the palette grid), and the pure pieces it is built on:
// HSV derivation, typed-text reading, the palette's gradient, limit and row count, and the
// field and hue-bar images. The chooser reports through signals and never edits a document.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/qmcolor.h"

#include <QBrush>
#include <QImage>
#include <QLabel>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class qtImageButton;

enum ColorTextMode {
    COLOR_TEXT_RGB = 0,
    COLOR_TEXT_HEX = 1,
    COLOR_TEXT_HSV = 2,
};

// HSV on the chooser's scales: hue 0..1 (degrees / 360), saturation and value 0..1. Red wins
// ties for the maximum; greys have hue and saturation 0.
struct ChooserHsv {
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
};
ChooserHsv chooserHsvOf(const QMRGBColor& color);

// A typed number in the C locale: the whole text, blanks around it aside, must be a finite
// number; anything else ("", "nan", "inf", "12abc") reads as 0.
double chooserNumberOf(const QString& text);
// The hex field: one leading '#' dropped, two remaining bytes doubled into a grey, then up to
// three byte pairs as components (a byte that is no hex digit counts as 0, a lone last byte
// gives no component, later bytes are ignored); missing components 0, alpha 255.
QMRGBColor chooserHexColorOf(const std::string& utf8);

// The chooser's layout in widget pixels.
inline constexpr int kChooserRowHeight = 22;
inline constexpr int kChooserOuterMargin = 5;
inline constexpr int kChooserItemSpacing = 3;
inline constexpr int kChooserSwatchSize = 15;
// The chooser keeps this many colours and one more.
inline constexpr int kChooserPaletteLimit = 127;

// Rows of swatches, the add button counted, at a widget width: at least one swatch per row.
int paletteRowCountFor(int width, int paletteCount);
// Keeps the first limit + 1 colours and drops selected indices from limit on (limit < 0: no
// limit). Returns how many colours were dropped.
int enforcePaletteLimitOn(QMArray<QMRGBColor>& palette, QMArray<int>& selection, int limit);
// The gradient of steps colours from c0 to c1 put into the palette where the first of the two
// ends stood (colours equal to any gradient colour removed); returns the index of its first
// colour, or -1 (palette unchanged) for fewer than three steps or equal ends.
int insertPaletteGradient(QMArray<QMRGBColor>& palette, const QMRGBColor& c0, const QMRGBColor& c1,
                          int steps);

// The saturation/value field for one hue (0..1): saturation grows downwards, value falls to the
// right; colours display-converted, the two top corner pixels transparent. image is reused when
// it already has the size. rgbScratch is working memory kept by the caller between calls.
void renderSaturationValueField(QImage& image, int width, int height, float hue,
                                const ColorManager& display, std::vector<std::uint8_t>& rgbScratch);
// The hue bar in device pixels, hue 0..360 across, the two bottom corners transparent.
void renderHueBar(QImage& image, int width, int height, const ColorManager& display,
                  std::vector<std::uint8_t>& rgbScratch);

class qtColorChooser : public QLabel {
    Q_OBJECT
public:
    explicit qtColorChooser(QWidget* parent);
    ~qtColorChooser() override;

    void setColor(const QMRGBColor& newColor, bool notify);
    // Returns how many colours the limit dropped (the open and import messages report it).
    int setPalette(const QMArray<QMRGBColor>& newPalette);
    void addColorToPalette(const QMRGBColor& newColor);
    int paletteIndexOf(const QMRGBColor& c) const;
    QMArray<QMRGBColor> selectedColors() const;
    int enforcePaletteLimit();
    int paletteRowCount() const;
    bool showGradientDialog(const QMArray<QMRGBColor>& ends);
    void setTextMode(ColorTextMode mode);
    void updateTextFields();
    // Picks in the field or the hue bar at widget pixel (x, y); begin chooses the target.
    bool pickAt(int x, int y, bool begin);

    const int rowHeight = kChooserRowHeight;
    const int outerMargin = kChooserOuterMargin;
    const int itemSpacing = kChooserItemSpacing;
    const int hueBarHeight = 18;
    const int markerRadius = 7;
    const int markerInset = 3;
    const int swatchSize = kChooserSwatchSize;
    const int paletteLimit = kChooserPaletteLimit;
    ColorTextMode textMode = COLOR_TEXT_RGB;
    bool movable = false;
    bool movingWindow = false;
    QPointF dragStartPos;
    qtImageButton* dropperButton = nullptr;
    QPushButton* modeButton = nullptr;
    QMArray<QLineEdit*> textEdits;
    QPoint fieldMarker;
    QPoint hueMarker;
    float saturation = 0.0f;
    float value = 0.0f;
    float hue = 0.0f;
    float alpha = 1.0f;
    QMRGBColor color{0.0f, 0.0f, 0.0f, 255.0f};
    QMArray<QMRGBColor> palette;
    QMArray<QRect> swatchRects;
    QRect addSwatchRect;
    QLineEdit* redEdit = nullptr;
    QLineEdit* greenEdit = nullptr;
    QLineEdit* blueEdit = nullptr;
    QLineEdit* hueEdit = nullptr;
    QLineEdit* saturationEdit = nullptr;
    QLineEdit* valueEdit = nullptr;
    QLineEdit* hexEdit = nullptr;
    QRect hueRect;
    QRect fieldRect;
    QRect colorSwatchRect;
    QPen markerPen;
    QBrush swatchBrush;
    int dragTarget = 2;
    QTimer* scrollTimer = nullptr;
    QTimer* scrollFinishTimer = nullptr;
    bool scrollSettled = true;
    float horizontalScroll = 0.0f;
    float verticalScroll = 0.0f;
    QMenu* paletteMenu = nullptr;
    QAction* deleteAction = nullptr;
    QAction* gradientAction = nullptr;
    int pressedSwatch = -1;
    QMArray<int> selectedSwatches;
    ColorManager displayColorManager;

signals:
    void colorChanged();
    void editingStarted();
    void requestDropperInput();
    void disconnecting();
    void paletteChanged();

public slots:
    void textEdited();
    void scrollTimerFired();
    void scrollFinishTimerFired();
    void menuTriggered(QAction* mAct);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyHsvToColor();
    void updateEditVisibility();

    // What a cached image was drawn for. The field and the hue bar are costly to draw (a colour
    // conversion per pixel), so a paint redraws one only when its key changed and otherwise
    // just blits it.
    struct RenderKey {
        bool drawn = false;
        int width = 0;
        int height = 0;
        std::uint32_t hueBits = 0;
        qreal ratio = 0.0;
        int scheme = 0;
        int valid = 0;
        const void* transform = nullptr;
        std::vector<std::uint8_t> workingProfile;
        std::vector<std::uint8_t> monitorProfile;
    };
    static bool keyMatches(const RenderKey& key, int width, int height, float hueValue, qreal ratio,
                           const ColorManager& display);
    static void setKey(RenderKey& key, int width, int height, float hueValue, qreal ratio,
                       const ColorManager& display);

    QImage addButtonImage;
    QImage fieldImage;
    QImage hueImage;
    RenderKey fieldKey;
    RenderKey hueKey;
    std::vector<std::uint8_t> rgbScratch;
    // Where the last wheel event pointed: it stands for the cursor when the scroll applies.
    QPoint wheelPos;
    // The left end of the top row's free space, from the last layout (none before it).
    int topRowLimit = -1;
};

// The docked chooser, registered process-wide for the area-select tool; null when none. A
// chooser's destructor clears the registration that points to it.
void setGlobalColorChooser(qtColorChooser* chooser);
qtColorChooser* globalColorChooser();

// The sending chooser's colour made opaque in the chooser itself (effect and vector colours are
// always opaque), or nothing when the sender is not a colour chooser.
std::optional<QMRGBColor> opaqueChooserColor(QObject* sender);

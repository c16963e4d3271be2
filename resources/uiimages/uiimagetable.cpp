// Plates, masks and border images of the dark interface, and the one table naming every image.
// Button images are drawn at twice the size the interface shows them.
#include "uiimagetable.h"

#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <iterator>

namespace {

const QColor kPlateUp(0x50, 0x50, 0x50);
const QColor kAccent(0x4F, 0x9C, 0xCC);
const QColor kInkUp(0xc8, 0xc8, 0xc8);
const QColor kInkDown(0xff, 0xff, 0xff);
// Tint masks: the shape is all that counts, tinting replaces red, green and blue.
const QColor kMask(0xff, 0xff, 0xff);

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

// The glyph grid is 24 units over `fraction` of the image's smaller side; the stroke is about
// 1.3 screen pixels whatever the button size.
void drawGlyph(QPainter& p, int width, int height, double fraction, GlyphDraw draw,
               const QColor& ink, const QColor& plate, bool down, double outlinePx = 0) {
    const double side = std::min(width, height);
    const double extent = side * fraction, scale = extent / 24.0;
    const double penPx = std::clamp(side * 0.05, 2.4, 3.2);
    p.save();
    p.translate((width - extent) / 2, (height - extent) / 2);
    p.scale(scale, scale);
    const Glyph ink1{p, ink, plate, down, penPx / scale, false, outlinePx / scale};
    if (outlinePx > 0) {
        Glyph outline = ink1;
        outline.outlinePass = true;
        draw(outline);
    }
    draw(ink1);
    p.restore();
}

// A button state: the rounded plate, 2 image pixels clear of the edge so neighbours stay apart.
template <GlyphDraw G, bool Down> void plated(QPainter& p, int width, int height) {
    const QColor plate = Down ? kAccent : kPlateUp;
    const double side = std::min(width, height);
    fillRounded(p, QRectF(2, 2, width - 4, height - 4), side * 0.14, plate);
    // The 22-pixel layer and timeline buttons give their glyphs more of the plate.
    const double fraction = side <= 44 ? 0.68 : 0.6;
    drawGlyph(p, width, height, fraction, G, Down ? kInkDown : kInkUp, plate, Down);
}

void dropdownOverlay(QPainter& p, int, int) {
    QPainterPath corner;
    corner.moveTo(51, 42);
    corner.lineTo(51, 51);
    corner.lineTo(42, 51);
    corner.closeSubpath();
    p.fillPath(corner, QColor(0xe4, 0xe4, 0xe4));
}

void paintColorMask(QPainter& p, int width, int height) {
    fillRounded(p, QRectF(4, 4, width - 8, height - 8), 8, kMask);
}

// Whole-image square: the pair swatches' two triangles must join into one square.
void colorBlankMask(QPainter& p, int width, int height) {
    fillRounded(p, QRectF(0, 0, width, height), 6, kMask);
}

// Frames a 26 x 26 swatch with 2 screen pixels: a 4-pixel ring whose inner pixel is dark, so a
// white swatch still shows its frame. The 52 x 52 centre stays clear.
void colorSelector(QPainter& p, int width, int height) {
    QPainterPath ring;
    ring.addRoundedRect(QRectF(0, 0, width, height), 8, 8);
    ring.addRect(QRectF(3, 3, width - 6, height - 6));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, kInkDown);
    QPainterPath inner;
    inner.addRect(QRectF(3, 3, width - 6, height - 6));
    inner.addRect(QRectF(4, 4, width - 8, height - 8));
    inner.setFillRule(Qt::OddEvenFill);
    p.fillPath(inner, QColor(0x1e, 0x1e, 0x1e));
}

// Scaled to a swatch's width beside the swatches, so its plate is the whole square.
void paletteAdd(QPainter& p, int width, int height) {
    fillRounded(p, QRectF(0, 0, width, height), 3, kPlateUp);
    drawGlyph(p, width, height, 0.6, glyphPlus, kInkUp, kPlateUp, false);
}

// Border images: corners stay within the slices (8 pixels here), edges and middle are flat.
template <bool Down> void textButtonBg(QPainter& p, int width, int height) {
    fillRounded(p, QRectF(2, 2, width - 4, height - 4), 6, Down ? kAccent : kPlateUp);
}

// Cut 50 pixels from each end: the track's rounded ends, 16 pixels in, lie inside those ends.
void sliderBg(QPainter& p, int width, int height) {
    const double trackHeight = 8;
    const QRectF track(16, (height - trackHeight) / 2, width - 32, trackHeight);
    fillRounded(p, track, 4, QColor(0x48, 0x48, 0x48));
    fillRounded(p, track.adjusted(1.5, 1.5, -1.5, -1.5), 2.5, QColor(0x1c, 0x1c, 0x1c));
}

// Drawn at the track position it marks, centred on the image's middle column.
void sliderHandle(QPainter& p, int width, int height) {
    const double w = 14;
    const QRectF knob((width - w) / 2, 3, w, height - 6);
    QPainterPath path;
    path.addRoundedRect(knob, w / 2, w / 2);
    p.fillPath(path, QColor(0xd2, 0xd2, 0xd2));
    p.strokePath(path, QPen(QColor(0x22, 0x22, 0x22), 2));
}

// No plate: the arrow lies on the layer row's own plate, whose colour changes with the row.
template <bool Down> void collapseArrow(QPainter& p, int, int) {
    QPainterPath arrow;
    if (Down) {
        arrow.moveTo(6.5, 9);
        arrow.lineTo(19.5, 9);
        arrow.lineTo(13, 17);
    } else {
        arrow.moveTo(9, 6.5);
        arrow.lineTo(9, 19.5);
        arrow.lineTo(17, 13);
    }
    arrow.closeSubpath();
    const QColor ink = Down ? kInkDown : kInkUp;
    p.fillPath(arrow, ink);
    p.strokePath(arrow, QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The box is the plate: empty when off, accent with a tick when on.
template <bool On> void checkBox(QPainter& p, int width, int height) {
    const double side = 32;
    const QRectF box((width - side) / 2, (height - side) / 2, side, side);
    if (!On) {
        fillRounded(p, box, 6, kPlateUp);
        QPainterPath rim;
        rim.addRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        p.strokePath(rim, QPen(QColor(0x78, 0x78, 0x78), 2));
        return;
    }
    fillRounded(p, box, 6, kAccent);
    QPainterPath tick(box.topLeft() + QPointF(7, 16.5));
    tick.lineTo(box.topLeft() + QPointF(13.5, 23));
    tick.lineTo(box.topLeft() + QPointF(25.5, 9));
    p.strokePath(tick, QPen(kInkDown, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Drawn at 1x: a style sheet shows it pixel for pixel.
void comboDropdown(QPainter& p, int, int) {
    QPainterPath chevron(QPointF(1.4, 1.3));
    chevron.lineTo(5, 4.7);
    chevron.lineTo(8.6, 1.3);
    p.strokePath(chevron, QPen(kInkUp, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void layerRowBg(QPainter& p, int width, int height) {
    const QRectF r(1, 1, width - 2, height - 2);
    fillRounded(p, r, 4, QColor(0x3a, 0x3a, 0x3a));
    QPainterPath rim;
    rim.addRoundedRect(r, 4, 4);
    p.strokePath(rim, QPen(QColor(0x4a, 0x4a, 0x4a), 2));
}

void scrollerHandle(QPainter& p, int width, int height) {
    fillRounded(p, QRectF(0, 0, width, height), 6, QColor(0x5c, 0x5c, 0x5c));
}

template <bool Down> void newDocument(QPainter& p, int width, int height) {
    fillRounded(p, QRectF(2, 2, width - 4, height - 4), 10, Down ? kAccent : kPlateUp);
}

// The fill tool's cursor over any canvas: white bucket, dark outline, drop tip on the pointer.
void fillCursor(QPainter& p, int width, int height) {
    drawGlyph(p, width, height, 0.6, glyphFillCursor, kInkDown, Qt::transparent, false, 1.6);
}

// The window icon: a pixel-art S of coloured squares on a dark plate.
void appIcon(QPainter& p, int width, int height) {
    fillRounded(p, QRectF(16, 16, width - 32, height - 32), 96, QColor(0x28, 0x28, 0x28));
    QPainterPath rim;
    rim.addRoundedRect(QRectF(20, 20, width - 40, height - 40), 92, 92);
    p.strokePath(rim, QPen(QColor(0x3c, 0x3c, 0x3c), 8));
    const char* rows[5] = {".####", "#....", ".###.", "....#", "####."};
    const QColor colors[5] = {QColor(0x4F, 0x9C, 0xCC), QColor(0x4c, 0xc2, 0xb0),
                              QColor(0x9b, 0xd4, 0x68), QColor(0xf2, 0xc1, 0x4e),
                              QColor(0xe8, 0x73, 0x5a)};
    const double cell = 64, gap = 8, origin = (width - (5 * cell + 4 * gap)) / 2;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (rows[r][c] == '#')
                fillRounded(
                    p, QRectF(origin + c * (cell + gap), origin + r * (cell + gap), cell, cell), 6,
                    colors[r]);
}

#define UI_BUTTON(name, w, h, glyph)                                                               \
    {name "_up", w, h, &plated<glyph, false>}, {                                                   \
        name "_down", w, h, &plated<glyph, true>                                                   \
    }
#define UI_TOGGLE(name, w, h, glyph)                                                               \
    {name "_off", w, h, &plated<glyph, false>}, {                                                  \
        name "_on", w, h, &plated<glyph, true>                                                     \
    }

const UiImageEntry kTable[] = {
    UI_BUTTON("button_pointer", 60, 60, glyphPointer),
    UI_BUTTON("button_area", 60, 60, glyphArea),
    UI_BUTTON("button_transform", 60, 60, glyphTransform),
    UI_BUTTON("button_erase", 60, 60, glyphErase),
    UI_BUTTON("button_fill", 60, 60, glyphFill),
    UI_BUTTON("button_rectangle", 60, 60, glyphRectangle),
    UI_BUTTON("button_paint", 60, 60, glyphPaint),
    UI_BUTTON("button_mask_paint", 60, 60, glyphMaskPaint),
    UI_BUTTON("button_pencil", 60, 60, glyphPencil),
    UI_BUTTON("button_curves", 60, 60, glyphCurves),
    UI_BUTTON("button_pixel_preview", 60, 60, glyphPixelPreview),
    UI_BUTTON("button_hd_preview", 60, 60, glyphHdPreview),
    UI_BUTTON("button_draw_grids", 60, 60, glyphDrawGrids),
    UI_BUTTON("button_ellipse", 60, 60, glyphEllipse),
    {"button_dropdown_overlay", 60, 60, &dropdownOverlay},
    {"button_paint_color", 60, 60, &paintColorMask},

    UI_BUTTON("button_layer_visible", 44, 44, glyphEye),
    UI_BUTTON("button_layer_copy", 44, 44, glyphCopy),
    UI_BUTTON("button_layer_delete", 44, 44, glyphDelete),
    UI_BUTTON("button_layer_add", 44, 44, glyphPlus),
    UI_BUTTON("button_layer_add_px", 44, 44, glyphAddPixelLayer),
    UI_BUTTON("button_layer_add_vec", 44, 44, glyphAddVectorLayer),
    UI_BUTTON("button_layer_fxchild", 44, 44, glyphFxChildren),
    UI_BUTTON("button_layer_mask", 44, 44, glyphMask),
    UI_BUTTON("button_layer_reference", 44, 44, glyphReference),
    UI_BUTTON("button_play", 44, 44, glyphPlay),
    UI_BUTTON("button_settings", 44, 44, glyphSettings),
    UI_BUTTON("button_close_x", 44, 44, glyphCloseX),
    UI_BUTTON("color_dropper", 44, 44, glyphDropper),
    UI_TOGGLE("button_keyframe", 44, 44, glyphKeyframe),
    {"button_layer_collapse_up", 26, 26, &collapseArrow<false>},
    {"button_layer_collapse_down", 26, 26, &collapseArrow<true>},
    {"button_checkbox_off", 64, 44, &checkBox<false>},
    {"button_checkbox_on", 64, 44, &checkBox<true>},

    UI_BUTTON("button_add_color", 52, 52, glyphPlus),
    UI_BUTTON("button_menu_color", 52, 52, glyphThreeDots),
    {"button_color_blank", 52, 52, &colorBlankMask},
    {"button_color_selector", 60, 60, &colorSelector},
    {"button_palette_add_up", 30, 30, &paletteAdd},

    {"text_button_bg_up", 212, 64, &textButtonBg<false>},
    {"text_button_bg_down", 212, 64, &textButtonBg<true>},
    {"slider_bg", 300, 44, &sliderBg},
    {"slider_handle", 30, 44, &sliderHandle},
    {"combo_dropdown", 10, 6, &comboDropdown},
    {"layer_editor_layer_bg", 32, 32, &layerRowBg},
    {"scroller_handle", 24, 24, &scrollerHandle},
    {"new_document_up", 240, 96, &newDocument<false>},
    {"new_document_down", 240, 96, &newDocument<true>},
    {"button_fill_icon", 44, 44, &fillCursor},
    {"icon512", 512, 512, &appIcon},
};

#undef UI_BUTTON
#undef UI_TOGGLE

} // namespace

const UiImageEntry* uiImageTable() {
    return kTable;
}
std::size_t uiImageCount() {
    return std::size(kTable);
}

QImage renderUiImage(const UiImageEntry& entry) {
    // Premultiplied while painting (what the raster engine blends in), straight alpha for the PNG.
    QImage image(entry.width, entry.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    entry.draw(p, entry.width, entry.height);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

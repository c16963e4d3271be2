// The compiled-in interface images: every name and size the panels rely on and nothing else,
// plus the shapes that tinting and border-image stretching depend on.
#include "support/artefacts.h"

#include <QDir>
#include <QDirIterator>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct ImageSize {
    const char* name;
    int width;
    int height;
};

// Listed here again, apart from the drawing tool's table, so a renamed or resized image fails.
const ImageSize kImages[] = {
    {"button_pointer_up", 60, 60},
    {"button_pointer_down", 60, 60},
    {"button_area_up", 60, 60},
    {"button_area_down", 60, 60},
    {"button_transform_up", 60, 60},
    {"button_transform_down", 60, 60},
    {"button_erase_up", 60, 60},
    {"button_erase_down", 60, 60},
    {"button_fill_up", 60, 60},
    {"button_fill_down", 60, 60},
    {"button_rectangle_up", 60, 60},
    {"button_rectangle_down", 60, 60},
    {"button_paint_up", 60, 60},
    {"button_paint_down", 60, 60},
    {"button_mask_paint_up", 60, 60},
    {"button_mask_paint_down", 60, 60},
    {"button_pencil_up", 60, 60},
    {"button_pencil_down", 60, 60},
    {"button_curves_up", 60, 60},
    {"button_curves_down", 60, 60},
    {"button_pixel_preview_up", 60, 60},
    {"button_pixel_preview_down", 60, 60},
    {"button_hd_preview_up", 60, 60},
    {"button_hd_preview_down", 60, 60},
    {"button_draw_grids_up", 60, 60},
    {"button_draw_grids_down", 60, 60},
    {"button_ellipse_up", 60, 60},
    {"button_ellipse_down", 60, 60},
    {"button_dropdown_overlay", 60, 60},
    {"button_paint_color", 60, 60},

    {"button_layer_visible_up", 44, 44},
    {"button_layer_visible_down", 44, 44},
    {"button_layer_copy_up", 44, 44},
    {"button_layer_copy_down", 44, 44},
    {"button_layer_delete_up", 44, 44},
    {"button_layer_delete_down", 44, 44},
    {"button_layer_add_up", 44, 44},
    {"button_layer_add_down", 44, 44},
    {"button_layer_add_px_up", 44, 44},
    {"button_layer_add_px_down", 44, 44},
    {"button_layer_add_vec_up", 44, 44},
    {"button_layer_add_vec_down", 44, 44},
    {"button_layer_fxchild_up", 44, 44},
    {"button_layer_fxchild_down", 44, 44},
    {"button_layer_mask_up", 44, 44},
    {"button_layer_mask_down", 44, 44},
    {"button_layer_reference_up", 44, 44},
    {"button_layer_reference_down", 44, 44},
    {"button_play_up", 44, 44},
    {"button_play_down", 44, 44},
    {"button_settings_up", 44, 44},
    {"button_settings_down", 44, 44},
    {"button_close_x_up", 44, 44},
    {"button_close_x_down", 44, 44},
    {"color_dropper_up", 44, 44},
    {"color_dropper_down", 44, 44},
    {"button_keyframe_off", 44, 44},
    {"button_keyframe_on", 44, 44},

    {"button_layer_collapse_up", 26, 26},
    {"button_layer_collapse_down", 26, 26},
    {"button_checkbox_off", 64, 44},
    {"button_checkbox_on", 64, 44},
    {"button_add_color_up", 52, 52},
    {"button_add_color_down", 52, 52},
    {"button_menu_color_up", 52, 52},
    {"button_menu_color_down", 52, 52},
    {"button_color_blank", 52, 52},
    {"button_color_selector", 60, 60},
    {"button_palette_add_up", 30, 30},

    {"text_button_bg_up", 212, 64},
    {"text_button_bg_down", 212, 64},
    {"slider_bg", 300, 44},
    {"slider_handle", 30, 44},
    {"combo_dropdown", 10, 6},
    {"layer_editor_layer_bg", 32, 32},
    {"scroller_handle", 24, 24},
    {"new_document_up", 240, 96},
    {"new_document_down", 240, 96},
    {"button_fill_icon", 44, 44},
    {"icon512", 512, 512},
};

QImage uiImage(const QString& name) {
    return QImage(QStringLiteral(":/img/%1.png").arg(name));
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(UiImages, EveryImageIsCompiledInAtItsSizeAsStraightArgb) {
    for (const ImageSize& s : kImages) {
        const QImage image = uiImage(s.name);
        ASSERT_FALSE(image.isNull()) << s.name;
        EXPECT_EQ(image.width(), s.width) << s.name;
        EXPECT_EQ(image.height(), s.height) << s.name;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32) << s.name;
    }
}

TEST(UiImages, NothingElseLiesUnderTheImagePrefix) {
    QSet<QString> expected;
    for (const ImageSize& s : kImages) expected.insert(QStringLiteral(":/img/%1.png").arg(s.name));
    EXPECT_EQ(expected.size(), int(std::size(kImages))) << "a name is listed twice";
    QSet<QString> found;
    QDirIterator it(QStringLiteral(":/img"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found.insert(it.next());
    for (const QString& extra : found - expected) ADD_FAILURE() << "unlisted " << qPrintable(extra);
    for (const QString& missing : expected - found)
        ADD_FAILURE() << "missing " << qPrintable(missing);
}

// tintImage replaces red, green and blue, so a mask carries its shape in alpha alone.
TEST(UiImages, TintMasksAreWhiteShapesOnClear) {
    for (const char* name : {"button_paint_color", "button_color_blank"}) {
        const QImage image = uiImage(name);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (qAlpha(c) > 0) {
                    ASSERT_EQ(c | 0xff000000u, 0xffffffffu) << name << " at " << x << "," << y;
                }
            }
    }

    // The tool swatch: a rounded square 4 pixels in from every edge.
    const QImage paint = uiImage("button_paint_color");
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool outside = x < 4 || x >= 56 || y < 4 || y >= 56;
            const bool core = x >= 12 && x < 48 && y >= 12 && y < 48;
            if (outside) {
                ASSERT_EQ(alphaAt(paint, x, y), 0) << x << "," << y;
            }
            if (core) {
                ASSERT_EQ(alphaAt(paint, x, y), 255) << x << "," << y;
            }
        }

    // The list swatch covers the whole image, so a pair's two triangles join into one square;
    // a corner radius of at most 6 keeps pixel (2, 2) of each corner opaque.
    const QImage blank = uiImage("button_color_blank");
    for (int i = 0; i < 52; ++i) {
        ASSERT_EQ(alphaAt(blank, i, 26), 255) << i;
        ASSERT_EQ(alphaAt(blank, 26, i), 255) << i;
    }
    for (int x : {2, 49})
        for (int y : {2, 49}) EXPECT_EQ(alphaAt(blank, x, y), 255) << x << "," << y;
    EXPECT_EQ(alphaAt(blank, 0, 0), 0);
}

TEST(UiImages, OverlayAndSelectorLeaveTheButtonClear) {
    // The drop-down mark is drawn over either state: only the lower-right corner carries it.
    const QImage overlay = uiImage("button_dropdown_overlay");
    int marked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            if (x < 36 || y < 36) {
                ASSERT_EQ(alphaAt(overlay, x, y), 0) << x << "," << y;
            } else {
                marked += alphaAt(overlay, x, y) > 0;
            }
        }
    EXPECT_GT(marked, 20);

    // The ring frames a 26 x 26 swatch with 2 screen pixels: its 52 x 52 centre is clear.
    const QImage ring = uiImage("button_color_selector");
    for (int y = 4; y < 56; ++y)
        for (int x = 4; x < 56; ++x) ASSERT_EQ(alphaAt(ring, x, y), 0) << x << "," << y;
    for (int i : {1, 2, 57, 58})
        EXPECT_EQ(alphaAt(ring, i, 30) + alphaAt(ring, 30, i), 2 * 255) << i;
}

// The slider places its handle's middle column on the value's x along a track that ends
// 8 screen pixels (16 image pixels) from each side.
TEST(UiImages, SliderTrackAndHandleLineUpWithTheTrackMargin) {
    const QImage track = uiImage("slider_bg");
    ASSERT_FALSE(track.isNull());
    const int middle = track.height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < track.width(); ++x)
        if (alphaAt(track, x, middle) > 0) {
            if (first < 0) first = x;
            last = x;
        }
    EXPECT_EQ(first, 16);
    EXPECT_EQ(last, 300 - 16 - 1);
    for (int y = 0; y < track.height(); ++y)
        EXPECT_EQ(alphaAt(track, 150, y), alphaAt(track, 150, track.height() - 1 - y)) << y;

    const QImage handle = uiImage("slider_handle");
    ASSERT_FALSE(handle.isNull());
    for (int y = 0; y < handle.height(); ++y)
        for (int x = 0; x < handle.width() / 2; ++x)
            ASSERT_NEAR(alphaAt(handle, x, y), alphaAt(handle, handle.width() - 1 - x, y), 2)
                << x << "," << y;
}

// Qt stretches a border image's edges and middle: what lies between the slices must not
// change along the stretched direction, or the corners would smear across the widget.
TEST(UiImages, BorderImageBandsAreConstantAlongTheStretch) {
    struct Slices {
        const char* name;
        int top, right, bottom, left; // style-sheet order
    };
    const Slices cases[] = {
        {"text_button_bg_up", 8, 8, 8, 8},     {"text_button_bg_down", 8, 8, 8, 8},
        {"layer_editor_layer_bg", 8, 8, 8, 8}, {"scroller_handle", 6, 6, 6, 6},
        {"slider_bg", 0, 50, 0, 50},
    };
    for (const Slices& c : cases) {
        const QImage image = uiImage(c.name);
        ASSERT_FALSE(image.isNull()) << c.name;
        const int w = image.width(), h = image.height();
        for (int y = 0; y < h; ++y)
            for (int x = c.left; x < w - c.right; ++x)
                ASSERT_EQ(image.pixel(x, y), image.pixel(c.left, y))
                    << c.name << " row " << y << " changes at x " << x;
        // Without top and bottom slices the whole height scales as one; nothing is banded.
        if (c.top == 0 && c.bottom == 0) continue;
        for (int x = 0; x < w; ++x)
            for (int y = c.top; y < h - c.bottom; ++y)
                ASSERT_EQ(image.pixel(x, y), image.pixel(x, c.top))
                    << c.name << " column " << x << " changes at y " << y;
    }
}

// Not compared with anything: a sheet of every image beside its name, for people to look at.
TEST(UiImages, WritesANamedContactSheet) {
    const QString folder = testArtefactsFolder();

    constexpr int kSheetWidth = 1500, kCellWidth = 300, kMargin = 12, kLabelHeight = 22;
    struct Placed {
        const ImageSize* size;
        QRect cell;
    };
    std::vector<Placed> placed;
    int x = kMargin, y = kMargin, rowHeight = 0;
    for (const ImageSize& s : kImages) {
        // Each image at its pixel size and, beside it, at the half size the interface shows.
        const int drawnWidth = std::min(s.width, 256), drawnHeight = std::min(s.height, 256);
        const int width = std::max(kCellWidth, drawnWidth + drawnWidth / 2 + 3 * kMargin);
        const int height = drawnHeight + kLabelHeight + kMargin;
        if (x + width > kSheetWidth) {
            x = kMargin;
            y += rowHeight;
            rowHeight = 0;
        }
        placed.push_back({&s, QRect(x, y, width, height)});
        x += width;
        rowHeight = std::max(rowHeight, height);
    }
    QImage sheet(kSheetWidth, y + rowHeight + kMargin, QImage::Format_ARGB32);
    sheet.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(QColor(0xe0, 0xe0, 0xe0));
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    for (const Placed& c : placed) {
        const QImage image = uiImage(c.size->name);
        const QSize drawn = QSize(c.size->width, c.size->height).boundedTo(QSize(256, 256));
        const QRect full(c.cell.topLeft(), drawn);
        p.drawImage(full, image);
        p.drawImage(QRect(full.right() + kMargin, full.top(), c.size->width / 2, c.size->height / 2)
                        .intersected(QRect(full.right() + kMargin, full.top(), 128, 128)),
                    image);
        p.drawText(
            QRect(c.cell.left(), full.bottom() + 2, c.cell.width(), kLabelHeight),
            Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1 %2x%3").arg(c.size->name).arg(c.size->width).arg(c.size->height));
    }
    p.end();
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/uiimages_contact_sheet.png")));
}

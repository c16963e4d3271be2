// The selection mask at the working size with the pixel preview off and on, and the canvas's
// empty mask while no area selection is current.
#include "interface/tools/selectionmask.h"

#include "interface/tools/selectionarea.h"
#include "support/documentbuilder.h"
#include "toolcanvasfixture.h"

namespace {

using Rows = std::vector<std::string>;

// A one-channel mask as rows of '#' (255) and '.' (0).
Rows maskRows(const IntImage& mask) {
    Rows rows;
    for (int y = 0; y < mask.getHeight(); ++y) {
        std::string row;
        for (int x = 0; x < mask.getWidth(); ++x) {
            const std::uint8_t v = mask.getData8()[y * mask.getWidth() + x];
            row += v == 255 ? '#' : v == 0 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(SelectionMask, PixelCentresAtTheWorkingSizeInCanvasUnits) {
    auto d = testdoc::makeDocument(8, 8);
    d->pixelWidth = d->pixelHeight = 4;
    SelectionArea selection;
    // Canvas x 2..6, y 0..4.
    selection.setPolygons({{2.0f, 0.0f}, {6.0f, 0.0f}, {6.0f, 4.0f}, {2.0f, 4.0f}});

    d->pixelPreview = false;
    IntImage mask = selectionMask(selection, *d);
    EXPECT_EQ(mask.getPixelFormat(), IntImage::INT_IMG_MONO);
    EXPECT_EQ(mask.getBitDepth(), IntImage::INT_IMG_8);
    EXPECT_EQ(maskRows(mask), (Rows{"..####..", "..####..", "..####..", "..####..", "........",
                                    "........", "........", "........"}));
    // Centres at canvas 1, 3, 5, 7.
    d->pixelPreview = true;
    EXPECT_EQ(maskRows(selectionMask(selection, *d)), (Rows{".##.", ".##.", "....", "...."}));

    // Fewer than three points anywhere: no mask at all.
    selection.setPolygons({{1.0f, 1.0f}, {5.0f, 5.0f}});
    mask = selectionMask(selection, *d);
    EXPECT_EQ(mask.getWidth(), 0);
    EXPECT_EQ(mask.getHeight(), 0);
    EXPECT_TRUE(mask.isEmpty());
    EXPECT_EQ(mask.getPixelFormat(), IntImage::INT_IMG_MONO);
}

class CanvasSelectionMaskTest : public ToolCanvasTest {};

TEST_F(CanvasSelectionMaskTest, IsEmptyWhileNoAreaSelectionIsCurrent) {
    addDocument();
    for (int kind : {TOOL_POINTER, TOOL_AREA_SELECT}) {
        canvas->selectTool(kind, 0);
        const IntImage mask = canvas->selectionMask();
        EXPECT_EQ(mask.getWidth(), 0) << kind;
        EXPECT_EQ(mask.getPixelFormat(), IntImage::INT_IMG_MONO) << kind;
        EXPECT_EQ(mask.getBitDepth(), IntImage::INT_IMG_8) << kind;
    }
}

} // namespace

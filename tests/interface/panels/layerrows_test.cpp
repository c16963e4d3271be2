// The layers window's rows as data: the row list of a tree, the info text, the visibility the
// toggle shows, the row styles and the hand layout with folding, narrowing and the info note.
#include "interface/panels/layerrows.h"

#include "core/frameimagedatavector.h"
#include "support/documentbuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Child indices joined by spaces, "0 1" for the second child of the first layer; the root's empty
// path gives an empty text.
std::string pathText(const QMArray<int>& path) {
    std::string text;
    for (int index : path) text += (text.empty() ? "" : " ") + std::to_string(index);
    return text;
}

TEST(LayerRows, TheRowListIsTheTreeInOrderWithChildIndexPaths) {
    auto doc = testdoc::makeDocument(8, 4);
    // B is added before A yet expected after it: addBitmapLayer puts a new layer first, while
    // addChildLayer appends, so A1 gets index 0 and A2 index 1.
    testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 4, 1), "B");
    DocumentLayer* a = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 4, 1), "A");
    DocumentLayer* a1 = testdoc::addChildLayer(*doc, a, "A1", 2);
    testdoc::addChildLayer(*doc, a1, "A1a", 3);
    testdoc::addChildLayer(*doc, a, "A2", 4);
    std::vector<std::string> seen;
    for (const LayerRowEntry& entry : layerRowEntries(&doc->master))
        seen.push_back(std::string(entry.layer->name.c_str()) + ":" + pathText(entry.path));
    // Each layer is followed by its whole subtree before its next sibling, so A1a stands between
    // A1 and A2 although A2 is its parent's sibling.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"root:", "A:0", "A1:0 0", "A1a:0 0 0", "A2:0 1", "B:1"}));
    EXPECT_TRUE(layerRowEntries(nullptr).empty());
}

TEST(LayerRows, InfoTextVisibilityAndExpansion) {
    auto doc = testdoc::makeDocument(8, 4, 6);
    // Smaller than the 8 x 4 document, so the text can only match if it gives the image's size and
    // not the document's.
    DocumentLayer* bitmap = testdoc::addBitmapLayer(*doc, testdoc::markedImage(6, 3, 1), "b");
    EXPECT_EQ(layerInfoText(*bitmap), "6x3");
    EXPECT_EQ(layerInfoText(doc->master), "");
    DocumentLayer vector(std::make_shared<FrameImageDataVector>(), QMString("v"));
    EXPECT_EQ(layerInfoText(vector), "vector");

    // Keys at 0 and 3; the toggle shows the key in force at the layer's own frame.
    bitmap->setKey(KEY_VISIBILITY, true, 3, true);
    bitmap->frames[3].visible = false;
    // Frames 2 and 5 have no key of their own and take the last key before them: 2 uses the one at
    // 0, 5 the one at 3.
    const struct {
        int frame;
        bool visible;
    } frames[] = {{0, true}, {2, true}, {3, false}, {5, false}};
    for (const auto& f : frames) {
        bitmap->currentFrame = f.frame;
        EXPECT_EQ(layerShownVisible(*bitmap), f.visible) << f.frame;
    }

    // The child has to exist before the collapsed flag is tried, because a layer without children
    // shows as expanded whatever its flag says.
    DocumentLayer* child = testdoc::addChildLayer(*doc, bitmap, "c", 2);
    EXPECT_TRUE(layerShownExpanded(*bitmap));
    bitmap->collapsed = true;
    EXPECT_FALSE(layerShownExpanded(*bitmap));
    child->collapsed = true; // without children a collapsed flag shows nothing
    EXPECT_TRUE(layerShownExpanded(*child));
    doc->master.collapsed = true; // the root never counts as collapsed
    EXPECT_TRUE(layerShownExpanded(doc->master));
}

TEST(LayerRows, StylesMarkTheCurrentRowAndTheRowsAboveIt) {
    auto doc = testdoc::makeDocument(8, 4);
    DocumentLayer* a = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 4, 1), "A");
    DocumentLayer* a1 = testdoc::addChildLayer(*doc, a, "A1", 2);
    DocumentLayer* a1a = testdoc::addChildLayer(*doc, a1, "A1a", 3);
    DocumentLayer* b = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 4, 1), "B");
    const QMArray<DocumentLayer*> above = doc->master.ancestorsOf(a1a);
    // The root contains the current layer too, but it isn't marked as holding it.
    EXPECT_EQ(layerRowStyle(&doc->master, true, a1a, above), LAYER_ROW_STYLE_OTHER);
    EXPECT_EQ(layerRowStyle(a, false, a1a, above), LAYER_ROW_STYLE_HOLDS_CURRENT);
    EXPECT_EQ(layerRowStyle(a1, false, a1a, above), LAYER_ROW_STYLE_HOLDS_CURRENT);
    EXPECT_EQ(layerRowStyle(a1a, false, a1a, above), LAYER_ROW_STYLE_CURRENT);
    EXPECT_EQ(layerRowStyle(b, false, a1a, above), LAYER_ROW_STYLE_OTHER);
    EXPECT_EQ(layerRowStyle(&doc->master, true, &doc->master, {}), LAYER_ROW_STYLE_CURRENT);
}

// Sizes in the order the layout takes them: name, info note, visibility button, collapse button.
// Only the depth, the folding and the name width vary between the tests.
LayerRowMetrics metrics(int depth, bool collapsed = false, int nameWidth = 50) {
    return {depth, collapsed, QSize(nameWidth, 16), QSize(30, 16), QSize(22, 22), QSize(13, 13)};
}

TEST(LayerRows, CollapsedRowsHideTheirDescendantsDownToTheNextShallowerRow) {
    // root; A (collapsed){A1{A1a}}; B (collapsed){B1}; C
    const std::vector<LayerRowMetrics> rows = {metrics(0), metrics(1, true), metrics(2),
                                               metrics(3), metrics(1, true), metrics(2),
                                               metrics(1)};
    // The layout gets no tree, only depths in row order. A at depth 1 hides the rows of depth 2
    // and 3 after it, until B, again at depth 1, ends the fold and starts its own.
    const LayerRowsLayout layout = layoutLayerRows(rows, 200);
    const bool shown[] = {true, true, false, false, true, false, true};
    const int tops[] = {5, 31, 0, 0, 57, 0, 83};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(layout.rows[i].shown, shown[i]) << i;
        // The zeros in the table are only fillers for hidden rows, whose tops aren't checked.
        if (shown[i]) EXPECT_EQ(layout.rows[i].top, tops[i]) << i;
    }
    // The top margin, four shown rows of 26 (root, A, B, C) and 6 below them: 115. Without rows
    // only 5 + 6 = 11 is left.
    EXPECT_EQ(layout.contentHeight, 5 + 26 * 4 + 6);
    EXPECT_EQ(layoutLayerRows({}, 200).contentHeight, 11);
}

TEST(LayerRows, PartsArePlacedByDepthAndALongNameIsNarrowed) {
    const LayerRowsLayout layout = layoutLayerRows({metrics(2), metrics(2, false, 200)}, 200);
    const LayerRowPlacement& fits = layout.rows[0];
    // The y values count from the row's own top, so the second row's name has y 5 as well. Each
    // part is centred in the 26 pixels: (26 - 16) / 2 = 5 for the name, (26 - 22) / 2 = 2 for the
    // visibility button and (26 - 13) / 2 = 6, rounded down, for the collapse button.
    EXPECT_EQ(fits.name, QRect(36, 5, 50, 16)); // 10 + 2 x 13, centred in 26
    EXPECT_EQ(fits.visibility, QPoint(173, 2)); // 200 - 5 - 22
    EXPECT_EQ(fits.collapse, QPoint(19, 6));    // 36 - 4 - 13
    EXPECT_EQ(fits.info, QPoint(139, 5));       // 173 - 4 - 30
    EXPECT_TRUE(fits.infoShown);
    const LayerRowPlacement& longName = layout.rows[1];
    // A name of 200 is cut to 133, which ends it 4 pixels before the visibility button and leaves
    // no room for the info note.
    EXPECT_EQ(longName.name, QRect(36, 5, 173 - 4 - 36, 16));
    EXPECT_FALSE(longName.infoShown);
    // The info note shows only while 4 pixels stay between it and the name.
    const int justFits = 139 - 4 - 36;
    // With 99 pixels the name ends at 135, and 4 more reach the note's x of 139 exactly; a width
    // of 100 needs 140 and hides the note.
    EXPECT_TRUE(layoutLayerRows({metrics(2, false, justFits)}, 200).rows[0].infoShown);
    EXPECT_FALSE(layoutLayerRows({metrics(2, false, justFits + 1)}, 200).rows[0].infoShown);
}

} // namespace

// The drop target of a layer drag and the no-op test of a move, on the tree
// root; A{A1, A2}; B; C (collapsed){C1}, with rows placed as the layers window places them.
#include "interface/panels/layerdrop.h"

#include "interface/panels/layerrows.h"
#include "interface/panels/layertreefixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Both expected indicator widths follow from this width. A line starts at the name x of its depth,
// 10 + 13 = 23 or 10 + 2 x 13 = 36, and x plus width is 172 either way: 23 + 149 and 36 + 136.
constexpr int kWidth = 200;
// 200 - 5 - 22: the visibility button's x in every row.
constexpr int kVisibilityX = 173;

// The rows are built by hand here and not by the layout code, so these tests depend only on the
// tree, the row list and the constants. The maps and rows hold plain pointers into the document,
// which must outlive them.
class LayerDropTest : public ::testing::Test {
protected:
    std::unique_ptr<Document> doc = testdoc::makeDocument(8, 4);
    std::map<std::string, DocumentLayer*> layer;
    std::vector<LayerDropRow> rows;

    void SetUp() override {
        layer = layertree::build(*doc);
        // Tops 5, 31, 57, 83, 109, 135 for root, A, A1, A2, B, C; C1 is folded away.
        int top = kLayerRowsTopMargin;
        for (const LayerRowEntry& entry : layerRowEntries(&doc->master)) {
            // The path holds one child index per level, so its length is the depth: 0 for the
            // root, 1 for A, 2 for A1.
            const int depth = entry.path.count;
            // Written for this one tree: C1 is the only row under a collapsed layer. A hidden row
            // stays in the list with top 0 and takes up no height.
            const bool shown = entry.layer != layer["C1"];
            rows.push_back({entry.layer, depth, shown, shown ? top : 0, kWidth,
                            kLayerNameX + depth * kLayerIndent, kVisibilityX});
            if (shown) top += kLayerRowHeight;
        }
    }
    // Reverse lookup for failure messages and comparisons; "?" marks a layer the map doesn't hold,
    // "null" a null pointer. The second holds only while the map has no null values.
    std::string nameOf(const DocumentLayer* l) const {
        for (const auto& [name, value] : layer)
            if (value == l) return name;
        return l ? "?" : "null";
    }
};

TEST_F(LayerDropTest, TargetsFollowTheRowThePointerAndTheTree) {
    struct Case {
        const char* what;
        const char* dragged;
        int x, y;           // content coordinates
        const char* parent; // null: refused
        // The same name as the parent means the layer becomes the parent's first child; otherwise
        // it is the sibling the layer comes after.
        const char* after;
        int indicatorX; // -1: not checked
        int indicatorWidth;
    };
    // Each y is 13 below the point inside the target row that the case aims at.
    const Case cases[] = {
        {"own row, well inside", "B", 60, 122, nullptr, nullptr, -1, 0},
        {"into a descendant", "A", 150, 80, nullptr, nullptr, -1, 0},
        {"onto the root row", "B", 60, 30, "root", "root", 23, 149},
        {"onto the root row, already first", "A", 60, 30, nullptr, nullptr, -1, 0},
        {"far right of a row", "A1", 150, 127, "B", "B", 36, 136},
        {"next row is a child, near the name", "B", 30, 49, "A", "A", 36, 136},
        {"next row is a child, far left", "B", 5, 49, "A", "A", 36, 136},
        {"already the first child", "A1", 30, 49, "root", "A", 23, 149},
        {"already the first child, far right", "A1", 150, 49, "root", "A", 23, 149},
        {"last child, left of its name", "A1", 20, 101, "root", "A", 23, 149},
        {"last child, over its name", "A1", 40, 101, "A", "A2", 36, 136},
        {"last child, left of its name, B's own place", "B", 20, 101, "root", "A", 23, 149},
        {"collapsed row: its child is skipped", "A", 30, 153, "root", "C", 23, 149},
        {"collapsed row, far right", "B", 150, 153, "C", "C", 36, 136},
        {"own row of A2, lower part", "A2", 60, 101, "root", "A", 23, 149},
        {"own row of C, last and top-level", "C", 60, 153, nullptr, nullptr, -1, 0},
        {"the root dragged, into a row", "root", 150, 127, nullptr, nullptr, -1, 0},
        {"the root dragged, onto its own row", "root", 60, 30, nullptr, nullptr, -1, 0},
        {"below the last row", "A", 60, 300, nullptr, nullptr, -1, 0},
        {"no dragged layer", "none", 60, 30, nullptr, nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        // The lookup with count keeps "none" out of the map. Indexing would insert a null under
        // that name, and nameOf would then report "none" for a null pointer.
        const DocumentLayer* dragged = layer.count(c.dragged) ? layer[c.dragged] : nullptr;
        const LayerDrop drop = computeLayerDrop(rows, dragged, QPoint(c.x, c.y));
        if (!c.parent) {
            EXPECT_FALSE(drop.accepted)
                << c.what << " -> " << nameOf(drop.parent) << ", " << nameOf(drop.after);
            continue;
        }
        // Ends the whole test at an unexpected refusal, since the checks below mean nothing
        // without an accepted drop.
        ASSERT_TRUE(drop.accepted) << c.what;
        EXPECT_EQ(nameOf(drop.parent), c.parent) << c.what;
        EXPECT_EQ(nameOf(drop.after), c.after) << c.what;
        EXPECT_EQ(drop.indicator.x(), c.indicatorX) << c.what;
        EXPECT_EQ(drop.indicator.width(), c.indicatorWidth) << c.what;
        EXPECT_EQ(drop.indicator.height(), kLayerDropIndicatorThickness) << c.what;
    }
}

TEST_F(LayerDropTest, TheIndicatorSitsOnTheTargetRowsLowerEdge) {
    // Row B spans 109 .. 134: the line starts 3 above its bottom.
    const LayerDrop drop = computeLayerDrop(rows, layer["A1"], QPoint(150, 127));
    ASSERT_TRUE(drop.accepted);
    EXPECT_EQ(drop.indicator.y(), 109 + 26 - 3);
}

TEST_F(LayerDropTest, AnExpandedRowTakesItsChildAsTheNextRow) {
    // The rows are a snapshot taken in SetUp, so unfolding C needs the layer's flag and the row
    // changed together. C1 is the last row in tree order, and its top is C's 135 + 26 = 161. With
    // C folded, the same point gives a place under the root, after C.
    layer["C"]->collapsed = false;
    rows.back().shown = true;
    rows.back().top = 161;
    // C's next row is now C1, its child: into C whatever x.
    const LayerDrop drop = computeLayerDrop(rows, layer["A"], QPoint(30, 153));
    ASSERT_TRUE(drop.accepted);
    EXPECT_EQ(nameOf(drop.parent), "C");
    EXPECT_EQ(nameOf(drop.after), "C");
}

// The same convention as for drops: an after equal to the parent asks for the first place. A is
// the root's first child, so root/root changes nothing for A but moves B. A null after counts as
// the first place too, and so does a layer placed after itself count as staying.
TEST_F(LayerDropTest, AMoveChangesNothingOnlyWhereItWouldLandInItsOwnPlace) {
    DocumentLayer outside(QMString("outside"));
    struct Case {
        const char* layer;
        const char* parent;
        const char* after;
        bool nothing;
    };
    const Case cases[] = {
        {"B", "root", "A", true},        {"B", "root", "root", false},
        {"B", "root", "C", false},       {"A", "root", "root", true},
        {"A", "root", "none", true},     {"A1", "A", "A", true},
        {"A1", "A", "A1", true},         {"A2", "A", "A1", true},
        {"A1", "A", "A2", false},        {"B", "C", "C", false},
        {"C", "root", "B", true},        {"C", "root", "A", false},
        {"C1", "C", "C", true},          {"outside", "root", "A", false},
        {"root", "root", "root", false},
    };
    // This layer belongs to no tree, so putting it under the root is a real change. The map entry
    // points to a local and must not be used after this test.
    layer["outside"] = &outside;
    for (const Case& c : cases) {
        const DocumentLayer* after = layer.count(c.after) ? layer[c.after] : nullptr;
        EXPECT_EQ(layerMoveChangesNothing(doc->master, layer[c.layer], layer[c.parent], after),
                  c.nothing)
            << c.layer << " under " << c.parent << " after " << c.after;
    }
}

} // namespace

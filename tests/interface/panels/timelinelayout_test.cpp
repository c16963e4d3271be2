/*
 * Checks the calculations behind the timeline on plain values, without creating a widget. Layers
 * of a small document become rows through timelineRows(), a set of numbers becomes a layout
 * through timelineLayout(), and timelineHitLists() joins the two into the rectangles that can be
 * clicked. Layout and rows must describe the same document, because the layout knows only how many
 * rows and frames there are. Further tests cover which frames count as keys, when tweening shows
 * as on, and how typed frame rates and range fields are read.
 */
#include "interface/panels/timelinelayout.h"

#include "core/document.h"
#include "core/frameimagedatavector.h"
#include "support/documentbuilder.h"
#include "support/testeffect.h"

#include <QString>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <memory>
#include <optional>

namespace {

using namespace timeline;

// Three top-level rows (A, B, vector V) over five frames.
struct Grid {
    // The three pointers refer to layers inside this document, so they are valid only as long as
    // the fixture lives.
    std::unique_ptr<Document> doc = testdoc::makeDocument(8, 8, 5);
    DocumentLayer* a = nullptr;
    DocumentLayer* b = nullptr;
    DocumentLayer* v = nullptr;
    Grid() {
        a = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 1), "A");
        b = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 2), "B");
        v = new DocumentLayer(std::make_shared<FrameImageDataVector>(), QMString("V"));
        doc->addLayerAtPath(v, QMString(""));
    }
    TimelineLayoutInput input(int width, int height, int scrollX = 0) const {
        TimelineLayoutInput in;
        in.width = width;
        in.height = height;
        in.scrollX = scrollX;
        in.verticalBarWidth = 15;
        in.frameCount = doc->animation.frameCount;
        // This count is fixed, so it has to match the three layers that the constructor adds. The
        // frame count, in contrast, is read from the document on each call.
        in.rowCount = 3;
        // A right edge of 40 is short enough that the name column stays at its minimum width.
        in.nameRight = 40;
        return in;
    }
};

// The grid starts right of the name column's minimum, both toggles and the inset.
constexpr int kGridX = kMargin + kNameColumnMinimum + 2 * kToggleWidth + kTextInset;

TEST(TimelineLayout, HitListsOfThreeLayersAndFiveFrames) {
    Grid g;
    const std::vector<TimelineRow> rows = timelineRows(g.doc->master);
    ASSERT_EQ(rows.size(), 3u);
    // The layer added last comes first, so the rows run V, B, A.
    EXPECT_EQ(rows[0].layer, g.v);
    EXPECT_TRUE(rows[0].vector);
    EXPECT_FALSE(rows[1].vector);

    // At this size nothing needs to scroll: the width gives 15 + 174 + 5 * 27 + 10 - 800 = -466,
    // and both ranges stay below 1.
    const TimelineLayout l = timelineLayout(g.input(800, 200));
    EXPECT_EQ(l.toggleX, kMargin + kNameColumnMinimum);
    EXPECT_EQ(l.gridX, kGridX);
    EXPECT_LT(l.verticalRange, 1);
    EXPECT_LT(l.horizontalRange, 1);
    const TimelineHitLists hits = timelineHitLists(l, rows);
    EXPECT_EQ(hits.frameCells.size(), 5u);
    // Three rows of five frames give 15 key cells, while names and ik toggles have one cell per
    // row. Only the vector row gets a tween cell.
    EXPECT_EQ(hits.keyCells.size(), 15u);
    EXPECT_EQ(hits.nameCells.size(), 3u);
    EXPECT_EQ(hits.ikCells.size(), 3u);
    ASSERT_EQ(hits.tweenCells.size(), 1u);
    EXPECT_EQ(hits.tweenCells[0].layer, g.v);

    // Row 1 (B) at frame 2: one pixel right of the grid's edge, two columns on, one row down.
    const QRect expected(kGridX + 1 + 2 * kCellSize, kFirstRowY + kCellSize, kCellSize, kCellSize);
    bool found = false;
    for (const TimelineCell& cell : hits.keyCells) {
        if (cell.layer != g.b || cell.frame != 2) continue;
        EXPECT_EQ(cell.rect, expected);
        found = true;
    }
    // Without this flag the loop would pass silently if the cell were missing from the list.
    EXPECT_TRUE(found);
    // The frame numbers sit in a strip one cell high, directly above the first row.
    EXPECT_EQ(hits.frameCells[4].rect,
              QRect(kGridX + 1 + 4 * kCellSize, kFirstRowY - kCellSize, kCellSize, kCellSize));
    EXPECT_EQ(hits.ikCells[2].rect,
              QRect(l.toggleX + kToggleWidth, kFirstRowY + 2 * kCellSize, kToggleWidth, kCellSize));
    // QRect::right() is the last pixel inside the rectangle, so the name cell touches the toggle
    // column without overlapping it.
    EXPECT_EQ(hits.nameCells[0].rect.right(), l.toggleX - 1);
}

TEST(TimelineLayout, ScrollingMovesOnlyTheGridAndKeepsItToWhatShows) {
    Grid g;
    // The frame count has to change before input() is called, since input() copies it from the
    // document.
    g.doc->setFrameCount(20, false);
    const std::vector<TimelineRow> rows = timelineRows(g.doc->master);
    const TimelineLayout still = timelineLayout(g.input(400, 200));
    // 15 + 174 + 20 × 27 + 10 - 400 = 339 pixels to scroll.
    EXPECT_EQ(still.horizontalRange, 15 + kGridX + 20 * kCellSize + kMargin - 400);
    EXPECT_EQ(still.firstFrame, 0);
    // The clip ends at gridX + width - 20, past the widget: the widget's edge bounds it.
    EXPECT_EQ(still.endFrame, (400 - (kGridX + 1) + kCellSize - 1) / kCellSize);

    const TimelineLayout scrolled = timelineLayout(g.input(400, 200, 100));
    EXPECT_EQ(scrolled.columnX(0), kGridX + 1 - 100);
    // Frame 3 covers 156 to 183 and so reaches past the grid's edge at 174, which makes it the
    // first frame with anything to show.
    EXPECT_EQ(scrolled.firstFrame, 3); // frame 2 ends at 75 + 81 = 156, left of the grid
    const TimelineHitLists a = timelineHitLists(still, rows);
    const TimelineHitLists b = timelineHitLists(scrolled, rows);
    EXPECT_EQ(a.nameCells[1].rect, b.nameCells[1].rect);
    EXPECT_EQ(a.ikCells[1].rect, b.ikCells[1].rect);
    EXPECT_EQ(b.frameCells.front().frame, 3);
    // A column half under the toggles is hit only right of the grid's edge.
    EXPECT_EQ(b.frameCells.front().rect.left(), kGridX);
    for (const TimelineCell& cell : b.keyCells) EXPECT_GE(cell.rect.left(), kGridX);
    // Only visible columns get key cells, one for each of the three rows.
    EXPECT_EQ(b.keyCells.size(), 3 * b.frameCells.size());
}

TEST(TimelineLayout, RowsScrolledOutOfTheWidgetHaveNoCells) {
    Grid g;
    TimelineLayoutInput in = g.input(800, 50);
    // The content is 45 + 3 * 27 + 10 = 136 high, which leaves 86 to scroll in a height of 50.
    // Both scroll positions used below lie within that range.
    EXPECT_EQ(timelineLayout(in).verticalRange, kFirstRowY + 3 * kCellSize + kMargin - 50);
    in.scrollY = 40; // rows start at 5, 32 and 59, the last below the widget
    TimelineLayout l = timelineLayout(in);
    EXPECT_EQ(l.firstRow, 0);
    // endRow is exclusive: row 2 starts at 59, below the height of 50.
    EXPECT_EQ(l.endRow, 2);
    in.scrollY = 75; // row 0 ends at -3
    l = timelineLayout(in);
    EXPECT_EQ(l.firstRow, 1);
    const TimelineHitLists hits = timelineHitLists(l, timelineRows(g.doc->master));
    // Rows 1 and 2 start at -3 and 24, so both still show. The vector layer is row 0, which has
    // scrolled away, and its tween cell goes with it.
    EXPECT_EQ(hits.nameCells.size(), 2u);
    EXPECT_EQ(hits.tweenCells.size(), 0u);
}

TEST(TimelineLayout, LongNamesPushTheToggleColumn) {
    Grid g;
    TimelineLayoutInput in = g.input(800, 200);
    // This edge lies beyond the column's minimum, so the toggles start exactly at it and the grid
    // moves along with them.
    in.nameRight = 300;
    const TimelineLayout l = timelineLayout(in);
    EXPECT_EQ(l.toggleX, 300);
    EXPECT_EQ(l.gridX, 300 + 2 * kToggleWidth + kTextInset);
    EXPECT_EQ(timelineNameX(2), kMargin + kTextInset + 2 * kIndent);
}

TEST(TimelineRows, FollowTheFlattenedTreeWithDepths) {
    auto doc = testdoc::makeDocument(8, 8, 1);
    DocumentLayer* a = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 1), "A");
    DocumentLayer* b = testdoc::addChildLayer(*doc, a, "B", 2);
    testdoc::addChildLayer(*doc, b, "C", 3);
    testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 4), "D");
    const std::vector<TimelineRow> rows = timelineRows(doc->master);
    const QMArray<DocumentLayer*> flat = flattenLayerList(doc->master.children);
    // This must hold before the loop, which indexes both the rows and the depths by the flattened
    // list's count.
    ASSERT_EQ(int(rows.size()), flat.count);
    // The order is D, A, B, C: the top-level layer added last comes first, and children follow
    // their parent one level deeper.
    const int depths[] = {0, 0, 1, 2};
    for (int i = 0; i < flat.count; ++i) {
        EXPECT_EQ(rows[std::size_t(i)].layer, flat[i]);
        EXPECT_EQ(rows[std::size_t(i)].depth, depths[i]) << i;
    }
}

TEST(TimelineKeys, KeyPresentRule) {
    auto doc = testdoc::makeDocument(8, 8, 6);
    DocumentLayer* plain = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 1), "plain");
    // Each kind of key stands alone on its own frame, so a rule that forgot one of them would fail
    // at exactly that frame.
    plain->frames[1].keyTransform = true;
    plain->frames[2].keyVisibility = true;
    plain->frames[3].keyImage = true;
    DocumentLayer* perFrame = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 2), "pf");
    perFrame->setPerFrameImages(true, true);
    DocumentLayer* effects = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 3), "fx");
    effects->insertEffect(makeTestEffect({0, 4}), -1);
    effects->insertEffect(makeTestEffect({0, 2}), -1);
    // Clearing frame 0 leaves the plain layer without a key there. On the effects layer, a key at
    // frame 0 can then come only from its effects.
    for (DocumentLayer* layer : {plain, effects}) {
        LayerFrame& cell0 = layer->frames[0];
        cell0.keyTransform = cell0.keyVisibility = cell0.keyImage = false;
    }
    // The two effects have keys at 0 and 4 and at 0 and 2. The result is sorted, and the shared
    // frame 0 appears once.
    EXPECT_EQ(effectKeyframeFrames(*effects), (std::vector<int>{0, 2, 4}));

    struct Case {
        const DocumentLayer* layer;
        int frame;
        bool key;
    };
    // With six frames the last valid index is 5, so 6 and -1 lie outside and must give false, even
    // for a layer with per-frame images.
    const Case cases[] = {
        {plain, 0, false},    {plain, 1, true},    {plain, 2, true},   {plain, 3, true},
        {plain, 4, false},    {plain, 6, false},   {plain, -1, false}, {perFrame, 5, true},
        {perFrame, 6, false}, {effects, 0, true},  {effects, 2, true}, {effects, 4, true},
        {effects, 3, false},  {effects, 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layerHasKeyAt(*c.layer, c.frame), c.key)
            << c.layer->name.c_str() << " at " << c.frame;
        // The form that takes a ready-made list of effect frames must agree with the one that does
        // without it.
        EXPECT_EQ(layerHasKeyAt(*c.layer, c.frame, effectKeyframeFrames(*c.layer)), c.key);
    }
}

TEST(TimelineKeys, KeyMenuChecks) {
    auto doc = testdoc::makeDocument(8, 8, 4);
    DocumentLayer* l = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 1), "L");
    l->frames[2].keyVisibility = true;
    l->insertEffect(makeTestEffect({0, 3}), -1);
    KeyMenuChecks c = keyMenuChecks(*l, 2);
    EXPECT_FALSE(c.transform);
    EXPECT_TRUE(c.visibility);
    EXPECT_FALSE(c.image);
    EXPECT_FALSE(c.effects);
    c = keyMenuChecks(*l, 3);
    EXPECT_TRUE(c.effects);
    EXPECT_TRUE(keyMenuChecks(*l, 0).effects);
    // Images per frame tick the image entry at frame 2 although no image key was set there.
    l->setPerFrameImages(true, false);
    EXPECT_TRUE(keyMenuChecks(*l, 2).image);
    // Frame 4 is one past the end of the four frames, so nothing is ticked despite the per-frame
    // images.
    c = keyMenuChecks(*l, 4);
    EXPECT_FALSE(c.transform || c.visibility || c.image || c.effects);
}

TEST(TimelineKeys, TweenShowsOnOnlyForDataThatTweens) {
    auto doc = testdoc::makeDocument(8, 8, 1);
    DocumentLayer* bitmap = testdoc::addBitmapLayer(*doc, testdoc::markedImage(8, 8, 1), "B");
    auto* vector = new DocumentLayer(std::make_shared<FrameImageDataVector>(), QMString("V"));
    doc->addLayerAtPath(vector, QMString(""));
    EXPECT_FALSE(tweenShownOn(*bitmap));
    EXPECT_TRUE(tweenShownOn(*vector));
    // Both conditions are needed: data that can tween and the layer's own switch. Turning the
    // switch off is enough to hide it.
    vector->tweening = false;
    EXPECT_FALSE(tweenShownOn(*vector));
}

TEST(TimelineSettings, ParseTable) {
    struct FpsCase {
        const char* text;
        std::optional<float> value;
    };
    // Small positive rates are raised to 0.01 and huge ones cut to FLT_MAX. Zero, negative,
    // non-finite and unreadable text gives no value at all, and a decimal comma counts as
    // unreadable.
    const FpsCase fps[] = {
        {"0", std::nullopt},   {"-2", std::nullopt},  {"0.001", 0.01f},   {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1,5", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
        {"4", 4.0f},           {"12.5", 12.5f},       {" 24 ", 24.0f},    {"1e300", FLT_MAX},
    };
    for (const FpsCase& c : fps)
        EXPECT_EQ(parseFramesPerSecond(QString(c.text)), c.value) << c.text;

    struct RangeCase {
        const char* text;
        int result; // previous is 7
    };
    // The field counts from 1 and the result from 0. One is taken off before truncating toward
    // zero: 2.7 gives 1.7 and then 1, while 0.5 gives -0.5 and then 0. Blank text gives -1,
    // unreadable or non-finite text keeps the previous 7, and values out of range stop at the ends
    // of int.
    const RangeCase range[] = {
        {"0", -1},          {"3", 2},   {"abc", 7}, {"", -1},   {"  ", -1}, {"1e20", INT_MAX},
        {"-1e20", INT_MIN}, {"inf", 7}, {"nan", 7}, {"2.7", 1}, {"1,5", 7}, {"0.5", 0},
    };
    for (const RangeCase& c : range)
        EXPECT_EQ(parseRangeField(QString(c.text), 7), c.result) << c.text;
}

} // namespace

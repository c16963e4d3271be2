/*
 * Checks how a document's canvas and pixel sizes change when a project is resized. resizeProject
 * is run with a scripted answerer that fills in the real size dialog and returns OK or Cancel,
 * while resizeProjectCanvas and projectPixelRatio are called directly with tables of numbers.
 * Replies have to be queued before the call that opens the dialog. Results are compared as one
 * Sizes value, together with the undo count where steps matter.
 */
#include "interface/app/resizeproject.h"

#include "interface/app/qtsizedialog.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

struct Sizes {
    int canvasWidth, canvasHeight, pixelWidth, pixelHeight;
    bool operator==(const Sizes&) const = default;
};

// Lets a failed comparison print as "128x128 / 32x32", canvas first.
std::ostream& operator<<(std::ostream& out, const Sizes& s) {
    return out << s.canvasWidth << "x" << s.canvasHeight << " / " << s.pixelWidth << "x"
               << s.pixelHeight;
}

Sizes sizesOf(const Document& document) {
    return {document.canvasWidth, document.canvasHeight, document.pixelWidth, document.pixelHeight};
}

// The dialog's fields as it opened, then the ratio typed and OK (1) or Cancel (0).
struct Answer {
    QString width, height, ratio;
};

// The lambda runs later, inside resizeProject, and copies only the pointers, so opened and the
// ratio text have to live until then.
void answerWithRatio(ScriptedDialogAnswerer& answerer, Answer* opened, const char* ratio,
                     int index) {
    answerer.replyBy([=](const DialogRequest& request) {
        auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
        EXPECT_EQ(request.kind, DIALOG_CUSTOM);
        // With other content the reply is Cancel and opened stays untouched, so the test fails on
        // its expectations instead of dereferencing null.
        if (!dialog) return DialogReply{0, {}};
        *opened = {dialog->widthEdit->text(), dialog->heightEdit->text(),
                   dialog->ratioEdit->text()};
        // Without the selection the keys would be added to the opening ratio instead of replacing
        // it.
        dialog->ratioEdit->selectAll();
        QTest::keyClicks(dialog->ratioEdit, QString::fromLatin1(ratio));
        return DialogReply{index, {}};
    });
}

TEST(ResizeProject, TheDialogsRatioScalesTheCanvasAsOneUndoStep) {
    auto document = testdoc::makeDocument(64, 64);
    // The numbers below rest on this start: 64 over 32 is the opening ratio 2, and a typed 4 gives
    // 32 * 4 = 128 with the pixel size unchanged.
    ASSERT_EQ(sizesOf(*document), (Sizes{64, 64, 32, 32}));
    testdoc::addBitmapLayer(*document, testdoc::markedImage(64, 64, 1), "a");
    // Counted after the layer is added, so the difference comes from the resize alone.
    const int stepsBefore = document->undoStack.undoList.count;

    ScriptedDialogAnswerer answerer;
    Answer opened;
    answerWithRatio(answerer, &opened, "4", 1);
    EXPECT_TRUE(resizeProject(nullptr, document.get()));
    EXPECT_EQ(opened.width, "32");
    EXPECT_EQ(opened.height, "32");
    EXPECT_EQ(opened.ratio, "2");
    EXPECT_EQ(answerer.requests().at(0).title, "Resize Project");
    EXPECT_EQ(sizesOf(*document), (Sizes{128, 128, 32, 32}));
    EXPECT_EQ(document->undoStack.undoList.count, stepsBefore + 1);

    document->undo();
    EXPECT_EQ(sizesOf(*document), (Sizes{64, 64, 32, 32}));
    document->redo();
    EXPECT_EQ(sizesOf(*document), (Sizes{128, 128, 32, 32}));
}

TEST(ResizeProject, CancelAndACanvasBelowOneChangeNothing) {
    auto document = testdoc::makeDocument(64, 64);
    const int stepsBefore = document->undoStack.undoList.count;
    ScriptedDialogAnswerer answerer;
    Answer opened;
    answerWithRatio(answerer, &opened, "4", 0);
    // Replies are used in the order queued: first Cancel, then OK with ratio 0, which would make a
    // canvas of 0.
    answerWithRatio(answerer, &opened, "0", 1);
    EXPECT_FALSE(resizeProject(nullptr, document.get()));
    EXPECT_FALSE(resizeProject(nullptr, document.get()));
    EXPECT_EQ(sizesOf(*document), (Sizes{64, 64, 32, 32}));
    EXPECT_EQ(document->undoStack.undoList.count, stepsBefore);
    EXPECT_FALSE(resizeProject(nullptr, nullptr));
    // Still two requests after three calls: a null document is turned down before a dialog opens.
    EXPECT_EQ(answerer.requests().size(), 2u);
}

TEST(ResizeProject, CanvasAndPixelSizesFromTheAnswer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int width, height;
        float scale;
        bool changed;
        Sizes expected; // from a 64 × 64 canvas with a 32 × 32 pixel size
    };
    // The canvas is size times scale, for example 32 * 1.5 = 48 by 16 * 1.5 = 24. A zero side, a
    // NaN scale or a product beyond int such as 2048 * 1e9 is refused and leaves both sizes as
    // they were.
    const Case cases[] = {
        {32, 32, 4.0f, true, {128, 128, 32, 32}},
        {32, 16, 1.5f, true, {48, 24, 32, 16}},
        // Below 1 the pixel size is the canvas size itself.
        {10, 6, 0.5f, true, {5, 3, 5, 3}},
        {32, 32, 0.0f, false, {64, 64, 32, 32}},
        {0, 32, 2.0f, false, {64, 64, 32, 32}},
        {32, 32, nan, false, {64, 64, 32, 32}},
        {2048, 2048, 1e9f, false, {64, 64, 32, 32}},
    };
    for (const Case& c : cases) {
        auto document = testdoc::makeDocument(64, 64);
        EXPECT_EQ(resizeProjectCanvas(document.get(), c.width, c.height, c.scale), c.changed)
            << c.width << " " << c.scale;
        EXPECT_EQ(sizesOf(*document), c.expected) << c.width << " " << c.scale;
    }
}

TEST(ResizeProject, RatioOfTheDocument) {
    struct Case {
        int canvasWidth, pixelWidth;
        float ratio;
    };
    // Canvas width over pixel width, so 10 / 40 gives 0.25; a pixel width of 0 gives 64, as if
    // divided by 1, rather than infinity.
    const Case cases[] = {{64, 32, 2.0f}, {100, 100, 1.0f}, {10, 40, 0.25f}, {64, 0, 64.0f}};
    for (const Case& c : cases) {
        auto document = testdoc::makeDocument(c.canvasWidth, c.canvasWidth);
        // Set directly, because makeDocument takes only the canvas size here.
        document->pixelWidth = c.pixelWidth;
        EXPECT_FLOAT_EQ(projectPixelRatio(*document), c.ratio) << c.canvasWidth;
    }
}

} // namespace

// The palette commands on a real colour chooser: stepping, removing and clearing, the
// document's colours (against the full nearest-colour order), import and export, the gradient
// and the document's modified mark.
#include "interface/app/palettecommands.h"

#include "core/document.h"
#include "core/palettefile.h"
#include "interface/app/preferences.h"
#include "interface/widgets/qtcolorchooser.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/documentbuilder.h"
#include "tests/support/imagebuilder.h"
#include "tests/support/tempfolder.h"

#include <QComboBox>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QMRGBColor kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255);
const QMRGBColor kBlack(0, 0, 0, 255), kWhite(255, 255, 255, 255), kGrey(128, 128, 128, 255);

// Lets a test write a palette as a brace list; the result is a new array, so changing it later
// leaves the list untouched.
QMArray<QMRGBColor> colors(std::vector<QMRGBColor> list) {
    return QMArray<QMRGBColor>::fromStdVector(list);
}

// The host holds plain pointers to the members above it, and its popup callback captures this. A
// copied fixture would therefore still drive the choosers and documents of the original, so each
// test uses its fixture in place.
struct PaletteFixture {
    DocumentList documents;
    Preferences preferences;
    qtColorChooser chooser{nullptr};
    // Null stands for no open popup. The callback reads this field at the time of the call, so a
    // test can set it after the fixture is built.
    qtColorChooser* popup = nullptr;
    PaletteCommandHost host;

    PaletteFixture() {
        host.documents = &documents;
        host.preferences = &preferences;
        host.colorChooser = &chooser;
        host.colorPopup = [this] { return popup; };
    }
    // Reads the main chooser even when a popup is set, so a test can use it to show that the main
    // palette was left alone.
    std::vector<QMRGBColor> palette() const { return chooser.palette.toStdVector(); }
    // A document whose pixel size is its canvas, holding image as its one layer.
    Document* addDocument(const IntImage& image) {
        auto document = testdoc::makeDocument(image.getWidth(), image.getHeight());
        document->pixelWidth = image.getWidth();
        document->pixelHeight = image.getHeight();
        testdoc::addBitmapLayer(*document, image, "Art");
        // Ownership is given up here because the list stores the raw pointer; otherwise the
        // document would be destroyed on return and the list would keep a dangling entry.
        documents.documents.append(document.release());
        // The new document is the last entry, so selecting it makes the commands work on it and
        // makes the return value below the document just added.
        documents.currentIndex = documents.documents.count - 1;
        return documents.currentDocument();
    }
};

// The export form's format list set to entry, then OK.
DialogReply chooseFormat(const DialogRequest& request, int entry) {
    QComboBox* box = request.content ? request.content->findChild<QComboBox*>() : nullptr;
    EXPECT_NE(box, nullptr);
    // As a person picks it: the form reads the list's "activated".
    for (int i = 0; box && i < entry; ++i) QTest::keyClick(box, Qt::Key_Down);
    // A missing list has already failed the expectation above, but that does not stop the
    // function, so the pointer is guarded here too.
    if (box) EXPECT_EQ(box->currentIndex(), entry);
    return DialogReply{1, {}};
}

// Asks ImageMagick for format, width, height and channels, so the written file is judged by a
// reader other than the program's own. If the tool cannot start or prints nothing, the result is
// an empty string and the caller's comparison fails.
std::string identify(const std::string& path) {
    QProcess process;
    process.start("identify", {"-format", "%m %w %h %[channels]", QString::fromStdString(path)});
    process.waitForFinished(20000);
    return process.readAllStandardOutput().toStdString();
}

} // namespace

TEST(PaletteCommandsStep, NextAndPreviousTable) {
    const QMRGBColor other(1, 2, 3, 255);
    struct Case {
        const char* name;
        std::vector<QMRGBColor> palette;
        QMRGBColor color;
        bool forward;
        QMRGBColor expected;
    };
    // Rows cover both directions, both ends and a colour the palette lacks. For example, stepping
    // back from red at index 0 of three wraps to index 2, blue, while an unlisted colour enters at
    // the first or last swatch depending on direction.
    const Case cases[] = {
        {"next, not found: first", {kRed, kGreen, kBlue}, other, true, kRed},
        {"previous, not found: last", {kRed, kGreen, kBlue}, other, false, kBlue},
        {"next", {kRed, kGreen, kBlue}, kRed, true, kGreen},
        {"next wraps", {kRed, kGreen, kBlue}, kBlue, true, kRed},
        {"previous wraps", {kRed, kGreen, kBlue}, kRed, false, kBlue},
        {"previous", {kRed, kGreen, kBlue}, kBlue, false, kGreen},
        // Found by truncated red, green and blue: alpha plays no part.
        {"matched without alpha", {kRed, kGreen}, QMRGBColor(255.5f, 0, 0, 10), true, kGreen},
        {"empty palette unchanged", {}, other, true, other},
    };
    for (const Case& c : cases) {
        PaletteFixture f;
        f.chooser.setPalette(colors(c.palette));
        f.chooser.setColor(c.color, false);
        // A selection is planted so that the zero count below proves the command dropped it. This
        // is expected even for the empty palette, where the colour stays as it was.
        f.chooser.selectedSwatches.append(0);
        if (c.forward)
            nextPaletteColor(f.host);
        else
            previousPaletteColor(f.host);
        EXPECT_EQ(f.chooser.color, c.expected) << c.name;
        EXPECT_EQ(f.chooser.selectedSwatches.count, 0) << c.name;
    }
}

// With a popup set, both stepping and adding must act on it, and the main chooser must keep its
// single blue.
TEST(PaletteCommandsStep, TheOpenPopupIsTheActiveChooser) {
    PaletteFixture f;
    qtColorChooser popup(nullptr);
    f.popup = &popup;
    popup.setPalette(colors({kRed, kGreen}));
    popup.setColor(kRed, false);
    f.chooser.setPalette(colors({kBlue}));
    nextPaletteColor(f.host);
    EXPECT_EQ(popup.color, kGreen);
    addColorToPalette(f.host);
    // The step above made green current, and green is already in the popup's palette, so adding it
    // must not create a duplicate.
    EXPECT_EQ(popup.palette.count, 2);
    EXPECT_EQ(f.palette(), (std::vector<QMRGBColor>{kBlue}));
}

// Unlike stepping, removal does compare alpha: both opaque reds, at indexes 0 and 3, go, while the
// red with alpha 128 stays.
TEST(PaletteCommandsEdit, RemoveTakesEveryExactMatchOnly) {
    PaletteFixture f;
    const QMRGBColor faintRed(255, 0, 0, 128);
    f.chooser.setPalette(colors({kRed, kGreen, faintRed, kRed}));
    f.chooser.setColor(kRed, false);
    // Index 1 is green before the removal and the faint red after it, so a selection that was kept
    // would point at a different colour.
    f.chooser.selectedSwatches.append(1);
    removeColorFromPalette(f.host);
    EXPECT_EQ(f.palette(), (std::vector<QMRGBColor>{kGreen, faintRed}));
    EXPECT_EQ(f.chooser.selectedSwatches.count, 0);
}

// Only answer 0 clears. Answer 1 and the closed box, -1, must both leave the two colours in place.
TEST(PaletteCommandsEdit, ClearAsksOnlyWhenThereIsSomethingToClear) {
    struct Case {
        int answer;
        bool cleared;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{-1, false}}) {
        PaletteFixture f;
        f.chooser.setPalette(colors({kRed, kGreen}));
        ScriptedDialogAnswerer answerer;
        answerer.replyIndex(c.answer);
        clearPalette(f.host);
        // This has to stop the test on failure, because the next line indexes the first request.
        ASSERT_EQ(answerer.requests().size(), 1u);
        EXPECT_EQ(answerer.requests()[0].labels.value(0), "Continue");
        EXPECT_EQ(f.chooser.palette.count == 0, c.cleared) << c.answer;
    }
    // No reply is scripted for the empty palette, since no question may be raised at all.
    PaletteFixture empty;
    ScriptedDialogAnswerer answerer;
    clearPalette(empty.host);
    EXPECT_TRUE(answerer.requests().empty());
}

TEST(PaletteCommandsEdit, PaletteEditsMarkTheDocumentModified) {
    PaletteFixture f;
    Document* d = f.addDocument(testimage::solid(2, 2, {1, 2, 3, 255}));
    // Gives the document a clean starting state, so a modified mark seen later can come only from
    // the palette edits.
    d->markSaved();
    // The commands touch only the chooser; this connection carries each palette change on to the
    // current document, and it is what the modified mark below depends on.
    QObject::connect(&f.chooser, &qtColorChooser::paletteChanged,
                     [&] { storeChooserPalette(&f.documents, f.chooser); });
    f.chooser.setPalette(QMArray<QMRGBColor>()); // the same (empty) palette: nothing changes
    EXPECT_FALSE(d->hasUnsavedChanges());
    f.chooser.setColor(kGreen, false);
    addColorToPalette(f.host);
    EXPECT_TRUE(d->hasUnsavedChanges());
    EXPECT_EQ(d->palette, (std::vector<QMRGBColor>{kGreen}));
}

TEST(PaletteCommandsDocument, AppendAndReplaceOfTheDocumentsColours) {
    struct Case {
        const char* name;
        std::vector<QMRGBColor> palette;
        bool emptyDocument;
        int answer; // -2: no question expected
        std::vector<QMRGBColor> expected;
    };
    // The document image holds green and blue, or nothing visible when emptyDocument is set.
    // Appending to red and green gives red, green, blue: green is not repeated and the old colours
    // stay in front. Replacing with nothing visible empties the palette, while appending nothing
    // leaves it as it was.
    const Case cases[] = {
        {"append", {kRed, kGreen}, false, 1, {kRed, kGreen, kBlue}},
        {"replace", {kRed, kGreen}, false, 0, {kGreen, kBlue}},
        {"cancel", {kRed, kGreen}, false, 2, {kRed, kGreen}},
        {"closed box", {kRed, kGreen}, false, -1, {kRed, kGreen}},
        {"empty palette asks nothing", {}, false, -2, {kGreen, kBlue}},
        {"replace with nothing visible", {kRed}, true, 0, {}},
        {"append nothing visible", {kRed}, true, 1, {kRed}},
    };
    for (const Case& c : cases) {
        PaletteFixture f;
        f.addDocument(c.emptyDocument ? testimage::fromAscii({".."})
                                      : testimage::fromAscii({"gb"}));
        f.chooser.setPalette(colors(c.palette));
        ScriptedDialogAnswerer answerer;
        // The row with an empty palette gets no reply, because there is nothing to replace or
        // append to and so no question to answer.
        if (c.answer != -2) answerer.replyIndex(c.answer);
        addDocumentColors(f.host);
        EXPECT_EQ(answerer.requests().size(), c.answer == -2 ? 0u : 1u) << c.name;
        EXPECT_EQ(f.palette(), c.expected) << c.name;
    }
}

// Checks that the command, which keeps at most kPaletteKeep colours, gives exactly the start of
// the order that sorting all the colours would give. A shortcut that broke ties differently would
// drift away from it.
TEST(PaletteCommandsDocument, LimitedChainEqualsTheFullAlgorithm) {
    // 64 x 64 colours on a grid: every neighbour is equally far, so ties decide most steps.
    IntImage image(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Red and green encode x and y, so all 4096 pixels differ, and the largest value, 63 *
            // 4 = 252, still fits a byte. Blue alternates between 0 and 8 like a chessboard; pixel
            // (1, 0) becomes 4, 0, 8.
            const std::uint8_t p[4] = {std::uint8_t(x * 4), std::uint8_t(y * 4),
                                       std::uint8_t((x + y) % 2 * 8), 255};
            image.setPixel(x, y, p);
        }
    QMArray<QMRGBColor> all;
    ASSERT_TRUE(collectUniqueColors(image, &all));
    const QMArray<QMRGBColor> full = sortColorsByNearest(all);
    // Makes the access to full[300] further down valid.
    ASSERT_GT(full.count, 300);

    {
        PaletteFixture f;
        f.addDocument(image);
        addDocumentColors(f.host);
        const std::vector<QMRGBColor> expected(full.begin(), full.begin() + kPaletteKeep);
        EXPECT_EQ(f.palette(), expected);
    }
    {
        // An old colour far down the order still goes; one the document lacks stays first.
        PaletteFixture f;
        f.addDocument(image);
        // The grid has only 0 or 8 as blue, so 1, 1, 1 cannot occur in the document. The other
        // colour is taken from the document's own order.
        const QMRGBColor absent(1, 1, 1, 255), late = full[300];
        f.chooser.setPalette(colors({absent, late}));
        ScriptedDialogAnswerer answerer;
        answerer.replyIndex(1);
        addDocumentColors(f.host);
        std::vector<QMRGBColor> expected{absent};
        // The absent colour takes the first place, which leaves kPaletteKeep - 1 places for the
        // document's colours. The late colour gets no place of its own ahead of them.
        expected.insert(expected.end(), full.begin(), full.begin() + kPaletteKeep - 1);
        EXPECT_EQ(f.palette(), expected);
    }
}

// The same pixels go through both commands. Scanned row by row they give white then black, with
// the second black and the transparent pixel adding nothing; the nearest-colour order puts black
// first.
TEST(PaletteCommandsFiles, ImportKeepsScanOrderWhileAddAllSorts) {
    TempFolder folder;
    const IntImage image = testimage::fromAscii({"wk", "k."}, IntImage::INT_IMG_RGBA);
    const std::string path = folder.file("colours.png");
    ASSERT_TRUE(saveImageFile(path, &image, 100.0f, nullptr));
    PaletteFixture f;
    ScriptedDialogAnswerer answerer;
    answerer.replyPath(path);
    importPalette(f.host);
    EXPECT_EQ(f.palette(), (std::vector<QMRGBColor>{kWhite, kBlack}));
    EXPECT_EQ(f.preferences.get(prefkeys::kLastLoadDirectory).toStdString(), folder.path() + "/");

    PaletteFixture sorted;
    sorted.addDocument(image);
    addDocumentColors(sorted.host);
    EXPECT_EQ(sorted.palette(), (std::vector<QMRGBColor>{kBlack, kWhite}));
}

TEST(PaletteCommandsFiles, UnreadableImportChangesNothingAndSaysNothing) {
    TempFolder folder;
    const std::string path = folder.file("broken.snp");
    ASSERT_TRUE(writeBytesFile(path, "<not a palette"));
    PaletteFixture f;
    f.chooser.setPalette(colors({kRed}));
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(0); // Replace
    answerer.replyPath(path);
    importPalette(f.host);
    // The palette is not empty, so the replace question comes before the file dialog, and the
    // replies are queued in that order. A third request would be an error message, which this
    // command must not show. The folder is remembered even though reading failed.
    EXPECT_EQ(answerer.requests().size(), 2u);
    EXPECT_EQ(f.palette(), (std::vector<QMRGBColor>{kRed}));
    EXPECT_EQ(f.preferences.get(prefkeys::kLastLoadDirectory).toStdString(), folder.path() + "/");
}

TEST(PaletteCommandsFiles, ImportBeyondTheLimitSaysHowManyWereDropped) {
    TempFolder folder;
    QMArray<QMRGBColor> many;
    // Each colour has its own red value, so none can be merged as a duplicate and exactly two are
    // over the limit.
    for (int i = 0; i < kPaletteKeep + 2; ++i) many.append(QMRGBColor(float(i), 0, 0, 255));
    const std::string path = folder.file("many.snp");
    ASSERT_TRUE(savePaletteFile(path, many));
    PaletteFixture f;
    ScriptedDialogAnswerer answerer;
    answerer.replyPath(path);
    // The palette starts empty, so no replace question is asked: the first request is the file
    // dialog and this reply closes the message about dropped colours.
    answerer.replyIndex(0);
    importPalette(f.host);
    EXPECT_EQ(f.chooser.palette.count, kPaletteKeep);
    ASSERT_EQ(answerer.requests().size(), 2u);
    // The spaces around the digit keep it from matching a 2 inside a larger number.
    EXPECT_TRUE(answerer.requests()[1].text.contains(" 2 "))
        << answerer.requests()[1].text.toStdString();
}

TEST(PaletteCommandsFiles, ExportStripsAndPaletteFiles) {
    TempFolder folder;
    PaletteFixture f;
    const QMRGBColor faint(10, 20, 30, 40);
    f.chooser.setPalette(colors({kRed, kGreen, kBlue, kWhite, faint}));
    {
        ScriptedDialogAnswerer answerer;
        answerer.replyBy([](const DialogRequest& r) { return chooseFormat(r, 2); });
        answerer.replyPath(folder.file("strip"));
        exportPalette(f.host);
        EXPECT_EQ(answerer.requests().size(), 2u);
    }
    // Five colours in blocks of 8 by 8 pixels make 40 by 8. The path was given without an
    // extension, so the export must add .png, and srgb without a trailing a means there is no
    // alpha channel.
    EXPECT_EQ(identify(folder.file("strip.png")), "PNG 40 8 srgb");
    IntImage strip;
    ASSERT_TRUE(loadImageFile(folder.file("strip.png"), &strip));
    std::uint8_t p[4];
    // Column 39, row 7 is the far corner of the fifth block, the faint colour. Column 8 below is
    // the first pixel of the second block, green, so an error of one pixel in the block width
    // would show.
    strip.getPixel8(39, 7, p);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{10, 20, 30}));
    strip.getPixel8(8, 0, p);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(f.preferences.get(prefkeys::kLastSaveDirectory).toStdString(), folder.path() + "/");

    {
        ScriptedDialogAnswerer answerer;
        answerer.replyBy([](const DialogRequest& r) { return chooseFormat(r, 0); });
        answerer.replyPath(folder.file("round.snp"));
        exportPalette(f.host);
    }
    // A second fixture with an empty palette reads the file back, so the colours can have come
    // only from the file and no replace question gets in the way.
    PaletteFixture back;
    ScriptedDialogAnswerer answerer;
    answerer.replyPath(folder.file("round.snp"));
    importPalette(back.host);
    EXPECT_EQ(back.palette(), f.palette());
}

TEST(PaletteCommandsFiles, ExportFailuresAndTheEmptyPaletteSaySo) {
    TempFolder folder;
    PaletteFixture f;
    {
        ScriptedDialogAnswerer answerer;
        answerer.replyIndex(0);
        exportPalette(f.host);
        ASSERT_EQ(answerer.requests().size(), 1u);
        EXPECT_TRUE(answerer.requests()[0].text.contains("no colours"));
    }
    f.chooser.setPalette(colors({kRed}));
    for (int entry : {0, 1}) {
        ScriptedDialogAnswerer answerer;
        answerer.replyBy([entry](const DialogRequest& r) { return chooseFormat(r, entry); });
        // The parent folders do not exist, so the write has to fail. The requests are then the
        // format form, the file dialog and the failure message, in the order of the replies.
        answerer.replyPath(folder.file("missing/folder/palette"));
        answerer.replyIndex(0);
        exportPalette(f.host);
        ASSERT_EQ(answerer.requests().size(), 3u) << entry;
        EXPECT_TRUE(answerer.requests()[2].text.contains("could not be written")) << entry;
    }
}

TEST(PaletteCommandsEdit, GradientNeedsTwoColours) {
    PaletteFixture f;
    f.chooser.setPalette(colors({kRed, kGreen, kBlue}));
    // Three colours are in the palette but just one is selected, which is too few for a gradient:
    // a message box appears instead of the steps form, and the palette stays as it was.
    f.chooser.selectedSwatches.append(1);
    {
        ScriptedDialogAnswerer answerer;
        answerer.replyIndex(0);
        makePaletteGradient(f.host);
        ASSERT_EQ(answerer.requests().size(), 1u);
        EXPECT_EQ(answerer.requests()[0].kind, DIALOG_MESSAGE_BOX);
    }
    EXPECT_EQ(f.chooser.palette.count, 3);

    f.chooser.setPalette(colors({kBlack, kWhite}));
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(1); // the steps form at its minimum of three
    makePaletteGradient(f.host);
    ASSERT_EQ(answerer.requests().size(), 1u);
    // Three steps between two colours keep black and white as the ends and put one new colour
    // between them.
    ASSERT_EQ(f.chooser.palette.count, 3);
    EXPECT_EQ(f.chooser.palette[0], kBlack);
    EXPECT_EQ(f.chooser.palette[2], kWhite);
}

TEST(PaletteCommandsEdit, DropperPixelsTable) {
    // This format does not premultiply by alpha, so 10, 20, 30 are stored exactly despite the low
    // alpha of 40. The picked colour must still come out with alpha 255.
    QImage grabbed(4, 3, QImage::Format_ARGB32);
    grabbed.fill(qRgba(10, 20, 30, 40));
    struct Case {
        QPoint point;
        bool inside;
    };
    // The image is 4 wide and 3 high, so (3, 2) is its last pixel, and x = 4 or y = 3 is already
    // outside.
    const Case cases[] = {{{0, 0}, true},  {{3, 2}, true},   {{4, 0}, false},
                          {{0, 3}, false}, {{-1, 1}, false}, {{100000, 5}, false}};
    for (const Case& c : cases) {
        const std::optional<QMRGBColor> picked = grabbedPixelColor(grabbed, c.point);
        ASSERT_EQ(picked.has_value(), c.inside) << c.point.x() << "," << c.point.y();
        if (picked) EXPECT_EQ(*picked, QMRGBColor(10, 20, 30, 255));
    }
    // A null image has no pixels, so even the origin yields no colour.
    EXPECT_FALSE(grabbedPixelColor(QImage(), QPoint(0, 0)));
}

// The colour-list row: the count rules and signal order of its menu and buttons, drag
// reordering, the ×255 storage, pair mode, and menus and imports through the dialog seam.
#include "interface/widgets/qteffectwidgetcolorlist.h"
#include "interface/widgets/qtcolorchooser.h"

#include "core/document.h"
#include "core/palettefile.h"
#include "interface/widgets/qtimage.h"
#include "interface/widgets/qtimagebutton.h"
#include "std_core/data/qmparameter.h"
#include "support/dialoganswerer.h"
#include "support/signallog.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a colour-list row with synthetic mouse events and compares the ordered log of its signals
// and parameter writes with an expected sequence. Many tests share one fixture that binds the row
// to its own parameter and document, lays it out, then starts logging. Menus, file dialogs and
// questions take scripted replies, queued before the click that consumes them and used in that
// order. Parameter colours run from 0 to 1 while the row's own colours run from 0 to 255, so
// checks on the two sides use different numbers for the same colour.
const QMDoubleColor kRed(1, 0, 0, 1);
const QMDoubleColor kGreen(0, 1, 0, 1);
const QMDoubleColor kBlue(0, 0, 1, 1);
const QMDoubleColor kWhite(1, 1, 1, 1);

// The values are the positions passed to replyIndex, so they must follow the order of the items in
// the row's menu: MENU_IMPORT is 4, the fifth item.
enum MenuItem { MENU_ADD, MENU_DELETE, MENU_CLEAR, MENU_DOCUMENT_PALETTE, MENU_IMPORT };

// A bound list on its own parameter, with every signal and each write of the parameter logged.
struct ColorList {
    // The parameter and document are declared before the row because members are destroyed in
    // reverse order: the row goes first, while the objects it was given pointers to still exist.
    QMParameter p{"colors", "Colours"};
    Document document{8, 8};
    std::unique_ptr<qtEffectWidgetColorList> list;
    SignalLog log;
    std::vector<std::size_t> sizesInside; // the parameter's colour count at each announcement

    // A limitCount of true makes the row editable, and a maxCount of 0 then sets no upper limit:
    // the pair add case grows past it. The two counts are in entries, so in pair mode a minimum of
    // 2 protects four stored colours.
    ColorList(std::vector<QMDoubleColor> stored, bool limitCount, int minCount, int maxCount,
              int hint = QMParameter::HINT_NONE) {
        p.initColorList(stored, limitCount, minCount, maxCount);
        p.displayHint = hint;
        // Set after initColorList, so filling the parameter is not logged, but before the row is
        // built, so a write made by the row's constructor would appear as a stray "write".
        p.onChange = [this] { log.note("write"); };
        list = std::make_unique<qtEffectWidgetColorList>(nullptr, &p, &document);
        list->layoutForWidth(400);
        log.watch(list.get(), "l");
        // The change has to be announced before the parameter is written, so that a listener can
        // still save the old colours for undo. A row that wrote first would leave the new count
        // here.
        log.setProbe([this](const std::string& e) {
            if (e == "l.aboutToChange()") sizesInside.push_back(p.getColorList().colors.size());
        });
    }
    const std::vector<QMDoubleColor>& stored() const { return p.getColorList().colors; }
    void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(w, button, {}, QPoint(5, 5));
        QTest::mouseRelease(w, button, {}, QPoint(5, 5));
    }
    // Chooses an item of the menu button's menu through the seam.
    void runMenu(ScriptedDialogAnswerer& answers, MenuItem item) {
        // The menu asks for its answer while the click is still being handled, so a reply queued
        // after the click would come too late.
        answers.replyIndex(item);
        click(list->menuButton);
    }
};

std::vector<QMDoubleColor> repeat(const QMDoubleColor& c, int n) {
    return std::vector<QMDoubleColor>(std::size_t(n), c);
}

// These must match the log's text exactly. The "l." is the name given to log.watch; integer
// arguments appear as values, as in colorDeleted(0), while the picker's arguments appear as type
// names.
const char* const kAnnounce = "l.aboutToChange()";
const char* const kPicker = "l.requestColorPicker(QWidget*, QMRGBColor)";
const char* const kChanged = "l.colorsChanged()";
const char* const kResize = "l.mayNeedResize()";

// Each case performs one action on a fresh list. An empty expected log means a refused action
// stays fully silent, without even an announcement that would leave an empty undo step.
TEST(EffectWidgetColorList, CountRulesAndSignalOrder) {
    enum Op { ADD_BUTTON, DELETE, CLEAR, REPLACE_DOCUMENT_PALETTE };
    struct Case {
        const char* name;
        std::vector<QMDoubleColor> stored;
        int minCount, maxCount, hint;
        Op op;
        // Counts stored colours, not entries. Clearing five pairs starts from 10 colours; the
        // minimum of 2 entries leaves 2 * 2 = 4, and the whole clear reports a single
        // colorDeleted(0).
        std::size_t storedAfter;
        std::vector<std::string> log;
    };
    const int pairHint = QMParameter::HINT_COLOR_PAIRS;
    const Case cases[] = {
        {"add at the maximum", repeat(kRed, 2), 0, 2, 0, ADD_BUTTON, 2, {}},
        {"delete at the minimum", {kRed, kBlue, kGreen, kWhite}, 2, 0, pairHint, DELETE, 4, {}},
        {"delete",
         {kRed, kBlue, kGreen},
         0,
         0,
         0,
         DELETE,
         2,
         {kAnnounce, "write", kChanged, "l.colorDeleted(0)", kResize}},
        {"clear five pairs down to two",
         repeat(kRed, 10),
         2,
         0,
         pairHint,
         CLEAR,
         4,
         {kAnnounce, "write", kChanged, "l.colorDeleted(0)", kResize}},
        {"replace with one colour below the minimum",
         repeat(kRed, 3),
         3,
         0,
         0,
         REPLACE_DOCUMENT_PALETTE,
         3,
         {kAnnounce, "write", kChanged, kResize}},
        {"pair add",
         {kRed, kBlue},
         0,
         0,
         pairHint,
         ADD_BUTTON,
         4,
         {kAnnounce, kPicker, "write", kChanged, "l.colorAdded(1)", kResize}},
    };
    for (const Case& c : cases) {
        ColorList l(c.stored, true, c.minCount, c.maxCount, c.hint);
        l.document.palette = {QMRGBColor(0, 255, 0, 255)};
        const std::size_t before = l.stored().size();
        ScriptedDialogAnswerer answers;
        switch (c.op) {
        case ADD_BUTTON:
            l.click(l.list->addButton);
            break;
        case DELETE:
            l.runMenu(answers, MENU_DELETE);
            break;
        case CLEAR:
            l.runMenu(answers, MENU_CLEAR);
            break;
        case REPLACE_DOCUMENT_PALETTE:
            answers.replyIndex(MENU_DOCUMENT_PALETTE);
            // Answers the question that follows the menu: 1 replaces the colours, 0 would append.
            // The palette holds one colour, below the minimum of three, yet three colours must
            // remain stored.
            answers.replyIndex(1);
            l.click(l.list->menuButton);
            break;
        }
        EXPECT_EQ(l.log.take(), c.log) << c.name;
        EXPECT_EQ(l.stored().size(), c.storedAfter) << c.name;
        // Refused actions announce nothing, so this loop is empty for them and the log comparison
        // alone covers them.
        for (std::size_t inside : l.sizesInside) EXPECT_EQ(inside, before) << c.name;
        // count() gives entries, so a pair list doubles it before comparing: 2 entries stand for 4
        // stored colours.
        EXPECT_EQ(std::size_t(l.list->count() * (c.hint == pairHint ? 2 : 1)), c.storedAfter)
            << c.name;
    }
}

// Pairs are stored flat as source, replacement. Adding after entry 0 (red, blue) inserts a pair
// made of the source twice, giving red, blue, red, red; copying the whole pair would have left
// blue at index 3.
TEST(EffectWidgetColorList, PairAddCopiesTheSourceAfterIt) {
    ColorList l({kRed, kBlue}, true, 0, 0, QMParameter::HINT_COLOR_PAIRS);
    QMRGBColor requested;
    // The start colour is caught here because the log keeps just its type name. It is on the 0 to
    // 255 scale, hence 255 for full red below.
    QObject::connect(l.list.get(), &qtEffectWidgetColorList::requestColorPicker,
                     [&](QWidget* caller, QMRGBColor start) {
                         EXPECT_EQ(caller, l.list.get());
                         requested = start;
                     });
    l.click(l.list->addButton);
    const std::vector<QMDoubleColor>& s = l.stored();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].b, 1.0); // (red, blue) first
    EXPECT_EQ(s[2].r, 1.0); // then (red, red)
    EXPECT_EQ(s[3].r, 1.0);
    EXPECT_EQ(s[3].b, 0.0);
    EXPECT_EQ(requested.r, 255.0f);
    // The new entry becomes the active one, and the picker is aimed at its source half, not at the
    // replacement swatch.
    EXPECT_EQ(l.list->activeIndex, 1);
    EXPECT_EQ(l.list->pickerTarget.data(), l.list->swatches[1]);
}

TEST(EffectWidgetColorList, OddPairColourAndEmptyList) {
    // Three colours make 3 / 2 = 1 whole pair. The unpaired green is left out of the row's
    // colours, and the next write drops it from the parameter too.
    ColorList odd({kRed, kBlue, kGreen}, false, 0, 0, QMParameter::HINT_COLOR_PAIRS);
    EXPECT_EQ(odd.list->count(), 1);
    EXPECT_EQ(odd.list->getColors().count, 2);
    odd.list->writeToParameter();
    EXPECT_EQ(odd.stored().size(), 2u);

    ColorList empty({}, false, 0, 0);
    EXPECT_EQ(empty.list->count(), 0);
    // isVisibleTo tells whether the indicator would show if the row did. The row itself is not
    // shown in these tests, so isVisible would be false in either state.
    EXPECT_FALSE(empty.list->activeIndicator->isVisibleTo(empty.list.get()));
    EXPECT_EQ(empty.list->addButton, nullptr); // not editable without limitCount
}

TEST(EffectWidgetColorList, ColoursAreStoredOnTheUnitScale) {
    // Each channel is multiplied by 255 on the way in: 0.2 becomes 51, 0.4 becomes 102, 0.6
    // becomes 153 and 1/3 becomes 85. Writing back divides again, and the 1e-6 tolerance allows
    // for rounding in that round trip.
    ColorList l({QMDoubleColor(0.2, 0.4, 0.6, 1.0), QMDoubleColor(1.0 / 3.0, 0.0, 1.0, 1.0)}, false,
                0, 0);
    const QMArray<QMRGBColor> shown = l.list->getColors();
    EXPECT_FLOAT_EQ(shown[0].r, 51.0f);
    EXPECT_FLOAT_EQ(shown[0].g, 102.0f);
    EXPECT_FLOAT_EQ(shown[0].b, 153.0f);
    EXPECT_FLOAT_EQ(shown[1].r, 85.0f);
    l.list->writeToParameter();
    const std::vector<QMDoubleColor>& s = l.stored();
    EXPECT_NEAR(s[0].r, 0.2, 1e-6);
    EXPECT_NEAR(s[0].b, 0.6, 1e-6);
    EXPECT_NEAR(s[1].r, 1.0 / 3.0, 1e-6);
    // Writing the colours must leave the parameter's other settings as they were.
    EXPECT_EQ(l.p.getColorList().limitCount, false);
}

TEST(EffectWidgetColorList, FirstClickSelectsSecondOpensTheChooser) {
    ColorList l({kRed, kBlue, kGreen}, false, 0, 0);
    EXPECT_TRUE(l.list->activeIndicator->isVisibleTo(l.list.get()));
    l.click(l.list->swatches[1]);
    EXPECT_EQ(l.list->activeIndex, 1);
    // The indicator is a frame 2 pixels wider than the swatch on each side, so its corner lies 2
    // pixels up and left of it.
    EXPECT_EQ(l.list->activeIndicator->pos(), l.list->swatches[1]->pos() - QPoint(2, 2));
    // Selecting an entry changes no colour, so it must not announce, write or signal anything.
    EXPECT_TRUE(l.log.entries().empty());
    l.click(l.list->swatches[1]);
    EXPECT_EQ(l.log.take(), std::vector<std::string>{kPicker});
    l.list->colorChooserDisconnecting();
    EXPECT_EQ(l.list->activeIndex, -1);
    EXPECT_FALSE(l.list->activeIndicator->isVisibleTo(l.list.get()));
}

// The chooser is connected by slot name, as the main window does; a half-transparent pick is
// stored opaque, in the list and in the chooser itself.
TEST(EffectWidgetColorList, ChosenColourIsStoredOpaque) {
    ColorList l({kRed, kBlue}, false, 0, 0);
    qtColorChooser chooser(nullptr);
    // Slots named by string are looked up at run time: renaming colorChosen would still compile,
    // but the connection would fail with just a warning and the checks below would break.
    QObject::connect(&chooser, SIGNAL(colorChanged()), l.list.get(), SLOT(colorChosen()));
    QObject::connect(&chooser, SIGNAL(disconnecting()), l.list.get(),
                     SLOT(colorChooserDisconnecting()));
    // The first click selects entry 1 and the second requests the picker for it. Clearing the log
    // then removes that request from what is checked.
    l.click(l.list->swatches[1]);
    l.click(l.list->swatches[1]);
    l.log.clear();
    chooser.setColor(QMRGBColor(51, 102, 153, 128), true);
    EXPECT_EQ(chooser.color.a, 255.0f);
    EXPECT_NEAR(l.stored()[1].r, 0.2, 1e-6);
    EXPECT_NEAR(l.stored()[1].b, 0.6, 1e-6);
    EXPECT_NEAR(l.stored()[1].a, 1.0, 1e-6);
    EXPECT_NEAR(l.stored()[0].r, 1.0, 1e-6);
    const std::vector<std::string> log = l.log.take();
    // Guards back(), which is undefined on an empty vector. Only the last entry is pinned, leaving
    // open how many writes one pick causes.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), kChanged);
    emit chooser.disconnecting();
    EXPECT_EQ(l.list->activeIndex, -1);
}

TEST(EffectWidgetColorList, DragReordersAsOneUndoStepPerDrag) {
    // The red values 0.0, 0.2, 0.4 and 0.6 identify the colours, so the order can be read from the
    // parameter after each drag.
    ColorList l({QMDoubleColor(0.0, 0, 0, 1), QMDoubleColor(0.2, 0, 0, 1),
                 QMDoubleColor(0.4, 0, 0, 1), QMDoubleColor(0.6, 0, 0, 1)},
                false, 0, 0);
    std::vector<double> firstInside;
    l.log.setProbe([&](const std::string& e) {
        if (e == kAnnounce) firstInside.push_back(l.stored()[0].r);
    });
    // Moves while a swatch is held reach the list, which the swatch passes them to.
    auto dragOver = [&](int held, int position) {
        qtImageButton* swatch = l.list->swatches[held];
        const QPoint target = l.list->swatches[position]->geometry().center();
        // The target is in list coordinates and must be mapped into the swatch that receives the
        // event. A move has no button of its own, so NoButton is paired with LeftButton as the one
        // held down.
        QMouseEvent move(QEvent::MouseMove, swatch->mapFrom(l.list.get(), target), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(swatch, &move);
    };
    QTest::mousePress(l.list->swatches[0], Qt::LeftButton, {}, QPoint(5, 5));
    dragOver(0, 1);
    dragOver(1, 2);
    dragOver(2, 3);
    QTest::mouseRelease(l.list->swatches[3], Qt::LeftButton, {}, QPoint(5, 5));
    // Three moves write three times but announce once, which makes the drag a single undo step.
    // The order goes from 0.0, 0.2, 0.4, 0.6 to 0.2, 0.4, 0.6, 0.0.
    EXPECT_EQ(l.log.take(), (std::vector<std::string>{kAnnounce, "write", kChanged, "write",
                                                      kChanged, "write", kChanged}));
    EXPECT_EQ(firstInside, std::vector<double>{0.0});
    const std::vector<QMDoubleColor>& s = l.stored();
    EXPECT_NEAR(s[0].r, 0.2, 1e-6);
    EXPECT_NEAR(s[2].r, 0.6, 1e-6);
    EXPECT_NEAR(s[3].r, 0.0, 1e-6);
    EXPECT_EQ(l.list->activeIndex, 3);

    // A second drag from a swatch is its own undo step.
    QTest::mousePress(l.list->swatches[3], Qt::LeftButton, {}, QPoint(5, 5));
    // Jumping from the last place to the first is one move with one write, not one for each place
    // passed.
    dragOver(3, 0);
    EXPECT_EQ(l.log.take(), (std::vector<std::string>{kAnnounce, "write", kChanged}));
    EXPECT_NEAR(l.stored()[0].r, 0.0, 1e-6);
}

TEST(EffectWidgetColorList, RightClickDeleteFreesTheSwatchLater) {
    ColorList l({kRed, kBlue, kGreen}, true, 0, 0);
    ScriptedDialogAnswerer answers;
    answers.replyIndex(MENU_DELETE);
    QPointer<qtImageButton> swatch = l.list->swatches[1];
    l.click(swatch, Qt::RightButton); // the menu runs inside the swatch's release
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].kind, DIALOG_MENU);
    EXPECT_EQ(l.list->count(), 2);
    EXPECT_EQ(l.stored().size(), 2u);
    EXPECT_EQ(l.stored()[1].g, 1.0);
    // The swatch is still handling its own release when the entry is deleted, so destroying it at
    // once would pull it from under that handler. Naming DeferredDelete delivers the pending
    // deletion without a running event loop; the QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(swatch.isNull());
}

TEST(EffectWidgetColorList, RightClickWithoutMenuDoesNothing) {
    // With limitCount false the list is not editable, so a right click opens no menu.
    ColorList l({kRed, kBlue}, false, 0, 0);
    ScriptedDialogAnswerer answers;
    l.click(l.list->swatches[1], Qt::RightButton);
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_TRUE(l.log.entries().empty());
}

TEST(EffectWidgetColorList, EmptyDocumentPaletteShowsTheMessage) {
    ColorList l({kRed}, true, 0, 0);
    ScriptedDialogAnswerer answers;
    answers.replyIndex(MENU_DOCUMENT_PALETTE);
    // Answers the message box that takes the place of the append or replace question when the
    // palette has no colours.
    answers.replyIndex(0);
    l.click(l.list->menuButton);
    ASSERT_EQ(answers.requests().size(), 2u);
    EXPECT_EQ(answers.requests()[1].kind, DIALOG_MESSAGE_BOX);
    EXPECT_TRUE(l.log.entries().empty());
    EXPECT_EQ(l.list->count(), 1);
}

TEST(EffectWidgetColorList, QuestionClosedChangesNothing) {
    ColorList l({kRed}, true, 0, 0);
    l.document.palette = {QMRGBColor(1, 2, 3, 255)};
    ScriptedDialogAnswerer answers;
    answers.replyIndex(MENU_DOCUMENT_PALETTE);
    // An index of -1 stands for a question closed without a choice. The palette is filled so that
    // this question is reached at all.
    answers.replyIndex(-1);
    l.click(l.list->menuButton);
    EXPECT_TRUE(l.log.entries().empty());
    EXPECT_EQ(l.list->count(), 1);
}

TEST(EffectWidgetColorList, ImportsPaletteFilesAndImages) {
    TempFolder folder;
    const std::string png = folder.file("strip.png");
    QImage strip(2, 1, QImage::Format_ARGB32);
    strip.setPixel(0, 0, qRgb(10, 20, 30));
    strip.setPixel(1, 0, qRgb(40, 50, 60));
    ASSERT_TRUE(strip.save(QString::fromStdString(png)));
    // The upper-case extension checks that the import copes with either case.
    const std::string snp = folder.file("palette.SNP");
    QMArray<QMRGBColor> saved;
    saved.append(QMRGBColor(255, 0, 0, 255));
    saved.append(QMRGBColor(0, 0, 255, 255));
    saved.append(QMRGBColor(0, 255, 0, 255));
    ASSERT_TRUE(savePaletteFile(snp, saved));

    struct Case {
        std::string path;
        int answer; // 0 append, 1 replace
        std::size_t count;
        double firstRed, lastGreen;
    };
    // The list starts with one white colour. Appending the two-pixel image gives 1 + 2 = 3 with
    // white's red of 1.0 first; replacing gives 2 and a first red of 10 / 255. For the palette
    // file both first reds are 1.0, so the count tells the answers apart.
    const Case cases[] = {
        {png, 0, 3, 1.0, 50.0 / 255.0},
        {png, 1, 2, 10.0 / 255.0, 50.0 / 255.0},
        {snp, 0, 4, 1.0, 1.0},
        {snp, 1, 3, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        ColorList l({kWhite}, true, 0, 0);
        ScriptedDialogAnswerer answers;
        answers.replyIndex(MENU_IMPORT);
        answers.replyPath(c.path);
        answers.replyIndex(c.answer);
        l.click(l.list->menuButton);
        ASSERT_EQ(answers.requests().size(), 3u) << c.path;
        EXPECT_EQ(answers.requests()[1].kind, DIALOG_OPEN_FILE);
        EXPECT_EQ(answers.requests()[2].labels.size(), 2);
        // An import is announced and written once however many colours it brings, and sends no
        // colorAdded.
        EXPECT_EQ(l.log.take(), (std::vector<std::string>{kAnnounce, "write", kChanged, kResize}))
            << c.path;
        ASSERT_EQ(l.stored().size(), c.count) << c.path << c.answer;
        EXPECT_NEAR(l.stored().front().r, c.firstRed, 1e-6) << c.path << c.answer;
        EXPECT_NEAR(l.stored().back().g, c.lastGreen, 1e-6) << c.path << c.answer;
    }
}

TEST(EffectWidgetColorList, UnreadableImportChangesNothing) {
    TempFolder folder;
    const std::string bad = folder.file("broken.png");
    ASSERT_TRUE(writeBytesFile(bad, "not an image"));
    for (const std::string& path : {bad, folder.file("missing.snp"), std::string()}) {
        ColorList l({kWhite}, true, 0, 0);
        ScriptedDialogAnswerer answers;
        answers.replyIndex(MENU_IMPORT);
        answers.replyPath(path);
        l.click(l.list->menuButton);
        // Just the menu and the file dialog were asked: a failed import reaches neither the
        // question nor a message.
        EXPECT_EQ(answers.requests().size(), 2u) << path;
        EXPECT_TRUE(l.log.entries().empty()) << path;
        EXPECT_EQ(l.stored().size(), 1u);
    }
}

TEST(EffectWidgetColorList, ManyColourImportStopsAtTheCeiling) {
    TempFolder folder;
    const std::string png = folder.file("many.png");
    QImage many(2000, 1, QImage::Format_ARGB32);
    // Red and green together encode the position, so no two pixels match. Index 1023 is 3 * 256 +
    // 255, giving red 255 and green 3, which proves that the first 1024 pixels are kept in order.
    for (int i = 0; i < 2000; ++i) many.setPixel(i, 0, qRgb(i % 256, i / 256, 7));
    ASSERT_TRUE(many.save(QString::fromStdString(png)));
    ColorList l({kWhite}, true, 0, 0);
    ScriptedDialogAnswerer answers;
    answers.replyIndex(MENU_IMPORT);
    answers.replyPath(png);
    answers.replyIndex(1);
    l.click(l.list->menuButton);
    EXPECT_EQ(answers.requests().size(), 3u); // no message beyond the question
    EXPECT_EQ(l.list->count(), 1024);
    EXPECT_EQ(l.stored().size(), 1024u);
    EXPECT_NEAR(l.stored()[1023].r, 255.0 / 255.0, 1e-6);
    EXPECT_NEAR(l.stored()[1023].g, 3.0 / 255.0, 1e-6);
}

TEST(EffectWidgetColorList, PairSwatchesShareOneSquareCutAlongTheDiagonal) {
    ColorList l({kRed, kBlue, kGreen, kWhite}, false, 0, 0, QMParameter::HINT_COLOR_PAIRS);
    ASSERT_EQ(l.list->secondSwatches.count, 2);
    for (int i = 0; i < 2; ++i) {
        qtImageButton* source = l.list->swatches[i];
        qtImageButton* replacement = l.list->secondSwatches[i];
        EXPECT_EQ(source->geometry(), replacement->geometry());
        const int w = source->width(), h = source->height();
        // Both swatches cover the same square, so their masks decide which one a mouse press
        // reaches: the source owns the top left, the replacement the bottom right.
        EXPECT_TRUE(source->mask().contains(QPoint(2, 2)));
        EXPECT_FALSE(replacement->mask().contains(QPoint(2, 2)));
        EXPECT_TRUE(replacement->mask().contains(QPoint(w - 3, h - 3)));
        EXPECT_FALSE(source->mask().contains(QPoint(w - 3, h - 3)));
    }
    // A press on the replacement's corner selects its entry; the chooser starts on the
    // replacement colour.
    QMRGBColor requested;
    QObject::connect(l.list.get(), &qtEffectWidgetColorList::requestColorPicker,
                     [&](QWidget*, QMRGBColor start) { requested = start; });
    qtImageButton* corner = l.list->secondSwatches[1];
    // QTest sends the event straight to the given widget, so the mask does not matter here. Entry
    // 1 is (green, white); a red of 255 proves that the picker starts on white, since green would
    // give 0.
    l.click(corner);
    l.click(corner);
    EXPECT_EQ(requested.r, 255.0f);
    EXPECT_EQ(requested.g, 255.0f);
}

TEST(EffectWidgetColorList, CaptionWhenTaggedAndGridLayout) {
    QMParameter p("colors", "Palette");
    p.initColorList(repeat(kRed, 12), true, 0, 0);
    p.tags = {kTagShowColorListLabel};
    qtEffectWidgetColorList list(nullptr, &p, nullptr);
    ASSERT_NE(list.captionLabel, nullptr);
    EXPECT_EQ(list.captionLabel->text(), "Palette");
    // 26-pixel controls with 5-pixel gaps in a 100-pixel row: x 2, 33, 64 fit (64 + 26 <= 98).
    list.layoutForWidth(100);
    const int top = 2 + list.captionLabel->height() + 8;
    EXPECT_EQ(list.addButton->pos(), QPoint(2, top));
    EXPECT_EQ(list.menuButton->pos(), QPoint(33, top));
    EXPECT_EQ(list.swatches[0]->pos(), QPoint(64, top));
    // The fourth control would start at x 95 and end at 121, past 98, so it wraps. Rows are 26 + 5
    // = 31 pixels apart.
    EXPECT_EQ(list.swatches[1]->pos(), QPoint(2, top + 31));
    // 14 controls, three a row: five rows.
    EXPECT_EQ(list.height(), top + 4 * 31 + 26 + 2);
    EXPECT_EQ(list.activeIndicator->size(), QSize(30, 30));
    EXPECT_EQ(list.activeIndicator->pos(), QPoint(62, top - 2));

    // Without a document the document-palette action does nothing.
    ScriptedDialogAnswerer answers;
    answers.replyIndex(MENU_DOCUMENT_PALETTE);
    QTest::mouseClick(list.menuButton, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(answers.requests().size(), 1u);
}

TEST(EffectWidgetColorList, FreeListCopiesTheColours) {
    QMArray<QMRGBColor> colors;
    colors.append(QMRGBColor(1, 2, 3, 255));
    colors.append(QMRGBColor(4, 5, 6, 255));
    qtEffectWidgetColorList list(nullptr, colors, nullptr, true);
    EXPECT_EQ(list.minCount, 0);
    EXPECT_EQ(list.maxCount, -1);
    EXPECT_NE(list.addButton, nullptr);
    // Changing the caller's array afterwards must not reach the row. The value stays 1 on the 0 to
    // 255 scale, as no parameter is involved to rescale it.
    colors[0].r = 100;
    EXPECT_EQ(list.getColors()[0].r, 1.0f);
    SignalLog log;
    log.watch(&list, "l");
    QTest::mouseClick(list.addButton, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(list.count(), 3);
    // The new entry copies active entry 0 and goes right after it, pushing the colour with red 4
    // to index 2.
    EXPECT_EQ(list.getColors()[1].r, 1.0f);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{kAnnounce, kPicker, kChanged, "l.colorAdded(1)", kResize}));
}

} // namespace

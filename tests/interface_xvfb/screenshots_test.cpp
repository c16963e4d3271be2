// Every window and dialog of the editor as it appears on an X server, reached through the menus,
// clicks and keys a person uses, grabbed from the screen for review under
// artefacts/screenshots/ with an index. Only each file's existence, size and non-flatness are
// checked: whole windows change with every font and theme, so they get no golden.
#include "core/document.h"
#include "interface/app/datahome.h"
#include "interface/app/export.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/app/qtsizedialog.h"
#include "interface/app/startup.h"
#include "interface/app/versioncheck.h"
#include "interface/app/versionnotice.h"
#include "interface/app/viewcommands.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/qtanimationpreviewwindow.h"
#include "interface/panels/qtanimationtimeline.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "interface/panels/qttoolswindow.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtimagebutton.h"
#include "std_core/data/files.h"
#include "std_core/graphics/imagefile.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/richdocument.h"
#include "support/screenshots.h"
#include "support/tempfolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace {

// Drives a real main window through its menus and mouse input and keeps a picture of each window,
// dialog and menu that appears. Two queues work side by side: the answerer holds the replies that
// close dialogs, and whenShown holds what to do with each dialog before its reply. Both are used
// up in order of appearance, so a test fills them before it triggers the command. Most pictures go
// through shoot, which saves, reads back and checks them. The last test, outside the fixture,
// reads the saved index and so needs these tests to have run before it.
class Screenshots : public ::testing::Test {
protected:
    DataHome home;
    ScriptedDialogAnswerer answers;
    // What happens to the next shown dialogs before their answers close them, in order; a
    // dialog with nothing queued is not kept.
    std::deque<std::function<void(QWidget*)>> whenShown;

    // The style and palette main gives the application, put back for the other suites.
    void SetUp() override {
        // Only the style's name is kept, because QApplication owns its style and deletes it when
        // another is set; TearDown creates a new one from the name.
        previousStyle = QApplication::style()->objectName();
        previousPalette = QApplication::palette();
        applyEditorLook();
        seedPreferences(43);
    }
    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(previousStyle));
        // The palette is put back after the style, so that nothing the style change does to the
        // palette remains.
        QApplication::setPalette(previousPalette);
    }
    QString previousStyle;
    QPalette previousPalette;

    // Must run before the window that should see these values is built. SetUp calls it for each
    // test, and MessageBoxes calls it again with 0 to bring up the what's-new message.
    void seedPreferences(int shownFeaturesVersion) {
        Preferences seed(QMString((appDataLocation().toStdString() + "/Preferences.xml").c_str()));
        seed.set(prefkeys::kNewFeaturesPopupVersion, shownFeaturesVersion);
        // The file dialogs open on the test's own files rather than the working folder.
        seed.set(prefkeys::kLastLoadDirectory, QMString((home.temp().path() + "/").c_str()));
        seed.set(prefkeys::kLastSaveDirectory, QMString((home.temp().path() + "/").c_str()));
        seed.set(prefkeys::kLastExportDirectory, QMString((home.temp().path() + "/").c_str()));
    }
    // Connects whenShown to the answerer, so it has to be called before the first dialog whose
    // picture is wanted. A dialog that finds the queue empty is simply answered.
    void showDialogs() {
        answers.showRealDialogs([this](const DialogRequest& request) {
            if (whenShown.empty()) return;
            // The action is moved out and removed before it runs, so it is not destroyed during
            // its own call and anything it queues goes behind the remaining entries.
            const std::function<void(QWidget*)> action = std::move(whenShown.front());
            whenShown.pop_front();
            action(request.shown);
        });
    }
    // Names the screenshot of the next dialog to appear.
    void nextShot(const char* name, const char* what) {
        // The lambda keeps the two pointers, not copies of the text, so the strings must outlive
        // the dialog; the callers pass literals.
        whenShown.emplace_back([this, name, what](QWidget* shown) { shoot(shown, name, what); });
    }
    // The next dialog to appear is one kept under another name already.
    void skipShot() {
        // An empty action still uses up one place in the queue. Without it the next nextShot would
        // photograph this dialog under the following dialog's name.
        whenShown.emplace_back([](QWidget*) {});
    }
    void shoot(QWidget* widget, const QString& name, const QString& what) {
        ASSERT_TRUE(takeScreenshot(widget, name, what)) << name.toStdString();
        // The picture is loaded from disk again, so the checks cover the file that was written and
        // not just the grab in memory.
        const QImage kept(screenshotsFolder() + '/' + name + ".png");
        // A window is captured with its frame, so its size is compared with frameGeometry(); a
        // child widget such as a pop-up inside the main window has only its own rect().
        const QRect frame = widget->isWindow() ? widget->frameGeometry() : widget->rect();
        EXPECT_EQ(kept.size(), frame.size()) << name.toStdString();
        EXPECT_FALSE(imageIsFlat(kept)) << name.toStdString();
    }
    // Decodes the literals as UTF-8, which the ellipsis in many of the descriptions needs.
    void shoot(QWidget* widget, const char* name, const char* what) {
        shoot(widget, QString::fromUtf8(name), QString::fromUtf8(what));
    }

    std::unique_ptr<qtMainAppWindow> shownWindow() {
        auto window = std::make_unique<qtMainAppWindow>();
        window->show();
        // EXPECT is used because the ASSERT macros of googletest return without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        return window;
    }
    // Runs the menu item and keeps the dialog it opens, then cancels it.
    void keepDialogOf(qtMainAppWindow& window, const char* item, const char* name,
                      const char* what) {
        // The picture and the reply are both queued before the item runs, since the dialog opens
        // and is answered while the item is being triggered.
        nextShot(name, what);
        answers.replyIndex(0);
        run(window, item);
    }
    static void run(qtMainAppWindow& window, const char* item) {
        // The name must match the menu's text exactly, including the single ellipsis character. An
        // unknown name fails the test here; the ASSERT leaves only this helper, so the calling
        // test goes on.
        const auto found = window.menus.actionsByName.find(item);
        ASSERT_NE(found, window.menus.actionsByName.end()) << item;
        found->second->trigger();
    }

    // The rich fixture saved as a project, opened through Open… as a person opens it.
    std::string richProject() {
        const std::string path = home.temp().file("rich.snf");
        // A second call in the same test reuses the saved file. The fixture document itself is
        // gone when this returns, so the window works on what it loads from disk.
        if (QFile::exists(QString::fromStdString(path))) return path;
        docfixture::Rich rich = docfixture::makeRich();
        TempFolder work;
        EXPECT_TRUE(rich.doc->saveProject(work.path() + "/", path, false));
        return path;
    }
    void openRich(qtMainAppWindow& window) {
        // This uses up one reply and one dialog. A picture queued just before the call is
        // therefore taken of the Open dialog; with an empty queue the dialog passes unkept.
        answers.replyPath(richProject());
        run(window, "Open…");
        ASSERT_NE(window.documents->currentDocument(), nullptr);
    }
};

// Where a point of the current document lies in the canvas window.
QPoint canvasPoint(const qtMainAppWindow& window, float x, float y) {
    // Scales document pixels to the drawn canvas and adds its offset: with a canvas 32 wide drawn
    // 320 wide from x = 50, document x = 6 gives 50 + 6 * 320 / 32 = 110. A current document is
    // required, and fractions are cut off.
    const Document* document = window.documents->currentDocument();
    const ViewRect r = window.canvasWindow->getView().canvasRectInWindow();
    return QPoint(int(r.x + x * r.width / float(document->canvasWidth)),
                  int(r.y + y * r.height / float(document->canvasHeight)));
}

// The empty window is taken before anything is opened. The timeline item is a toggle, so its
// second run brings the timeline back for the pictures that follow.
TEST_F(Screenshots, MainWindowEmptyWithADocumentAndTheTimelineShownAndHidden) {
    auto w = shownWindow();
    showDialogs();
    shoot(w.get(), "main_window_empty", "the main window without a document");
    nextShot("open_dialog", "Open… choosing a project");
    openRich(*w);
    shoot(w.get(), "main_window_document", "a document with the timeline shown");
    run(*w, "Show Animation Timeline");
    shoot(w.get(), "main_window_document_no_timeline", "the same with the timeline hidden");
    run(*w, "Show Animation Timeline");

    nextShot("save_dialog", "Save Project As… asking for a name");
    answers.replyPath("");
    run(*w, "Save Project As…");

    run(*w, "Show Preview Window");
    QWidget* preview = w->getViewCommands().getPreviewWindow();
    ASSERT_NE(preview, nullptr);
    shoot(preview, "preview_window", "the preview window of the document");
    preview->close();
}

TEST_F(Screenshots, SizeDialogInItsFiveModes) {
    auto w = shownWindow();
    showDialogs();
    keepDialogOf(*w, "New Project…", "size_dialog_new_project",
                 "New Project…: the resolution choice");

    openRich(*w);
    keepDialogOf(*w, "Resize Project…", "size_dialog_resize_project", "Resize Project…");
    keepDialogOf(*w, "Export…", "size_dialog_export", "Export…: size and format");
    keepDialogOf(*w, "Export Selected…", "size_dialog_export_selected", "Export Selected…");

    const std::string drawing = home.temp().file("drawing.svg");
    ASSERT_TRUE(writeBytesFile(drawing, "<svg xmlns='http://www.w3.org/2000/svg' width='40' "
                                        "height='30'><rect x='5' y='5' width='20' height='10' "
                                        "fill='#c03030'/></svg>"));
    // Opening a drawing raises two dialogs, the file chooser and then the size dialog. The first
    // is skipped and given the path; keepDialogOf queues the picture and the reply for the second.
    skipShot();
    answers.replyPath(drawing);
    keepDialogOf(*w, "Open…", "size_dialog_new_from_drawing",
                 "Open… of a drawing: its size as a new project");
    // The seven are New Project, the project's Open, Resize, Export, Export Selected, the
    // drawing's Open and its size dialog. Another count means that a dialog was missing or
    // unexpected.
    EXPECT_EQ(answers.requests().size(), 7u);
}

TEST_F(Screenshots, MessageBoxes) {
    seedPreferences(0);
    // shownWindow() is not used here because the message follows the first show, so the queues
    // have to be ready before the window appears.
    auto window = std::make_unique<qtMainAppWindow>();
    showDialogs();
    nextShot("message_whats_new", "the what's-new message after the first start");
    answers.replyIndex(1); // Show Next Time
    window->show();
    QApplication::setActiveWindow(window.get());
    // The version query with no endpoint answers on the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !answers.requests().empty(); }));
    // Exactly one request shows that the what's-new message came alone, before the notice below is
    // raised by hand.
    ASSERT_EQ(answers.requests().size(), 1u);

    // No server answers a test build: the notice gets the answer naming a newer build.
    QMenu* updateMenu = nullptr;
    UpdateNoticeHooks hooks = preferenceUpdateNoticeHooks(window->preferences);
    // Reporting the current features version keeps the what's-new message from being due again,
    // which leaves the question about the newer build.
    hooks.shownFeaturesVersion = [] { return kNewFeaturesVersion; };
    nextShot("message_new_version", "the question after the version query found a newer build");
    answers.replyIndex(2);
    showUpdateNotice(window.get(), updateMenu,
                     VersionInfo{true, kBuildNumber + 1, "https://example.org/download"}, hooks);

    openRich(*window);
    // The flip gives the document an unsaved change; without one New Project would have nothing to
    // ask about.
    run(*window, "Flip Layer Horizontally");
    nextShot("message_unsaved_changes", "New Project… over unsaved changes");
    answers.replyIndex(0); // Cancel
    run(*window, "New Project…");

    run(*window, "Add All Document Colours to Palette");
    ASSERT_GT(window->colorChooser->palette.count, 0);
    nextShot("message_clear_palette", "Clear Palette asking first");
    // The position of Cancel differs between boxes: it is 1 here and 0 in the unsaved-changes box.
    // The palette check afterwards proves that the right one was pressed.
    answers.replyIndex(1); // Cancel
    run(*window, "Clear Palette");
    EXPECT_GT(window->colorChooser->palette.count, 0);
}

// A right press and its release, with the button state spelled out.
void rightClick(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent delivers at once, so a menu opened by the click is shown and answered before this
    // function returns; its picture and reply must already be queued.
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Returns the first match, or null. A null layer or a negative frame matches anything: (nullptr,
// 2) finds the first cell of frame 2, and (layer, -1) finds that layer in any frame. The pointer
// leads into the given vector and is good only while that vector is unchanged.
const TimelineCell* cellOf(const std::vector<TimelineCell>& cells, const DocumentLayer* layer,
                           int frame) {
    for (const TimelineCell& cell : cells)
        if ((!layer || cell.layer == layer) && (frame < 0 || cell.frame == frame)) return &cell;
    return nullptr;
}

// Gives the first layer with exactly this name in the collected order, or null when there is none.
const DocumentLayer* layerNamed(Document& document, const char* name) {
    for (DocumentLayer* layer : document.collectLayers(false))
        if (layer->name == QMString(name)) return layer;
    return nullptr;
}

TEST_F(Screenshots, ParameterFormsAndTheShortcutsDialog) {
    auto w = shownWindow();
    showDialogs();
    keepDialogOf(*w, "Edit Keyboard Shortcuts…", "shortcuts_dialog", "Edit Keyboard Shortcuts…");
    keepDialogOf(*w, "Time-lapse Settings…", "form_timelapse_settings", "Time-lapse Settings…");

    openRich(*w);
    keepDialogOf(*w, "Grid Appearance…", "form_grid_appearance", "Grid Appearance…");

    // Export as GIF asks for the loop count after the size dialog.
    const QMArray<ExportFormat> formats = exportFormatNames();
    // The format is looked up by its extension, so the test does not depend on its place in the
    // list; -1 stays when it is absent and stops the test below.
    int gif = -1;
    for (int i = 0; i < formats.count; ++i)
        if (formats[i].extension == QMString("gif")) gif = i;
    ASSERT_GE(gif, 0);
    // This export asks three times: size and format, loop count, then the file. Each needs an
    // entry in both queues, in that order.
    skipShot();
    answers.replyBy([gif](const DialogRequest& request) {
        // Choosing the format needs the dialog itself, so a function replies instead of a fixed
        // index. It picks the first combo box in the dialog, and a failed cast or search is
        // reported without being dereferenced.
        auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
        auto* format = dialog ? dialog->findChild<QComboBox*>() : nullptr;
        EXPECT_NE(format, nullptr);
        if (format) format->setCurrentIndex(gif);
        // Index 1 accepts the size dialog, where keepDialogOf's 0 would cancel it and end the
        // export before the loop count.
        return DialogReply{1, std::string()};
    });
    nextShot("form_loop_count", "Export… as GIF: the loop count");
    answers.replyIndex(0);
    nextShot("save_dialog_export", "Export… asking where to write the GIF");
    answers.replyPath("");
    run(*w, "Export…");

    const std::string sheet = home.temp().file("sheet.png");
    const IntImage image = testdoc::markedImage(32, 16, 5, 0, 0, 32, 16);
    ASSERT_TRUE(saveImageFile(sheet, &image, 100.0f, nullptr));
    skipShot();
    answers.replyPath(sheet);
    keepDialogOf(*w, "Import Sprite Sheet…", "form_sprite_sheet_import",
                 "Import Sprite Sheet…: the slices");

    run(*w, "Add All Document Colours to Palette");
    qtColorChooser& chooser = *w->colorChooser;
    ASSERT_GE(chooser.palette.count, 2);
    keepDialogOf(*w, "Export Palette…", "form_palette_export_format",
                 "Export Palette…: the file format");

    // repaint() paints immediately, unlike update(), so the swatch rectangles read next belong to
    // the palette that was just filled.
    chooser.repaint();
    ASSERT_GE(chooser.swatchRects.count, 2);
    QTest::mouseClick(&chooser, Qt::LeftButton, {}, chooser.swatchRects[0].center());
    // The chooser marks the current colour's swatch as it paints.
    chooser.repaint();
    // The shift click adds the second swatch to the first, giving the two colours that the
    // gradient command is photographed with.
    QTest::mouseClick(&chooser, Qt::LeftButton, Qt::ShiftModifier, chooser.swatchRects[1].center());
    chooser.repaint();
    ASSERT_EQ(chooser.selectedColors().count, 2);
    keepDialogOf(*w, "Make Palette Gradient", "form_palette_gradient",
                 "Make Palette Gradient between two colours");
    // A leftover entry would mean that an expected dialog never appeared and that later pictures
    // may carry the wrong names.
    EXPECT_TRUE(whenShown.empty());
}

TEST_F(Screenshots, ContextMenusColourPopupAndDropper) {
    auto w = shownWindow();
    showDialogs();
    openRich(*w);
    Document& document = *w->documents->currentDocument();

    // The add-effect menu, and its presets submenu opened by the key a person would press.
    whenShown.emplace_back([this](QWidget* shown) {
        auto* menu = qobject_cast<QMenu*>(shown);
        ASSERT_NE(menu, nullptr);
        shoot(menu, "menu_add_effect", "the layer-effects window's add-effect menu");
        // The submenu is found by its text and by having a menu at all. The Right key opens it
        // from the active entry, and it is hidden again before the parent menu is answered;
        // falling out of the loop counts as a failure.
        for (QAction* action : menu->actions()) {
            if (!action->menu() || !action->text().contains("Preset")) continue;
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Right);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(action->menu()));
            shoot(action->menu(), "menu_add_effect_presets", "its Effect Presets submenu");
            action->menu()->hide();
            return;
        }
        ADD_FAILURE() << "no presets submenu";
    });
    // No entry has the index -1, so the menus in this test close without running a command.
    answers.replyIndex(-1);
    QTest::mouseClick(w->layerEffectsWindow->addEffectButton, Qt::LeftButton);

    const qtAnimationTimeline& timeline = *w->timeline;
    const DocumentLayer* a = layerNamed(document, "A");
    // This is checked before the search because cellOf takes a null layer to mean any layer and
    // would return another layer's cell.
    ASSERT_NE(a, nullptr);
    const TimelineCell* key = cellOf(timeline.getHitLists().keyCells, a, 1);
    ASSERT_NE(key, nullptr);
    nextShot("menu_timeline_keys", "the timeline's key menu");
    answers.replyIndex(-1);
    rightClick(w->timeline, key->rect.center());
    const TimelineCell* frame = cellOf(timeline.getHitLists().frameCells, nullptr, 2);
    ASSERT_NE(frame, nullptr);
    nextShot("menu_timeline_frames", "the timeline's frame menu");
    answers.replyIndex(-1);
    rightClick(w->timeline, frame->rect.center());

    // The canvas menu depends on the active tool, so the tool is switched before the right click,
    // here and for the curve menu.
    run(*w, "Area Select Tool");
    nextShot("menu_area_select", "the area select tool's menu on the canvas");
    answers.replyIndex(-1);
    rightClick(w->canvasWindow, canvasPoint(*w, 4, 4));

    // The curve menu of a node, hovered first as the pointer reaches it.
    const TimelineCell* vector =
        cellOf(timeline.getHitLists().nameCells, layerNamed(document, "V"), -1);
    ASSERT_NE(vector, nullptr);
    // Clicking the name cell makes V the current layer, as the next line confirms, so that the
    // curve tool works on its nodes.
    QTest::mouseClick(w->timeline, Qt::LeftButton, {}, vector->rect.center());
    ASSERT_EQ(document.getCurrentLayer(), layerNamed(document, "V"));
    run(*w, "Curve Tool");
    const QPoint node = canvasPoint(*w, 6, 2);
    QMouseEvent hover(QEvent::MouseMove, node, w->canvasWindow->mapToGlobal(node), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->canvasWindow, &hover);
    nextShot("menu_curve", "the curve tool's menu at a node");
    answers.replyIndex(-1);
    rightClick(w->canvasWindow, node);

    run(*w, "Add All Document Colours to Palette");
    qtColorChooser& chooser = *w->colorChooser;
    chooser.repaint();
    ASSERT_GE(chooser.swatchRects.count, 1);
    nextShot("menu_colour_chooser", "the colour chooser's swatch menu");
    answers.replyIndex(-1);
    rightClick(&chooser, chooser.swatchRects[0].center());
    EXPECT_TRUE(whenShown.empty());
    // One Open dialog and six menus make seven; the presets submenu is opened inside the first
    // menu's action and is not a request of its own.
    EXPECT_EQ(answers.requests().size(), 7u);

    // The pop-up chooser is a widget of the main window, not a request to the answerer, so it is
    // photographed and closed directly, after the count.
    QTest::mouseClick(w->toolsWindow->backgroundColorButton, Qt::LeftButton);
    ASSERT_NE(w->colorPopup, nullptr);
    shoot(w->colorPopup, "colour_popup", "the pop-up colour chooser of the background colour");
    w->closeColorPopup();

    run(*w, "Colour Picker");
    ASSERT_TRUE(w->colorDropper->isVisible());
    // The move is sent to the main window and not to the canvas, so the canvas point is first
    // mapped into the main window's coordinates.
    const QPoint over = w->canvasWindow->mapTo(w.get(), canvasPoint(*w, 4, 4));
    QMouseEvent move(QEvent::MouseMove, over, w->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.get(), &move);
    shoot(w->colorDropper, "dropper_magnifier", "the colour dropper's magnifier");
    QTest::keyClick(w.get(), Qt::Key_Escape);
}

} // namespace

// Every file of the index as the run left it on disk, and every window the suite above keeps.
// It reads the files, not this process's memory: ctest runs each test as a process of its own.
TEST(ScreenshotsKept, EachFileExistsHasItsWidgetsSizeAndIsNotFlat) {
    // An empty index stops the test at once, as the loop below would otherwise pass without
    // checking a file.
    const std::vector<Screenshot> shots = readScreenshotIndex();
    ASSERT_FALSE(shots.empty()) << "no index: the Screenshots suite runs first";
    QStringList names;
    for (const Screenshot& shot : shots) {
        const QImage image(screenshotsFolder() + '/' + shot.file);
        EXPECT_FALSE(image.isNull()) << shot.file.toStdString();
        EXPECT_EQ(image.size(), shot.size) << shot.file.toStdString();
        EXPECT_FALSE(imageIsFlat(image)) << shot.file.toStdString();
        names << shot.file;
    }
    // The loop above sees only what the index lists, so a picture that was never taken would go
    // unnoticed. This list names the ones that must be there.
    const char* const covered[] = {"main_window_empty",
                                   "main_window_document",
                                   "main_window_document_no_timeline",
                                   "colour_popup",
                                   "dropper_magnifier",
                                   "preview_window",
                                   "size_dialog_new_project",
                                   "size_dialog_resize_project",
                                   "size_dialog_export",
                                   "size_dialog_export_selected",
                                   "size_dialog_new_from_drawing",
                                   "shortcuts_dialog",
                                   "form_grid_appearance",
                                   "form_loop_count",
                                   "form_timelapse_settings",
                                   "form_sprite_sheet_import",
                                   "form_palette_export_format",
                                   "form_palette_gradient",
                                   "message_unsaved_changes",
                                   "message_whats_new",
                                   "message_new_version",
                                   "message_clear_palette",
                                   "open_dialog",
                                   "save_dialog",
                                   "menu_add_effect",
                                   "menu_add_effect_presets",
                                   "menu_curve",
                                   "menu_area_select",
                                   "menu_timeline_keys",
                                   "menu_timeline_frames",
                                   "menu_colour_chooser"};
    // The index holds file names with their extension, so it is added before the comparison.
    for (const char* name : covered) EXPECT_TRUE(names.contains(QString(name) + ".png")) << name;
}

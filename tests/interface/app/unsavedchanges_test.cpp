// The unsaved-changes question through the shown main window: every command that replaces or
// closes the document against every answer, the edits that must raise it, and saves that fail,
// are cancelled or would overwrite a file read in part, none of which may lose the work.
#include "interface/app/qtmainappwindow.h"

#include "core/document.h"
#include "core/documentlayer.h"
#include "datahome.h"
#include "interface/app/folders.h"
#include "interface/app/preferences.h"
#include "interface/panels/qtanimationtimeline.h"
#include "interface/panels/qtlayereffectswindow.h"
#include "interface/panels/qtlayerswindow.h"
#include "interface/widgets/qteffectwidgetdropdown.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/widgets/qtstackablewidget.h"
#include "shownwindow.h"
#include "std_core/data/files.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/filesizelimit.h"
#include "support/projectpatch.h"
#include "support/tempfolder.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes into a folder fail while it lives. Mode bits stop every user but root; for root, as CI
// runs, a file-size limit of 0 makes every write of the process fail with EFBIG instead, so
// nothing may be checked (or printed to a file) inside its scope.
class LockedFolder {
public:
    explicit LockedFolder(const std::string& folder) : folder_(folder) {
        if (::geteuid() == 0)
            limit_.emplace(0);
        else
            ::chmod(folder_.c_str(), 0555);
    }
    ~LockedFolder() {
        if (!limit_) ::chmod(folder_.c_str(), 0755);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

private:
    std::string folder_;
    std::optional<FileSizeLimit> limit_;
};

// Every entry of a folder, hidden ones included: a save must leave none of its own.
QStringList entriesOf(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                   QDir::Name);
}
QStringList tempRootEntries() {
    return entriesOf(appTempFolder().toStdString());
}

void writeProjectFile(const std::string& path, int width, int height, int layers = 0) {
    std::unique_ptr<Document> document = testdoc::makeDocument(width, height);
    for (int i = 0; i < layers; ++i) ASSERT_TRUE(document->addBitmapLayer(false));
    TempFolder work;
    ASSERT_TRUE(document->saveProject(work.path() + "/", path, false)) << path;
}

// The layers a project file holds as the reader alone sees them, -1 when it does not load.
int layersInFile(const std::string& path) {
    Document loaded(1, 1);
    TempFolder work;
    if (loaded.loadProject(work.path() + "/", path) != 1) return -1;
    return loaded.collectLayers(false).count;
}

void trigger(qtMainAppWindow& w, const char* item) {
    w.menus.actionsByName.at(item)->trigger();
}
void shortcut(qtMainAppWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&w, key, modifiers);
}
// One undo step.
void addLayer(qtMainAppWindow& w) {
    trigger(w, "New Pixel Layer (high resolution)");
}

void dropFile(qtMainAppWindow& w, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
}

// Opens File > Open Recent and clicks the entry of path.
void clickRecentEntry(qtMainAppWindow& w, const std::string& path) {
    QMenu* menu = w.menus.openRecentMenu;
    menu->popup(w.mapToGlobal(QPoint(40, 40)));
    const QString text = QString::fromUtf8(QMString(path.c_str()).shortenedPath().c_str());
    QAction* entry = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == text) entry = action;
    ASSERT_NE(entry, nullptr) << path;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    menu->hide();
}

// The close a window manager asks for, a spontaneous event as the user's click on the title bar
// gives; true when the window closed.
bool closeAsTheUserDoes(qtMainAppWindow& w) {
    return w.windowHandle()->close();
}

std::vector<DialogKind> kindsOf(const std::vector<DialogRequest>& requests) {
    std::vector<DialogKind> kinds;
    for (const DialogRequest& r : requests) kinds.push_back(r.kind);
    return kinds;
}

class UnsavedChangesTest : public ::testing::Test {
protected:
    DataHome home;
    std::unique_ptr<ScriptedDialogAnswerer> answerer = std::make_unique<ScriptedDialogAnswerer>();

    void SetUp() override { seedMainWindowPreferences(); }
    std::unique_ptr<qtMainAppWindow> shownWindow() { return showMainWindow(); }
    std::string folder(const char* name) const {
        const std::string path = home.temp().file(name);
        EXPECT_TRUE(ensureDirectory(path));
        return path;
    }
    // The old one uninstalls itself when it goes, so it must go first.
    void startNewAnswerer() {
        answerer.reset();
        answerer = std::make_unique<ScriptedDialogAnswerer>();
    }
};

enum Route { ROUTE_NEW_PROJECT, ROUTE_OPEN, ROUTE_OPEN_RECENT, ROUTE_DROP, ROUTE_CLOSE };
enum Answer {
    ANSWER_CANCEL,
    ANSWER_DONT_SAVE,
    ANSWER_SAVE,
    ANSWER_SAVE_AS, // the Save of a document without a file, named in the dialog
    ANSWER_SAVE_FAILS,
    ANSWER_SAVE_AS_CANCELLED,
};
const char* const kRouteNames[] = {"New Project", "Open", "Open Recent", "a drop", "close"};
const char* const kAnswerNames[] = {"Cancel",  "Don't Save",     "Save",
                                    "Save As", "a failing Save", "a cancelled Save As"};

} // namespace

// Each command that replaces or closes the document, against each way the question can end: the
// command goes on only after Don't Save or a Save that wrote the file, and otherwise every part
// of the work stays as it was.
TEST_F(UnsavedChangesTest, EveryReplacingCommandAgainstEveryAnswer) {
    const std::string projects = folder("projects");
    const std::string earlier = projects + "/earlier.snf";
    const std::string named = projects + "/named.snf";
    const std::string other = home.temp().file("other.snf");
    writeProjectFile(other, 5, 3);
    // One window serves a route until a case closes it: a window costs more than a case.
    std::unique_ptr<qtMainAppWindow> w;
    for (const Route route :
         {ROUTE_NEW_PROJECT, ROUTE_OPEN, ROUTE_OPEN_RECENT, ROUTE_DROP, ROUTE_CLOSE}) {
        for (const Answer answer : {ANSWER_CANCEL, ANSWER_DONT_SAVE, ANSWER_SAVE, ANSWER_SAVE_AS,
                                    ANSWER_SAVE_FAILS, ANSWER_SAVE_AS_CANCELLED}) {
            SCOPED_TRACE(testing::Message()
                         << kRouteNames[route] << " after " << kAnswerNames[answer]);
            ::unlink(named.c_str());
            writeProjectFile(earlier, 8, 8, 1);
            const std::string earlierBytes = readBytesFile(earlier);
            if (!w || !w->isVisible()) {
                w.reset();
                w = shownWindow();
            }
            startNewAnswerer();
            // The question's Save goes through Save As for a document that has no file yet.
            const bool withoutFile = answer == ANSWER_SAVE_AS || answer == ANSWER_SAVE_AS_CANCELLED;
            if (withoutFile) {
                w->documents->clear();
                w->currentPath = QMString();
                w->documents->addDocument(8, 8);
                w->refreshForDocument();
            } else {
                w->openFile(earlier.c_str(), false);
            }
            addRecentFile(w->preferences, other.c_str());
            Document* document = w->documents->currentDocument();
            ASSERT_NE(document, nullptr);
            addLayer(*w);
            ASSERT_TRUE(document->hasUnsavedChanges());
            const std::string before = dumpDocument(*document);
            const std::string path = w->currentPath.toStdString();

            const bool goesOn =
                answer == ANSWER_DONT_SAVE || answer == ANSWER_SAVE || answer == ANSWER_SAVE_AS;
            std::vector<DialogKind> expected = {DIALOG_MESSAGE_BOX};
            answerer->replyIndex(answer == ANSWER_CANCEL ? 0 : answer == ANSWER_DONT_SAVE ? 1 : 2);
            if (answer == ANSWER_SAVE_FAILS) {
                answerer->replyIndex(0);
                expected.push_back(DIALOG_MESSAGE_BOX);
            }
            if (withoutFile) {
                answerer->replyPath(answer == ANSWER_SAVE_AS ? named : "");
                expected.push_back(DIALOG_SAVE_FILE);
            }
            if (goesOn && route == ROUTE_NEW_PROJECT) {
                answerer->replyIndex(1); // the size dialog as it opens
                expected.push_back(DIALOG_CUSTOM);
            }
            if (goesOn && route == ROUTE_OPEN) {
                answerer->replyPath(other);
                expected.push_back(DIALOG_OPEN_FILE);
            }

            {
                std::optional<LockedFolder> lock;
                if (answer == ANSWER_SAVE_FAILS) lock.emplace(projects);
                switch (route) {
                case ROUTE_NEW_PROJECT:
                    trigger(*w, "New Project\u2026");
                    break;
                case ROUTE_OPEN:
                    shortcut(*w, Qt::Key_O, Qt::ControlModifier);
                    break;
                case ROUTE_OPEN_RECENT:
                    clickRecentEntry(*w, other);
                    break;
                case ROUTE_DROP:
                    dropFile(*w, other);
                    break;
                case ROUTE_CLOSE:
                    closeAsTheUserDoes(*w);
                    break;
                }
            }

            const std::vector<DialogRequest>& requests = answerer->requests();
            EXPECT_EQ(kindsOf(requests), expected);
            ASSERT_FALSE(requests.empty());
            EXPECT_TRUE(requests[0].text.contains("save the changes"));
            if (answer == ANSWER_SAVE_FAILS && requests.size() > 1) {
                EXPECT_TRUE(requests[1].text.contains("could not be saved"));
            }
            if (answer == ANSWER_SAVE) {
                EXPECT_EQ(layersInFile(earlier), 2) << "the save holds the added layer";
            } else {
                EXPECT_EQ(readBytesFile(earlier), earlierBytes);
            }
            if (answer == ANSWER_SAVE_AS) {
                EXPECT_EQ(layersInFile(named), 1) << "the save holds the added layer";
                EXPECT_EQ(entriesOf(projects), (QStringList{"earlier.snf", "named.snf"}));
            } else {
                EXPECT_EQ(entriesOf(projects), QStringList{"earlier.snf"});
            }
            EXPECT_EQ(tempRootEntries(), QStringList());

            if (!goesOn) {
                EXPECT_TRUE(w->isVisible());
                ASSERT_EQ(w->documents->documents.count, 1);
                ASSERT_EQ(w->documents->currentDocument(), document);
                EXPECT_EQ(dumpDocument(*document), before);
                EXPECT_TRUE(document->hasUnsavedChanges());
                EXPECT_EQ(w->currentPath.toStdString(), path);
                continue;
            }
            if (route == ROUTE_CLOSE) {
                EXPECT_FALSE(w->isVisible());
                continue;
            }
            EXPECT_TRUE(w->isVisible());
            ASSERT_EQ(w->documents->documents.count, 1);
            const Document* now = w->documents->currentDocument();
            ASSERT_NE(now, nullptr);
            EXPECT_FALSE(now->hasUnsavedChanges());
            if (route == ROUTE_NEW_PROJECT) {
                // The size dialog's first-start fields: 32 at a pixel ratio of 10.
                EXPECT_EQ(now->canvasWidth, 320);
                EXPECT_EQ(w->currentPath.toStdString(), "");
            } else {
                EXPECT_EQ(now->canvasWidth, 5);
                EXPECT_EQ(now->canvasHeight, 3);
                EXPECT_EQ(w->currentPath.toStdString(), other);
            }
        }
    }
}

// The edits that take no undo step, and a new edit after Save and Undo, all leave work that the
// question must guard: each is followed by a close that asks and is cancelled.
TEST_F(UnsavedChangesTest, EditsWithoutAnUndoStepAndAnEditAfterSaveAndUndoAsk) {
    const std::string path = folder("projects") + "/edits.snf";
    writeProjectFile(path, 8, 8, 1);
    auto w = shownWindow();
    w->openFile(path.c_str(), false);
    Document* document = w->documents->currentDocument();
    ASSERT_NE(document, nullptr);
    // The one pixel layer is the layer every panel edit below acts on; a click makes it current.
    const LayerRow* row = nullptr;
    for (const LayerRow& r : w->layersWindow->getRows())
        if (r.layer != &document->master) row = &r;
    ASSERT_NE(row, nullptr);
    DocumentLayer* layer = row->layer;
    const QPoint onName(60, row->widget->y() + row->widget->height() / 2);
    QTest::mouseClick(w->layersWindow->getContent(), Qt::LeftButton, {}, onName);
    ASSERT_EQ(document->getCurrentLayer(), layer);
    QTabBar* tabs = w->panelTabs->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(w->panelTabs->indexOf(w->layerEffectsWindow)).center());
    ASSERT_TRUE(w->layerEffectsWindow->isVisible());

    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"rename",
         [&] {
             QTest::mouseDClick(w->layersWindow->getContent(), Qt::LeftButton, {}, onName);
             QLineEdit* edit = w->layersWindow->getRenameEdit();
             ASSERT_TRUE(edit->isVisible());
             edit->selectAll();
             QTest::keyClicks(edit, "Sky");
             QTest::keyClick(edit, Qt::Key_Return);
             EXPECT_STREQ(layer->name.c_str(), "Sky");
         }},
        {"frames per second",
         [&] {
             QTest::mouseClick(w->timeline->settingsButton, Qt::LeftButton);
             QLineEdit* fps = w->timeline->fpsRow->lineEdits[0];
             fps->selectAll();
             QTest::keyClicks(fps, "9");
             QTest::keyClick(fps, Qt::Key_Return);
             QTest::mouseClick(w->timeline->getClickCatcher(), Qt::LeftButton);
             EXPECT_EQ(document->animation.framesPerSecond, 9.0f);
         }},
        {"palette",
         [&] {
             const std::size_t colours = document->palette.size();
             shortcut(*w, Qt::Key_C, Qt::NoModifier);
             EXPECT_EQ(document->palette.size(), colours + 1);
         }},
        // Before the reference cases: a reference layer has no blend mode to choose.
        {"blend mode",
         [&] {
             QComboBox* modes = w->layerEffectsWindow->blendModeDropdown->comboBox;
             const int mode = layer->blendMode;
             // It takes no focus: the list opens, and the next entry is picked in it.
             modes->showPopup();
             QTest::keyClick(modes->view(), Qt::Key_Down);
             QTest::keyClick(modes->view(), Qt::Key_Return);
             EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
             EXPECT_EQ(layer->blendMode, mode + 1);
         }},
        {"reference layer",
         [&] {
             // The button acts on the press; the release keeps the held buttons of later tests
             // right.
             QTest::mouseClick(w->layerEffectsWindow->referenceButton, Qt::LeftButton);
             EXPECT_TRUE(layer->reference);
         }},
        {"reference images shown",
         [&] {
             const bool visible = layer->getVisibilityAt(-1);
             shortcut(*w, Qt::Key_Period, Qt::NoModifier);
             EXPECT_NE(layer->getVisibilityAt(-1), visible);
         }},
    };
    std::size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shortcut(*w, Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(document->hasUnsavedChanges());
        c.edit();
        EXPECT_EQ(document->undoStack.changeCounter, 0) << "no undo step";
        EXPECT_TRUE(document->hasUnsavedChanges());
        answerer->replyIndex(0);
        EXPECT_FALSE(closeAsTheUserDoes(*w));
        ASSERT_EQ(answerer->requests().size(), ++asked);
        EXPECT_TRUE(answerer->requests().back().text.contains("save the changes"));
    }

    // Saved after one step, that step undone, then a different one: as many steps as saved, and
    // still not the saved document.
    addLayer(*w);
    shortcut(*w, Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(document->hasUnsavedChanges());
    shortcut(*w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(document->hasUnsavedChanges());
    addLayer(*w);
    EXPECT_TRUE(document->hasUnsavedChanges());
    answerer->replyIndex(0);
    EXPECT_FALSE(closeAsTheUserDoes(*w));
    EXPECT_EQ(answerer->requests().size(), ++asked);
    answerer->replyIndex(1);
    EXPECT_TRUE(closeAsTheUserDoes(*w));
    EXPECT_EQ(answerer->requests().size(), ++asked);
}

// Save into a folder that takes no writes, then Ctrl+S over an earlier file whose folder stopped
// taking them: one message each, the document still modified and where it was, the earlier file
// whole, no leftovers; Save As elsewhere then works.
TEST_F(UnsavedChangesTest, AFailedSaveLosesNothing) {
    const std::string locked = folder("locked");
    const std::string work = folder("work");
    const std::string later = folder("later");
    auto w = shownWindow();
    w->documents->addDocument(8, 8);
    w->refreshForDocument();
    Document* document = w->documents->currentDocument();
    addLayer(*w);
    std::string before = dumpDocument(*document);

    answerer->replyPath(locked + "/art");
    answerer->replyIndex(0);
    {
        LockedFolder lock(locked);
        shortcut(*w, Qt::Key_S, Qt::ControlModifier);
    }
    EXPECT_EQ(kindsOf(answerer->requests()),
              (std::vector<DialogKind>{DIALOG_SAVE_FILE, DIALOG_MESSAGE_BOX}));
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_EQ(w->currentPath.toStdString(), "");
    EXPECT_EQ(dumpDocument(*document), before);
    EXPECT_EQ(entriesOf(locked), QStringList());
    EXPECT_EQ(tempRootEntries(), QStringList());

    answerer->replyPath(work + "/art");
    shortcut(*w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const std::string saved = work + "/art.snf";
    ASSERT_EQ(w->currentPath.toStdString(), saved);
    ASSERT_FALSE(document->hasUnsavedChanges());
    const std::string savedBytes = readBytesFile(saved);
    ASSERT_FALSE(savedBytes.empty());

    addLayer(*w);
    before = dumpDocument(*document);
    const std::size_t asked = answerer->requests().size();
    answerer->replyIndex(0);
    {
        LockedFolder lock(work);
        shortcut(*w, Qt::Key_S, Qt::ControlModifier);
    }
    ASSERT_EQ(answerer->requests().size(), asked + 1);
    EXPECT_EQ(answerer->requests().back().kind, DIALOG_MESSAGE_BOX);
    EXPECT_TRUE(answerer->requests().back().text.contains("art.snf"));
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_EQ(w->currentPath.toStdString(), saved);
    EXPECT_EQ(dumpDocument(*document), before);
    EXPECT_EQ(readBytesFile(saved), savedBytes);
    EXPECT_EQ(entriesOf(work), QStringList{"art.snf"});
    EXPECT_EQ(tempRootEntries(), QStringList());

    answerer->replyPath(later + "/kept");
    shortcut(*w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->currentPath.toStdString(), later + "/kept.snf");
    EXPECT_FALSE(document->hasUnsavedChanges());
    EXPECT_EQ(layersInFile(later + "/kept.snf"), 2);
    EXPECT_EQ(readBytesFile(saved), savedBytes);
    EXPECT_EQ(tempRootEntries(), QStringList());
}

// A project that cannot be read, opened over modified work after Don't Save, leaves that work
// as it was: the question came first, the read failed after it.
TEST_F(UnsavedChangesTest, ADamagedProjectLeavesTheOpenDocumentAsItWas) {
    const std::string projects = folder("projects");
    const std::string earlier = projects + "/earlier.snf";
    writeProjectFile(earlier, 8, 8, 1);
    const std::string good = readBytesFile(earlier);
    const std::string half = projects + "/half.snf";
    const std::string text = projects + "/text.snf";
    ASSERT_TRUE(writeBytesFile(half, good.substr(0, good.size() / 2)));
    ASSERT_TRUE(writeBytesFile(text, "not a project"));

    auto w = shownWindow();
    w->openFile(earlier.c_str(), false);
    Document* document = w->documents->currentDocument();
    ASSERT_NE(document, nullptr);
    addLayer(*w);
    const std::string before = dumpDocument(*document);
    for (const std::string& damaged : {half, text}) {
        SCOPED_TRACE(damaged);
        startNewAnswerer();
        answerer->replyIndex(1);
        answerer->replyPath(damaged);
        answerer->replyIndex(0);
        shortcut(*w, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(
            kindsOf(answerer->requests()),
            (std::vector<DialogKind>{DIALOG_MESSAGE_BOX, DIALOG_OPEN_FILE, DIALOG_MESSAGE_BOX}));
        ASSERT_EQ(w->documents->documents.count, 1);
        ASSERT_EQ(w->documents->currentDocument(), document);
        EXPECT_EQ(dumpDocument(*document), before);
        EXPECT_TRUE(document->hasUnsavedChanges());
        EXPECT_EQ(w->currentPath.toStdString(), earlier);
        EXPECT_EQ(w->layersWindow->document, document);
        EXPECT_EQ(tempRootEntries(), QStringList());
    }
    EXPECT_EQ(readBytesFile(earlier), good);
}

// A project read only in part must not replace its file unasked: Ctrl+S and the question's Save
// both ask for a name, and once saved under one, Ctrl+S keeps to it.
TEST_F(UnsavedChangesTest, AProjectReadInPartIsSavedOnlyUnderANewName) {
    const std::string projects = folder("projects");
    const std::string partial = projects + "/partial.snf";
    writeProjectFile(partial, 8, 8, 1);
    patchProject(partial, [](std::string& xml) {
        const std::size_t at = xml.rfind("type=\"bitmap\"");
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, 13, "type=\"comet\"");
    });
    const std::string original = readBytesFile(partial);

    auto w = shownWindow();
    answerer->replyIndex(0);
    dropFile(*w, partial);
    Document* document = w->documents->currentDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->loadIncomplete);
    ASSERT_EQ(answerer->requests().size(), 1u);
    EXPECT_TRUE(answerer->requests()[0].text.contains("in part"));
    EXPECT_EQ(w->currentPath.toStdString(), partial);

    answerer->replyPath("");
    shortcut(*w, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(answerer->requests().size(), 2u);
    EXPECT_EQ(answerer->requests()[1].kind, DIALOG_SAVE_FILE);
    EXPECT_EQ(readBytesFile(partial), original);

    // New Project over an edit: the question's Save asks for the name too, then the size dialog
    // is cancelled and the rescued document stays.
    addLayer(*w);
    answerer->replyIndex(2);
    answerer->replyPath(projects + "/rescued");
    answerer->replyIndex(0);
    trigger(*w, "New Project\u2026");
    EXPECT_EQ(kindsOf(answerer->requests()),
              (std::vector<DialogKind>{DIALOG_MESSAGE_BOX, DIALOG_SAVE_FILE, DIALOG_MESSAGE_BOX,
                                       DIALOG_SAVE_FILE, DIALOG_CUSTOM}));
    const std::string rescued = projects + "/rescued.snf";
    ASSERT_EQ(w->documents->currentDocument(), document);
    EXPECT_FALSE(document->loadIncomplete);
    EXPECT_EQ(w->currentPath.toStdString(), rescued);
    EXPECT_EQ(readBytesFile(partial), original);

    addLayer(*w);
    shortcut(*w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(answerer->requests().size(), 5u);
    EXPECT_FALSE(document->hasUnsavedChanges());
    EXPECT_EQ(readBytesFile(partial), original);
    EXPECT_EQ(entriesOf(projects), (QStringList{"partial.snf", "rescued.snf"}));
}

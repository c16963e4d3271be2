// Menu commands of the shown main window that only their models were tested by: Paste Layer
// Effects, the five bakes, the imports of the File menu into the current document, and the
// program New Window starts.
#include "interface/app/qtmainappwindow.h"

#include "core/document.h"
#include "datahome.h"
#include "interface/app/preferences.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "std_core/data/files.h"
#include "std_core/graphics/gifwriter.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/tempfolder.h"
#include "support/testeffect.h"
#include "support/timelimit.h"
#include "support/typing.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Fixture that drives a real, shown main window through its menu actions and reads results from
// the document model. The member order matters: home is built first, so it is in place before
// SetUp writes preferences, and w is declared last, so it would also be destroyed before the
// answerer.
class WindowCommandsTest : public ::testing::Test {
protected:
    DataHome home;
    ScriptedDialogAnswerer answerer;
    std::unique_ptr<qtMainAppWindow> w;

    void SetUp() override {
        // The what's-new box would otherwise come after the first show.
        {
            Preferences seed((appDataLocation().toStdString() + "/Preferences.xml").c_str());
            seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
        }
        w = std::make_unique<qtMainAppWindow>();
        w->show();
        // A failed assertion here skips the test body, but gtest still runs TearDown; w is already
        // set by then.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QApplication::setActiveWindow(w.get());
    }
    void TearDown() override {
        // A window with unsaved work would ask on close.
        if (Document* d = w->documents->currentDocument()) d->markSaved();
        // Destroys the window while the answerer and the data home still exist.
        w.reset();
    }

    // Makes document the window's only one, as an opened file does.
    Document* adopt(std::unique_ptr<Document> document) {
        // After this, a pointer from an earlier adopt no longer belongs to the window's list, so
        // tests that loop take the returned one afresh.
        w->documents->clear();
        // release() gives up the unique_ptr's ownership; the list holds the raw pointer from here
        // on.
        w->documents->documents.append(document.release());
        // The index is written straight into the model, so the refresh on the next line is what
        // makes the window follow.
        w->documents->currentIndex = w->documents->documents.count - 1;
        w->refreshForDocument();
        return w->documents->currentDocument();
    }
    // Runs a menu item; the canvas display's rebuilds it caused.
    int trigger(const char* item) {
        QAction* action = w->menus.actionsByName.at(item);
        // EXPECT and not ASSERT, because gtest's fatal assertions need a void function. Qt ignores
        // trigger() on a disabled action, so the callers' own checks would fail as well.
        EXPECT_TRUE(action->isEnabled()) << item;
        // Counting from here leaves out rebuilds caused by adopt or select; those that happen
        // after trigger() returns are not counted either.
        const int before = w->canvasWindow->getRebuildCount();
        action->trigger();
        return w->canvasWindow->getRebuildCount() - before;
    }
    void select(Document& document, DocumentLayer* layer) {
        document.setCurrentLayer(layer);
        w->refreshDocumentPanels();
    }
};

// Every frame of the document rendered at its pixel size, as the preview and exports show it.
std::vector<IntImage> renders(Document& document) {
    std::vector<IntImage> out;
    for (int f = 0; f < document.animation.frameCount; ++f) {
        IntImage image(document.pixelWidth, document.pixelHeight, IntImage::INT_IMG_RGBA,
                       IntImage::INT_IMG_8);
        // The cast keeps the division fractional: at 10 frames per second frame 1 is at 0.1 s, not
        // 0.
        const float seconds = float(f) / document.animation.framesPerSecond;
        document.renderImage(image, true, RenderTime{f, seconds}, nullptr);
        out.push_back(std::move(image));
    }
    return out;
}

bool samePixels(const IntImage& a, const IntImage& b) {
    // Sizes are compared first because std::equal reads as many bytes from b as a has.
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           a.getByteCount() == b.getByteCount() &&
           std::equal(a.getData8(), a.getData8() + a.getByteCount(), b.getData8());
}

// The effect lines of a layer's canonical text: each effect with its keyframes' values.
std::string effectsText(const DocumentLayer& layer) {
    // The dump works on whole documents, so a clone of the layer goes into a scratch one and the
    // original stays where it is. max(1, …) gives a layer without frames a document of one frame.
    auto holder = testdoc::makeDocument(8, 8, std::max(1, layer.frames.count));
    holder->addLayerAtPath(layer.cloneTree().release(), "");
    std::istringstream lines(dumpDocument(*holder));
    std::string out;
    // Dropping the other lines, such as those with names and pixels, lets two different layers
    // compare equal when their effects match.
    for (std::string line; std::getline(lines, line);)
        if (line.find("effect ") != std::string::npos ||
            line.find("keyframe ") != std::string::npos)
            out += line + "\n";
    return out;
}

// Tests compare this before and after a command: a difference of 1 means one Undo takes the whole
// command back.
int undoSteps(const Document& document) {
    return document.undoStack.undoList.count;
}

} // namespace

TEST_F(WindowCommandsTest, PastedLayerEffectsAreTheCopiedOnesInOneStep) {
    registerTestEffect();
    Document* d = adopt(testdoc::makeDocument(8, 8, 3));
    DocumentLayer* target = testdoc::addBitmapLayer(*d, testdoc::markedImage(8, 8, 2), "Target");
    // One effect here against two on Source, so the count after a paste tells the modes apart: 1 +
    // 2 = 3 when appending, 2 when replacing.
    target->insertEffect(makeTestEffect({0}), -1);
    DocumentLayer* source = testdoc::addBitmapLayer(*d, testdoc::markedImage(8, 8, 1), "Source");
    source->insertEffect(makeTestEffect({0, 2}), -1);
    source->insertEffect(makeTestEffect({0, 1}), -1);
    w->refreshForDocument();
    select(*d, source);
    trigger("Copy");
    const std::string copied = effectsText(*source);
    const std::string own = effectsText(*target);
    // If both texts were equal, the replace round could pass without anything having been pasted.
    ASSERT_NE(copied, own);

    // Both rounds start from the same state, as each ends with an Undo; otherwise the replace
    // round would begin with three effects.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "append");
        select(*d, target);
        const std::string before = dumpDocument(*d);
        const int steps = undoSteps(*d);
        EXPECT_EQ(trigger(replace ? "Paste Layer Effects (Replace)" : "Paste Layer Effects"), 1);
        DocumentLayer* pasted = d->getCurrentLayer();
        ASSERT_EQ(pasted, target);
        ASSERT_EQ(target->effects.count, replace ? 2 : 3);
        if (replace) {
            EXPECT_EQ(effectsText(*target), copied);
        } else {
            // The target's own effect first, the copies after it, their values equal.
            auto alone = testdoc::makeDocument(8, 8, 3);
            DocumentLayer* check =
                testdoc::addBitmapLayer(*alone, testdoc::markedImage(8, 8, 2), "Target");
            // Index 0 is the target's own effect. Copies of 1 and 2 go onto a bare layer so that
            // effectsText sees just the pasted pair.
            for (int e = 1; e < 3; ++e) check->insertEffect(target->effects[e]->duplicate(), -1);
            EXPECT_EQ(effectsText(*check), copied);
        }
        EXPECT_EQ(undoSteps(*d), steps + 1);
        EXPECT_TRUE(d->hasUnsavedChanges());
        trigger("Undo");
        EXPECT_EQ(dumpDocument(*d), before);
        EXPECT_EQ(effectsText(*d->getCurrentLayer()), own);
        trigger("Redo");
        // Read again after Undo and Redo, so the test does not rely on the layer object surviving
        // them.
        target = d->getCurrentLayer();
        EXPECT_EQ(target->effects.count, replace ? 2 : 3);
        trigger("Undo");
        target = d->getCurrentLayer();
    }
}

TEST_F(WindowCommandsTest, EachBakeKeepsTheRenderItReplacesAsOneStep) {
    registerTestEffect();
    struct Case {
        const char* item;
        bool project;
    };
    // The flag picks the check made after the bake: canvas size for the project, current layer for
    // the others.
    const Case cases[] = {
        {"Bake Layer Resolution", false},
        {"Bake Layer Resolution and Effects", false},
        {"Bake Layer Transform", false},
        {"Bake Project Resolution", true},
        {"Bake Project Resolution and Effects", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // 16 × 16 at a pixel size of 8 × 8, two frames: the effect brightens frame 1 more.
        auto made = testdoc::makeDocument(16, 16, 2);
        // With 16 canvas units over 8 pixels, two units share a pixel, which gives the resolution
        // bakes something to reduce.
        made->pixelWidth = 8;
        made->pixelHeight = 8;
        Document* d = adopt(std::move(made));
        testdoc::addBitmapLayer(*d, testdoc::markedImage(16, 16, 3, 0, 0, 16, 16), "Under");
        DocumentLayer* layer =
            testdoc::addBitmapLayer(*d, testdoc::markedImage(16, 16, 5, 2, 4, 6, 6), "Over");
        layer->insertEffect(makeTestEffect({0, 1}), -1);
        layer->setTransformKey(LayerTransform{2, 2, 0, 0, 1, 1, 1}, 0);
        w->refreshForDocument();
        select(*d, layer);
        const std::vector<IntImage> before = renders(*d);
        // Without this difference, a bake that used frame 0 for both frames would go unnoticed.
        ASSERT_FALSE(samePixels(before[0], before[1]))
            << "the effect's keyframes tell frames apart";
        const std::string dump = dumpDocument(*d);
        const int steps = undoSteps(*d);

        EXPECT_EQ(trigger(c.item), 1);
        const std::vector<IntImage> after = renders(*d);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t f = 0; f < before.size(); ++f)
            EXPECT_TRUE(samePixels(after[f], before[f])) << "frame " << f;
        // Rules out a command that does nothing, which would pass the pixel comparison above.
        EXPECT_NE(dumpDocument(*d), dump);
        EXPECT_EQ(undoSteps(*d), steps + 1);
        if (c.project) {
            // The canvas shrinks from 16 to the pixel width of 8.
            EXPECT_EQ(d->canvasWidth, 8);
        } else {
            EXPECT_STRNE(d->getCurrentLayer()->name.c_str(), "Under");
        }
        trigger("Undo");
        EXPECT_EQ(dumpDocument(*d), dump);
        // Undo takes the entry off the undo list again, so the count returns to its starting
        // value.
        EXPECT_EQ(undoSteps(*d), steps);
    }
}

TEST_F(WindowCommandsTest, FileMenuImportsJoinTheCurrentDocumentAsOneStep) {
    TempFolder files;
    const IntImage still = testdoc::markedImage(4, 4, 7, 1, 1, 2, 2);
    ASSERT_TRUE(saveImageFile(files.file("still.png"), &still, 100.0f, nullptr));
    {
        // The block ends the writer's life before the file is imported.
        GifWriter gif;
        ASSERT_TRUE(gifWriteHeader(gif, files.file("three.gif"), 4, 3, 10));
        for (int f = 0; f < 3; ++f) {
            const IntImage frame = testdoc::markedImage(4, 3, 10 + f, f, 0, 1, 1);
            ASSERT_TRUE(gif.writeFrame(frame.getData8(), 4, 3, 10));
        }
        ASSERT_TRUE(gifWriteTrailer(gif));
    }
    ASSERT_TRUE(writeBytesFile(files.file("two.svg"),
                               "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                               "<rect x='0' y='0' width='4' height='4' fill='#ff0000'/>"
                               "<rect x='4' y='4' width='4' height='4' fill='#0000ff'/></svg>"));
    // Two 4 × 4 cells side by side.
    const IntImage sheet = testdoc::markedImage(8, 4, 9, 0, 0, 5, 4);
    ASSERT_TRUE(saveImageFile(files.file("sheet.png"), &sheet, 100.0f, nullptr));

    struct Case {
        const char* item;
        const char* file;
        int frames; // of the document afterwards
        int layerFrames;
    };
    // The document starts with 2 frames. The still and the SVG fill those 2, the GIF's 3 frames
    // lengthen the document to 3, and the sheet's two cells become 2 frames.
    const Case cases[] = {
        {"Import Image/SVG\u2026", "still.png", 2, 2},
        {"Import Image/SVG\u2026", "three.gif", 3, 3},
        {"Import Image/SVG\u2026", "two.svg", 2, 2},
        {"Import Sprite Sheet\u2026", "sheet.png", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Document* d = adopt(testdoc::makeDocument(8, 8, 2));
        testdoc::addBitmapLayer(*d, testdoc::markedImage(8, 8, 1), "Base");
        w->refreshForDocument();
        // Marked after the Base layer is added, so the later check for unsaved changes sees the
        // import alone.
        d->markSaved();
        const std::string before = dumpDocument(*d);
        const int steps = undoSteps(*d);
        const int layers = d->master.children.count;

        // Replies are queued before the trigger because the dialogs open during it. The path comes
        // first, then the sheet's cell counts.
        answerer.replyPath(files.file(c.file));
        if (std::string(c.file) == "sheet.png")
            answerer.replyBy([](const DialogRequest& request) {
                // The fields are told apart by position. 2 columns by 1 row cuts the 8 × 4 sheet
                // into 4 × 4 cells.
                const QList<QLineEdit*> edits = request.content->findChildren<QLineEdit*>();
                EXPECT_GE(edits.size(), 2);
                if (edits.size() >= 2) {
                    typeInto(edits[0], "2"); // columns
                    typeInto(edits[1], "1"); // rows
                }
                return DialogReply{1, {}};
            });
        // The answerer's list grows over all cases, so the number asked is taken as a difference:
        // 2 for the sheet, 1 otherwise.
        const std::size_t asked = answerer.requests().size();
        EXPECT_EQ(trigger(c.item), 1);
        EXPECT_EQ(answerer.requests().size(), asked + (c.file == std::string("sheet.png") ? 2 : 1));
        ASSERT_EQ(w->documents->currentDocument(), d) << "imported into the current document";
        ASSERT_EQ(d->master.children.count, layers + 1);
        // The import lands at index 0, ahead of Base.
        DocumentLayer* added = d->master.children[0];
        EXPECT_STREQ(added->name.c_str(), c.file);
        EXPECT_EQ(d->animation.frameCount, c.frames);
        EXPECT_EQ(added->frames.count, c.layerFrames);
        EXPECT_EQ(undoSteps(*d), steps + 1);
        EXPECT_TRUE(d->hasUnsavedChanges());

        trigger("Undo");
        EXPECT_EQ(dumpDocument(*d), before);
        // Undo must return to the saved state itself, not merely to equal content.
        EXPECT_FALSE(d->hasUnsavedChanges());
        trigger("Redo");
        ASSERT_EQ(d->master.children.count, layers + 1);
        EXPECT_STREQ(d->master.children[0]->name.c_str(), c.file);
        EXPECT_EQ(d->animation.frameCount, c.frames);
    }
}

// The stand-in program reports how it was started into a FIFO and ends; the test reads until
// the writer closes, so nothing it started outlives it.
TEST_F(WindowCommandsTest, NewWindowStartsTheProgramDetachedWithoutArguments) {
    TempFolder folder;
    const std::string fifo = folder.file("report");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.file("bin").c_str(), 0700), 0);
    // The program sits in its own subfolder, so the folder it reports can be told from the one
    // holding the FIFO.
    const std::string program = folder.file("bin/strenna");
    // $$ stays the script's own process id inside $(…), so readlink sees the script's outputs and
    // not the substitution's pipe. Both are stored before printf is redirected to the FIFO.
    ASSERT_TRUE(writeBytesFile(program, "#!/bin/sh\n"
                                        "out=$(readlink /proc/$$/fd/1)\n"
                                        "err=$(readlink /proc/$$/fd/2)\n"
                                        "printf 'arguments %s\\nfolder %s\\noutput %s\\n"
                                        "errors %s\\n' $# \"$(pwd -P)\" \"$out\" \"$err\" > '" +
                                            fifo + "'\n"));
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    // A blocking open would wait here for a writer that has not been started yet. With the reader
    // already open, the script's own open for writing does not have to wait.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    w->newWindowProgram = QString::fromStdString(program);
    trigger("New Window");

    // Data, then the hang-up when the writer closes: only then is a read of 0 the end.
    std::string report;
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::seconds(int(10 * testlimits::kSanitizerSlowdown));
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < limit) {
        pollfd wait{reader, POLLIN, 0};
        // A timeout or an interrupted wait goes back to the deadline check, so the loop overruns
        // the limit by about a second at most.
        if (poll(&wait, 1, 1000) <= 0) continue;
        char buffer[256];
        const ssize_t got = read(reader, buffer, sizeof buffer);
        if (got > 0) report.append(buffer, std::size_t(got));
        // EAGAIN means no data yet and keeps the loop going; other errors end it, and the report
        // is then judged as it stands.
        if (got == 0 || (got < 0 && errno != EAGAIN)) ended = true;
    }
    // Closed before the assertion, which would leave the test with the descriptor open.
    close(reader);
    ASSERT_TRUE(ended) << "the program did not report and end: " << report;
    char real[4096];
    // pwd -P prints a path without symbolic links, so the expected folder is resolved the same
    // way; a linked temporary folder would otherwise differ.
    ASSERT_NE(realpath(folder.file("bin").c_str(), real), nullptr);
    EXPECT_EQ(report, "arguments 0\nfolder " + std::string(real) +
                          "\noutput /dev/null\nerrors /dev/null\n");

    // A program that cannot start asks nothing.
    w->newWindowProgram = QString::fromStdString(folder.file("bin/missing"));
    trigger("New Window");
    // The list covers the whole test, so this also shows that the successful start opened no
    // dialog.
    EXPECT_TRUE(answerer.requests().empty());
}

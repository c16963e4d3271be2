// The layers window on the offscreen platform: a drag from press to release with its signals
// and its one undo step, visibility at the key in force, collapse, press and rename, the bar's
// edits and a long name's row.
#include "interface/panels/qtlayerswindow.h"

#include "core/document.h"
#include "interface/widgets/qtimagebutton.h"
#include "interface/panels/layertreefixture.h"
#include "support/documentdump.h"
#include "support/signallog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// root; A{A1, A2}; B; C (collapsed){C1}, six frames, B current, on a 220 x 400 panel.
class LayersWindowTest : public ::testing::Test {
protected:
    // Declared before the panel, so it is destroyed after it; the panel and its rows hold plain
    // pointers into the document.
    std::unique_ptr<Document> doc = testdoc::makeDocument(8, 4, 6);
    std::map<std::string, DocumentLayer*> layer;
    qtLayersWindow panel{nullptr};
    SignalLog log;

    // rebuildRows makes the rows and widgetsMayNeedResize lays them out, so both must run before a
    // test reads a position. The log is attached last and starts empty.
    void SetUp() override {
        layer = layertree::build(*doc);
        doc->setCurrentLayer(layer["B"]);
        doc->markSaved();
        panel.resize(220, 400);
        panel.show();
        panel.document = doc.get();
        panel.rebuildRows();
        panel.widgetsMayNeedResize();
        log.watch(&panel, "panel");
    }
    void TearDown() override {
        // The old rows are deleted later; let that happen inside the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The reference points into the panel's own row list, so it must not be kept across a rebuild.
    // An unknown name adds a null entry to the map and matches no row; the failure is then
    // reported and the first row returned, so the test can go on.
    const LayerRow& row(const char* name) {
        for (const LayerRow& r : panel.getRows())
            if (r.layer == layer[name]) return r;
        ADD_FAILURE() << "no row for " << name;
        return panel.getRows().front();
    }
    // A point of the layer's row in panel coordinates, dy below the row's top.
    QPoint at(const char* name, int x, int dy = 13) {
        // Rows are 26 high and start at 5, so the default dy of 13 is a row's middle. B is the
        // fifth row: its top is at 5 + 4 * 26 = 109 and its middle at 122 in the content.
        return panel.getContent()->mapTo(&panel, QPoint(x, row(name).widget->y() + dy));
    }
    // Events go to the panel itself, whichever child lies under the point, so the panel has to
    // work out the row from the position.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
        QMouseEvent event(type, pos, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &event);
    }
    void press(QPoint pos) { mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton); }
    void moveHeld(QPoint pos) { mouse(QEvent::MouseMove, pos, Qt::LeftButton); }
    void release(QPoint pos) { mouse(QEvent::MouseButtonRelease, pos, Qt::NoButton); }
    // Outside a drag the indicator may not exist at all, and during one it may be hidden; both
    // count as not shown.
    bool indicatorShown() const {
        return panel.getDropIndicator() && !panel.getDropIndicator()->isHidden();
    }
    int undoSteps() const { return doc->undoStack.undoList.count; }
};

TEST_F(LayersWindowTest, DraggingBOntoTheFarRightOfCollapsedCMakesItCsFirstChild) {
    const std::string before = dumpDocument(*doc);
    // B is already the current layer, so the press asks for its preview but reports no change of
    // layer.
    press(at("B", 60));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"panel.currentLayerPreviewDrawRequest()"}));
    moveHeld(at("B", 60, 13 + 4)); // below the threshold
    EXPECT_FALSE(indicatorShown());
    // Far right of C, half a row below its top so that the target row is C itself.
    moveHeld(at("C", 200, 13 + 5));
    EXPECT_TRUE(indicatorShown());
    // The line starts one level in: into C.
    EXPECT_EQ(panel.getDropIndicator()->x(), row("C").nameLabel->x() + 13);
    log.clear();
    release(at("C", 200, 13 + 5));
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"panel.layerChanged()", "panel.changedDrawing()"}));
    // C had C1 alone, so it now has two children with B in front. C is also expanded, since the
    // moved layer would otherwise vanish from view.
    ASSERT_EQ(layer["C"]->children.count, 2);
    EXPECT_EQ(layer["C"]->children[0], layer["B"]);
    EXPECT_FALSE(layer["C"]->collapsed);
    EXPECT_EQ(panel.getDropIndicator(), nullptr);
    EXPECT_EQ(undoSteps(), 1);
    // The rows follow the tree: B now sits under C, one level in.
    EXPECT_EQ(row("B").path.count, 2);

    doc->undo();
    EXPECT_EQ(doc->master.children[1], layer["B"]);
    // Expanding is a view state that undo leaves alone.
    EXPECT_FALSE(layer["C"]->collapsed);
    // The drop expanded C and the undo did not collapse it again, so the flag is put back by hand
    // before the dumps are compared.
    layer["C"]->collapsed = true;
    EXPECT_EQ(dumpDocument(*doc), before);
}

TEST_F(LayersWindowTest, AReleaseOnTheDraggedLayersOwnPlaceMovesNothingAndRecordsNoStep) {
    const std::string before = dumpDocument(*doc);
    press(at("B", 60));
    // Left of A2's name, low in its row: (root, after A), which is where B already is.
    moveHeld(at("A2", 20, 13 + 7));
    EXPECT_TRUE(indicatorShown());
    log.clear();
    release(at("A2", 20, 13 + 7));
    // The release still asks for a redraw, which clears the drag's display, but there is no
    // layerChanged because the tree is as it was.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"panel.changedDrawing()"}));
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(dumpDocument(*doc), before);
}

TEST_F(LayersWindowTest, AReleaseWhereNoLineShowsMovesNothing) {
    press(at("B", 60));
    moveHeld(at("C", 200, 13 + 5));
    EXPECT_TRUE(indicatorShown());
    // The visible rows end at 5 + 6 * 26 = 161, so y 380 is far below them. The earlier target
    // over C must be forgotten, not used by the release.
    moveHeld(QPoint(60, 380)); // over the empty space below the rows
    EXPECT_FALSE(indicatorShown());
    release(QPoint(60, 380));
    EXPECT_EQ(layer["C"]->children.count, 1);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(LayersWindowTest, AnUndoDuringTheDragLeavesTheReleaseHarmless) {
    // The layer is added through the document, which records an undo step, so the undo below takes
    // this very layer away.
    ASSERT_TRUE(doc->addBitmapLayer(false));
    DocumentLayer* added = doc->getCurrentLayer();
    panel.rebuildRows();
    panel.widgetsMayNeedResize();
    layer["added"] = added;
    press(at("added", 60));
    ASSERT_EQ(doc->getCurrentLayer(), added);
    moveHeld(at("C", 200, 13 + 5));
    ASSERT_TRUE(indicatorShown());
    doc->undo(); // frees the dragged layer while the move is pending
    // The rows still name the freed layer, so they are rebuilt before the release. The pending
    // move must notice that its layer is gone: one redraw is signalled and C keeps its single
    // child.
    panel.rebuildRows();
    panel.widgetsMayNeedResize();
    log.clear();
    release(at("C", 200, 13 + 5));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"panel.changedDrawing()"}));
    EXPECT_EQ(layer["C"]->children.count, 1);
}

TEST_F(LayersWindowTest, VisibilityFlipsOnlyTheKeyInForceAsOneUndoStep) {
    DocumentLayer* a1 = layer["A1"];
    // The key at frame 3 is the latest one at or before frame 5, so it is the one in force there.
    // The click must change it, leave the key at frame 0 alone and put no new key at the current
    // frame.
    a1->setKey(KEY_VISIBILITY, true, 3, true);
    doc->setCurrentFrame(5);
    panel.rebuildRows();
    panel.widgetsMayNeedResize();
    ASSERT_EQ(row("A1").visibilityButton->checked, 1);
    QTest::mouseClick(row("A1").visibilityButton, Qt::LeftButton);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"panel.changedDrawing()"}));
    EXPECT_TRUE(a1->frames[0].visible);
    EXPECT_FALSE(a1->frames[3].visible);
    for (int f : {1, 2, 4, 5}) EXPECT_FALSE(a1->frames[f].keyVisibility) << f;
    EXPECT_EQ(undoSteps(), 1);
    // Undo gives the key its old value back; the key itself existed before the click and has to
    // stay.
    doc->undo();
    EXPECT_TRUE(a1->frames[3].visible);
    EXPECT_TRUE(a1->frames[3].keyVisibility);
}

TEST_F(LayersWindowTest, CollapsingHidesTheRowsBelowUntilTheNextRowAtTheSameDepth) {
    ASSERT_FALSE(row("A").collapseButton->isHidden());
    EXPECT_TRUE(row("B").collapseButton->isHidden());
    EXPECT_TRUE(panel.getRows()[0].collapseButton->isHidden()); // the root
    // Six of the seven rows show, because C is collapsed and hides C1: 5 above, 6 * 26 for the
    // rows and 6 below make 167.
    EXPECT_EQ(panel.getContent()->height(), 5 + 26 * 6 + 6);
    QTest::mouseClick(row("A").collapseButton, Qt::LeftButton);
    EXPECT_TRUE(layer["A"]->collapsed);
    for (const char* hidden : {"A1", "A2", "C1"}) EXPECT_TRUE(row(hidden).widget->isHidden());
    for (const char* shown : {"root", "A", "B", "C"}) EXPECT_FALSE(row(shown).widget->isHidden());
    // With A1 and A2 hidden, B moves up to third place, at 5 + 2 * 26 = 57. Four rows remain, so
    // the content shrinks to 115.
    EXPECT_EQ(row("B").widget->y(), 5 + 26 * 2);
    EXPECT_EQ(panel.getContent()->height(), 5 + 26 * 4 + 6);
    // Collapsing is a matter of view: it takes no undo step, does not mark the document and emits
    // nothing.
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(doc->hasUnsavedChanges());
    EXPECT_TRUE(log.entries().empty());
    QTest::mouseClick(row("A").collapseButton, Qt::LeftButton);
    EXPECT_FALSE(layer["A"]->collapsed);
    EXPECT_FALSE(row("A2").widget->isHidden());
}

TEST_F(LayersWindowTest, PressesSelectAndAskForThePreviewOffTheRootRow) {
    struct Case {
        const char* current;
        const char* pressed;
        // Holds the signals of the press alone. layerChanged comes when the pressed row is not the
        // current one, the preview request when it is not the root, so pressing A1 while B is
        // current gives both.
        std::vector<std::string> emitted;
    };
    const Case cases[] = {
        {"B", "B", {"panel.currentLayerPreviewDrawRequest()"}},
        {"B", "root", {"panel.layerChanged()"}},
        {"root", "root", {}},
        {"B", "A1", {"panel.layerChanged()", "panel.currentLayerPreviewDrawRequest()"}},
    };
    for (const Case& c : cases) {
        doc->setCurrentLayer(layer[c.current]);
        // The current layer was changed behind the panel's back, so the row styles are brought in
        // line before the press.
        panel.updateRowStyles();
        log.clear();
        press(at(c.pressed, 60));
        release(at(c.pressed, 60));
        // The release always asks for a redraw; the press's own signals come before it.
        std::vector<std::string> expected = c.emitted;
        expected.push_back("panel.changedDrawing()");
        EXPECT_EQ(log.take(), expected) << c.current << " then " << c.pressed;
        EXPECT_EQ(doc->getCurrentLayer(), layer[c.pressed]);
    }
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(LayersWindowTest, RenameKeepsTheLayerItOpenedOnAndMarksTheDocumentModified) {
    struct Case {
        const char* what;
        const char* row;
        // Left null for the root row, where no editor opens and the function is not called.
        std::function<void(QLineEdit*)> then;
        bool opens;
        const char* name; // A1's name afterwards
    };
    auto typeAndReturn = [](const char* text) {
        // Returns the function that does the typing. The text pointer is captured as it is, which
        // holds because the callers pass string literals.
        return [text](QLineEdit* edit) {
            edit->setText(QString::fromUtf8(text));
            QTest::keyClick(edit, Qt::Key_Return);
        };
    };
    const Case cases[] = {
        {"the root row", "root", nullptr, false, "A1"},
        {"Escape", "A1", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Escape); }, true, "A1"},
        {"Return on an empty field", "A1", typeAndReturn(""), true, "A1"},
        {"a rebuild while open", "A1",
         [this, typeAndReturn](QLineEdit* e) {
             // The rebuild must close the editor and cut its tie to the layer. The text typed into
             // it afterwards, Return included, must not reach A1.
             panel.rebuildRows();
             panel.widgetsMayNeedResize();
             EXPECT_TRUE(e->isHidden());
             typeAndReturn("Lost")(e);
         },
         true, "A1"},
        {"Return", "A1", typeAndReturn("Renamed \xc3\xa9"), true, "Renamed \xc3\xa9"},
    };
    for (const Case& c : cases) {
        // The cases share one document. The successful rename stands last, because the others
        // expect A1 to have its first name still.
        doc->markSaved();
        const QPoint where = at(c.row, 60);
        QTest::mouseDClick(panel.getContent(), Qt::LeftButton, {},
                           panel.getContent()->mapFrom(&panel, where));
        QLineEdit* edit = panel.getRenameEdit();
        ASSERT_EQ(!edit->isHidden(), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(layer[c.row]->name.c_str())) << c.what;
            // The field starts 4 left of the name and 2 below the row's top and stops 5 before the
            // visibility button. For A1, whose name is at x 36, it starts at x 32.
            EXPECT_EQ(edit->geometry(),
                      QRect(row(c.row).nameLabel->x() - 4, row(c.row).widget->y() + 2,
                            row(c.row).visibilityButton->x() - 5 - (row(c.row).nameLabel->x() - 4),
                            21))
                << c.what;
            c.then(edit);
        }
        EXPECT_TRUE(edit->isHidden()) << c.what;
        EXPECT_STREQ(layer["A1"]->name.c_str(), c.name) << c.what;
        EXPECT_EQ(row("A1").nameLabel->text(), QString::fromUtf8(c.name)) << c.what;
        // Only the changed name marks the document as modified, and even then no undo step is
        // taken, so undo does not bring the old name back.
        EXPECT_EQ(doc->hasUnsavedChanges(), std::string(c.name) != "A1") << c.what;
        EXPECT_EQ(undoSteps(), 0) << c.what;
    }
}

TEST_F(LayersWindowTest, NamesShowAsPlainText) {
    layer["A1"]->name.assign("<b>x</b><img src=\"/etc/passwd\">");
    panel.updateRowTexts();
    const QLabel* label = row("A1").nameLabel;
    // A QLabel left on its default format would detect the tags and render them. With plain text
    // the name appears letter for letter.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>x</b><img src=\"/etc/passwd\">");
    EXPECT_EQ(row("A1").infoLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(row("A1").infoLabel->text(), "8x4");
}

TEST_F(LayersWindowTest, BarButtonsEditTheTreeThenRebuildAndSignal) {
    struct Case {
        const char* what;
        qtImageButton* button;
        // The tree starts with seven rows, counting C1, which is hidden but still has a row.
        // Deleting B leaves six; duplicating it or adding a layer gives eight.
        int rowsAfter;
    };
    const Case cases[] = {
        {"duplicate", panel.getDuplicateButton(), 8},
        {"delete", panel.getDeleteButton(), 6},
        {"add full resolution", panel.getAddHiButton(), 8},
        {"add pixelated", panel.getAddLowButton(), 8},
        {"add vector", panel.getAddVecButton(), 8},
    };
    for (const Case& c : cases) {
        doc->setCurrentLayer(layer["B"]);
        // The previous pass ended with an undo, which the panel is not told about, so its rows are
        // made to match the document again.
        panel.rebuildRows();
        panel.widgetsMayNeedResize();
        log.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(log.take(),
                  (std::vector<std::string>{"panel.layerChanged()", "panel.changedDrawing()"}))
            << c.what;
        EXPECT_EQ(int(panel.getRows().size()), c.rowsAfter) << c.what;
        // The reused rows name the tree's layers exactly, in order, with their paths and names.
        const QMArray<DocumentLayer*> tree = DocumentLayer::collectTree(&doc->master);
        ASSERT_EQ(int(panel.getRows().size()), tree.count) << c.what;
        // An equal count is not enough: a reused row could still carry the layer, path or text of
        // its previous place, so each row is compared with the tree at the same index.
        for (int i = 0; i < tree.count; ++i) {
            const LayerRow& r = panel.getRows()[std::size_t(i)];
            EXPECT_EQ(r.layer, tree[i]) << c.what << " row " << i;
            EXPECT_EQ(r.path.count, doc->master.indexPathOf(tree[i]).count) << c.what;
            EXPECT_EQ(r.nameLabel->text(), QString::fromUtf8(tree[i]->name.c_str())) << c.what;
        }
        doc->undo();
    }
    EXPECT_EQ(panel.getAddVecButton()->size(), QSize(22, 22));
}

TEST_F(LayersWindowTest, WithTheRootCurrentDuplicateAndDeleteDoNothing) {
    doc->setCurrentLayer(&doc->master);
    panel.updateRowStyles();
    const std::string before = dumpDocument(*doc);
    const LayerRow* first = &panel.getRows()[1];
    const QWidget* firstWidget = first->widget;
    for (qtImageButton* button : {panel.getDuplicateButton(), panel.getDeleteButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(dumpDocument(*doc), before);
    // The same widget and the empty log show that the buttons returned before any edit, rebuild or
    // signal.
    EXPECT_EQ(panel.getRows()[1].widget, firstWidget); // the rows were kept
}

TEST_F(LayersWindowTest, ALongNameAtDepthTwoStopsBeforeTheVisibilityButton) {
    layer["A1"]->name.assign("A name far too long for a row of this narrow panel to show");
    panel.updateRowTexts();
    // The new text changes how the row's width is shared, so the layout has to run before the
    // positions are read.
    panel.widgetsMayNeedResize();
    const LayerRow& r = row("A1");
    // Names start at 10 and move 13 to the right for each level, so A1 at depth two starts at 36.
    // The label ends 4 before the visibility button, which is 22 wide and 5 from the right edge.
    EXPECT_EQ(r.nameLabel->x(), 10 + 2 * 13);
    EXPECT_EQ(r.nameLabel->x() + r.nameLabel->width(), r.visibilityButton->x() - 4);
    EXPECT_EQ(r.visibilityButton->x(), panel.getContent()->width() - 5 - 22);
    // The long name leaves no room for the size text, so that is hidden in this row alone; A2 with
    // its short name keeps it.
    EXPECT_TRUE(r.infoLabel->isHidden());
    EXPECT_FALSE(row("A2").infoLabel->isHidden());
}

// Opening a project empties the panel and fills it again: the emptied panel shows no row, and
// the next document's rows name its own layers, styled for its current layer, with the widgets
// it does not need deleted.
TEST_F(LayersWindowTest, RowsLetGoWithTheDocumentServeTheNextOne) {
    panel.document = nullptr;
    panel.rebuildRows();
    panel.widgetsMayNeedResize();
    EXPECT_TRUE(panel.getRows().empty());
    // The old row widgets may still be children of the content, waiting for reuse or deletion, so
    // the check is that none is visible and not that none is there.
    for (const QWidget* w :
         panel.getContent()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(w->isVisible());

    std::unique_ptr<Document> next = testdoc::makeDocument(5, 3, 1);
    panel.document = next.get();
    panel.rebuildRows();
    panel.widgetsMayNeedResize();
    // Surplus widgets are deleted later, so the deletes are carried out before the labels are
    // counted at the end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QMArray<DocumentLayer*> tree = DocumentLayer::collectTree(&next->master);
    ASSERT_EQ(int(panel.getRows().size()), tree.count);
    for (int i = 0; i < tree.count; ++i) {
        const LayerRow& r = panel.getRows()[std::size_t(i)];
        EXPECT_EQ(r.layer, tree[i]) << i;
        EXPECT_EQ(r.nameLabel->text(), QString::fromUtf8(tree[i]->name.c_str())) << i;
        // The root row is left out of the size check; the other rows show the new document's 5x3
        // in place of the old 8x4.
        if (i > 0) EXPECT_EQ(r.infoLabel->text(), "5x3") << i;
        EXPECT_TRUE(r.widget->isVisible()) << i;
        EXPECT_EQ(r.style, layerRowStyle(r.layer, i == 0, next->getCurrentLayer(),
                                         next->master.ancestorsOf(next->getCurrentLayer())))
            << i;
    }
    // Each row has a name label and an info label. The first document needed seven rows, so a
    // leftover widget from it would push the count above two for each layer.
    EXPECT_EQ(panel.getContent()->findChildren<QLabel*>().size(), 2 * tree.count);
}

} // namespace

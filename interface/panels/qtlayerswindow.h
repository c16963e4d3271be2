// qtLayersWindow: the panel listing the current document's layer tree, one hand-placed row per
// layer, where a press selects a layer, a drag moves it, a double click renames it and the bar
// at the bottom duplicates, deletes and adds layers through the document's undoable edits.
#pragma once

#include "interface/panels/layerrows.h"
#include "std_core/data/qmarray.h"
#include "std_core/graphics/qmcolor.h"

#include <QPoint>
#include <QWidget>

#include <vector>

class Document;
class DocumentLayer;
class QLabel;
class QLineEdit;
class qtCustomScrollArea;
class qtImageButton;

struct LayerRow {
    QWidget* widget = nullptr; // child of the panel's content, like the parts below
    QLabel* nameLabel = nullptr;
    QLabel* infoLabel = nullptr;
    qtImageButton* visibilityButton = nullptr; // checked = visible
    qtImageButton* collapseButton = nullptr;   // checked = expanded
    DocumentLayer* layer = nullptr;
    QMArray<int> path; // child indices from the root; count = depth
    // The sheet last set, so that an unchanged row is not re-polished.
    LayerRowStyle style = LAYER_ROW_STYLE_NONE;
};

class qtLayersWindow : public QWidget {
    Q_OBJECT
public:
    explicit qtLayersWindow(QWidget* parent);
    ~qtLayersWindow() override;

    // Not owned. The main window sets it, then calls rebuildRows and widgetsMayNeedResize.
    Document* document = nullptr;

    void setVectorLayerColor(const QMRGBColor& colour) { vectorLayerColor = colour; }
    // Makes the rows one per layer of the document's tree, in tree order; closes the rename
    // field.
    void rebuildRows();
    void updateRowTexts();
    void updateRowStyles();
    // The hand layout of the rows, the scroll area and the button bar.
    void widgetsMayNeedResize();

    // For the main window's layout and for tests.
    const std::vector<LayerRow>& getRows() const { return rows; }
    QWidget* getContent() const { return content; }
    QLineEdit* getRenameEdit() const { return renameEdit; }
    QWidget* getDropIndicator() const { return dropIndicator; }
    qtImageButton* getDuplicateButton() const { return duplicateButton; }
    qtImageButton* getDeleteButton() const { return deleteButton; }
    qtImageButton* getAddHiButton() const { return addHiButton; }
    qtImageButton* getAddLowButton() const { return addLowButton; }
    qtImageButton* getAddVecButton() const { return addVecButton; }
    // The shown row under a point of this panel, or -1.
    int rowAt(QPoint point) const;

signals:
    void layerChanged();
    void changedDrawing();
    void currentLayerPreviewDrawRequest();
    // Declared for the main window's wiring; nothing emits it.
    void layerVisibilityChanged();

public slots:
    // Declared for the main window's wiring; nothing connects it.
    void effectAboutToChange() {}
    void duplicateLayerButtonClicked();
    void deleteLayerButtonClicked();
    void addHiLayerButtonClicked();
    void addLowLayerButtonClicked();
    void addVecLayerButtonClicked();
    void visibilityButtonClicked();
    void collapseButtonClicked();
    void lineEditReturnPressed();
    void abortLineEdit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutRows();
    // After a bar button's document edit: the rows again, then the two signals.
    void treeChanged();
    LayerRow createRow();
    int rowOfSender(bool visibility) const;
    void clearPendingMove();

    std::vector<LayerRow> rows; // one per layer, in tree order
    // The rows of a document the panel let go of, hidden, for the next document to reuse: a
    // project opens by emptying the panel and filling it again, and a new row's widgets cost
    // far more to make and style than an old one's to refill.
    std::vector<LayerRow> spareRows;
    QWidget* container = nullptr;
    qtCustomScrollArea* scrollArea = nullptr;
    QWidget* content = nullptr;
    QLineEdit* renameEdit = nullptr;
    // The layer the rename field edits, checked against the tree before it is renamed.
    DocumentLayer* renamingLayer = nullptr;
    QWidget* buttonBar = nullptr;
    qtImageButton* duplicateButton = nullptr;
    qtImageButton* deleteButton = nullptr;
    qtImageButton* addHiButton = nullptr;
    qtImageButton* addLowButton = nullptr;
    qtImageButton* addVecButton = nullptr;
    QMRGBColor vectorLayerColor{0, 0, 0, 255};
    bool pressOnRow = true;
    QPoint pressPos{-1, -1};
    QWidget* dropIndicator = nullptr;
    // The pending move. Never dereferenced here: an Undo during the drag may have freed them,
    // and Document::moveLayer checks them against the tree by address.
    DocumentLayer* dragLayer = nullptr;
    DocumentLayer* dropParent = nullptr;
    DocumentLayer* dropAfter = nullptr;
};

// A scroll area that tells its owner when its viewport changed size, so that hand-placed
// content can be laid out again for the new width.
#pragma once

#include <QScrollArea>

class qtCustomScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit qtCustomScrollArea(QWidget* parent = nullptr) : QScrollArea(parent) {}

signals:
    void resizedViewport();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

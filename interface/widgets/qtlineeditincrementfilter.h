// Up and Down step the number in a line edit by one, as the user expects of a number field,
// and keep those keys from reaching the window's shortcuts (which bind them to palette steps).
#pragma once

#include <QObject>

class qtLineEditIncrementFilter : public QObject {
public:
    explicit qtLineEditIncrementFilter(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// An event filter given as a function, for owners that watch one event of one object (closing
// a pop-up panel on a press elsewhere) without a class of their own.
#pragma once

#include <QObject>

#include <functional>

class qtLambdaEventFilter : public QObject {
public:
    using Filter = std::function<bool(QObject* watched, QEvent* event)>;

    qtLambdaEventFilter(QObject* parent, Filter filter)
        : QObject(parent), filter_(std::move(filter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return filter_ ? filter_(watched, event) : false;
    }

private:
    Filter filter_;
};

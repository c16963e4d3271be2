// qtEffectWidget: the base of an effect panel's rows, one per setting of a layer effect. A bound
// row edits a parameter inside one keyframe of the effect; the panel rebuilds its rows whenever
// the keyframes change, so a row never outlives the parameter it points to.
#pragma once

#include <QString>
#include <QWidget>

class QMParameter;

class qtEffectWidget : public QWidget {
public:
    qtEffectWidget(QWidget* parent, QMParameter* boundParameter)
        : QWidget(parent), parameter(boundParameter) {}

    // Fixes the row's width, places the children and fixes the row's height.
    virtual void layoutForWidth(int width) = 0;
    // Shows the parameter's current value again after code changed it.
    virtual void reloadFromParameter() {}

    QMParameter* parameter = nullptr; // not owned; null in a free row
};

// The parameter's label as a caption.
QString parameterCaption(const QMParameter* parameter);

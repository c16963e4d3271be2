#include "interface/widgets/qtlineeditincrementfilter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <cmath>

bool qtLineEditIncrementFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return QObject::eventFilter(watched, event);

    // An accepted override makes Qt deliver the key press to the edit instead of a shortcut.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }

    bool parsed = false;
    const double value = edit->text().toDouble(&parsed);
    // "nan" and "inf" parse, but stepping them means nothing; the edit handles the key itself.
    if (!parsed || !std::isfinite(value)) return QObject::eventFilter(watched, event);

    QString stepped = QString::number(key == Qt::Key_Up ? value + 1.0 : value - 1.0, 'g', 6);
    if (const QValidator* validator = edit->validator()) {
        int cursor = 0;
        if (validator->validate(stepped, cursor) != QValidator::Acceptable) return true;
    }
    edit->setText(stepped);
    emit edit->textEdited(stepped);
    emit edit->editingFinished();
    return true;
}

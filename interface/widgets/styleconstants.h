// The style-sheet pieces and colours shared by every panel and dialog of the dark interface.
// Function-local statics, so no file's static initialisation depends on another's.
#pragma once

#include <QColor>
#include <QString>

#include <string>

inline const QString& darkPanelStyle() {
    static const QString s = QStringLiteral("background-color:#282828;");
    return s;
}
inline const QString& panelStyle() {
    static const QString s = QStringLiteral("background-color:#303030;");
    return s;
}
inline const QString& fieldStyle() {
    static const QString s = QStringLiteral("background-color:#3c3c3c;border-radius:3px");
    return s;
}
inline const QString& raisedFieldStyle() {
    static const QString s = QStringLiteral("background-color:#505050;border-radius:3px");
    return s;
}
inline const QColor& darkPanelColor() {
    static const QColor c(40, 40, 40, 255);
    return c;
}
inline const QColor& panelColor() {
    static const QColor c(48, 48, 48, 255);
    return c;
}
inline const QColor& accentColor() {
    static const QColor c(79, 156, 204, 255);
    return c;
}

// The style-sheet pieces and colours shared by every panel and dialog of the dark interface.
// Function-local statics, so no file's static initialisation depends on another's.
#pragma once

#include <QColor>
#include <QString>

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
// Qt's own combo boxes and push buttons in the look of the image buttons; the main window
// appends both to its style sheet, and every panel's combo box uses the first.
inline const QString& comboBoxStyleSheet() {
    static const QString s =
        QStringLiteral("QComboBox {background-color:#505050; border-radius:3px;padding-left:8px;}"
                       "QComboBox::drop-down {border:0px;width: 26px;}"
                       "QComboBox::down-arrow {image: url(:/img/combo_dropdown.png);}");
    return s;
}
inline const QString& pushButtonStyleSheet() {
    static const QString s = QStringLiteral(
        "QPushButton {padding-left:15px; padding-right:15px;height:24px;color:#ffffff;"
        "background:none;border-image:url(:/img/text_button_bg_up.png) 8 8 8 8;"
        "border:4px transparent;}"
        "QPushButton:pressed {border-image:url(:/img/text_button_bg_down.png) 8 8 8 8;}");
    return s;
}

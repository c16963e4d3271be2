// The number field of the panels: the shared field style, centred text and Up/Down stepping.
#pragma once

class QLineEdit;
class QWidget;

QLineEdit* createLineEdit(QWidget* parent);

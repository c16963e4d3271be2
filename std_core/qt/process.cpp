#include "std_core/qt/process.h"

#include <clocale>

QLocale numberLocale() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

void initProcess() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(numberLocale());
}

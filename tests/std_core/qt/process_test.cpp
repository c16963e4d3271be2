// The process start-up locale: numbers print and parse in the C form after Qt's setlocale, and
// a validator on numberLocale() accepts only what QString's readers can read back.
#include "std_core/qt/process.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

TEST(Process, InitProcessKeepsNumbersInTheCForm) {
    // Qt's application start-up does this under the user's locale (de_DE in the second pass).
    std::setlocale(LC_ALL, "");
    initProcess();
    char text[32];
    std::snprintf(text, sizeof text, "%f", 0.5);
    EXPECT_STREQ(text, "0.500000");
    EXPECT_EQ(QLocale().decimalPoint(), QChar('.'));
}

TEST(Process, ValidatorsAcceptOnlyWhatTheReadersRead) {
    initProcess();
    QIntValidator intValidator(-100000, 100000);
    intValidator.setLocale(numberLocale());
    QDoubleValidator doubleValidator(-1e6, 1e6, 6);
    doubleValidator.setLocale(numberLocale());
    doubleValidator.setNotation(QDoubleValidator::ScientificNotation);
    // Whatever the validators accept, QString's readers read as the same number.
    for (const char* t : {"1.5", "1,5", "1,500", "1e3", "42", "-3"}) {
        QString s = QString::fromLatin1(t);
        int pos = 0;
        if (doubleValidator.validate(s, pos) == QValidator::Acceptable) {
            bool ok = false;
            const double read = s.toDouble(&ok);
            EXPECT_TRUE(ok) << t;
            EXPECT_EQ(read, numberLocale().toDouble(s)) << t;
        }
        s = QString::fromLatin1(t);
        if (intValidator.validate(s, pos) == QValidator::Acceptable) {
            bool ok = false;
            const int read = s.toInt(&ok);
            EXPECT_TRUE(ok) << t;
            EXPECT_EQ(read, numberLocale().toInt(s)) << t;
        }
    }
    QString comma = QStringLiteral("1,5");
    int pos = 0;
    EXPECT_NE(doubleValidator.validate(comma, pos), QValidator::Acceptable);
}

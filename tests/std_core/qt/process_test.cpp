// The process start-up locale: numbers print and parse in the C form after Qt's setlocale, and
// a validator on numberLocale() accepts only what QString's readers can read back.
#include "std_core/qt/process.h"

#include "std_core/platform/imaging_p.h"
#include "support/dialoganswerer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QDoubleValidator>
#include <QIntValidator>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <thread>

TEST(Process, InitProcessKeepsNumbersInTheCForm) {
    // Qt's application start-up does this under the user's locale (de_DE in the second pass).
    std::setlocale(LC_ALL, "");
    // This call has to follow setlocale, which replaces every category and would undo any C
    // numeric setting made before it.
    initProcess();
    char text[32];
    // "%f" takes its decimal point from the C library's current locale, so a comma locale still in
    // force would give "0,500000".
    std::snprintf(text, sizeof text, "%f", 0.5);
    EXPECT_STREQ(text, "0.500000");
    // A default-constructed QLocale is Qt's own default locale, which is separate from the one
    // snprintf uses, so both are checked.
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
        // Only accepted texts are compared; Intermediate and Invalid ones are passed over, so the
        // check after the loop pins the rejection of "1,5".
        if (doubleValidator.validate(s, pos) == QValidator::Acceptable) {
            bool ok = false;
            const double read = s.toDouble(&ok);
            EXPECT_TRUE(ok) << t;
            EXPECT_EQ(read, numberLocale().toDouble(s)) << t;
        }
        // validate takes the string by non-const reference and may edit it, so the integer half
        // starts from a new copy.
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

TEST(Process, ImagingReportsBecomeErrorBoxesOnTheGuiThread) {
    ScriptedDialogAnswerer answerer;
    // Both replies are queued before the first report, since a box that finds no reply fails the
    // test.
    answerer.replyIndex(0);
    answerer.replyIndex(0);
    installImagingErrorReporter();
    imaging_detail::reportToUser("Cannot load <b>.tif");
    std::thread decoder([] { imaging_detail::reportToUser("Cannot load format 004."); });
    // join runs no Qt events, so the worker's report must return without waiting for this thread;
    // its box can then come from the loop below.
    decoder.join();
    QElapsedTimer clock;
    clock.start();
    while (answerer.requests().size() < 2 && clock.elapsed() < 5000)
        QCoreApplication::processEvents();
    // The reporter is removed before the ASSERT, which leaves the test on failure and would skip
    // any later cleanup.
    setImagingReporter(nullptr);

    ASSERT_EQ(answerer.requests().size(), 2u);
    for (const DialogRequest& request : answerer.requests()) {
        EXPECT_EQ(request.kind, DIALOG_MESSAGE_BOX);
        EXPECT_EQ(request.title, "Error");
        EXPECT_EQ(request.labels, QStringList({"OK"}));
    }
    EXPECT_EQ(answerer.requests()[0].text, "<p align='center'>Cannot load &lt;b&gt;.tif</p>");
    EXPECT_EQ(answerer.requests()[1].text, "<p align='center'>Cannot load format 004.</p>");
}

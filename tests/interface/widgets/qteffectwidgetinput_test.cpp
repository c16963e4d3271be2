// The number-field row: which typed texts are written as typed, clamped or refused, and what it
// announces for each.
#include "interface/widgets/qteffectwidgetinput.h"

#include "std_core/data/qmparameter.h"
#include "support/signallog.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// One accepted entry sends both lines in this order: the first while the parameter still holds its
// old value, the second with the index of the field, which is 0 in a row with one field.
const std::vector<std::string> kWrote = {"r.aboutToChange()", "r.inputChanged(0)"};
const std::vector<std::string> kNothing = {};

// Sends real key events, because setText() would not finish an edit. The clear() keeps the keys
// from being appended to the text already there; with an empty text only Return is sent, which
// commits an empty field.
void type(QLineEdit* edit, const char* text) {
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

// With limits 0 to 10, "12.7" is clamped to 10, and "7.9" becomes 7 because the fraction is cut
// off, not rounded. An old 10 with "11" typed ends at 10 again and is still announced, while
// typing the number already stored is silent. "05" is stored as 5 but stays on show as typed.
TEST(EffectWidgetInput, IntegerEntriesAreWrittenClampedOrRefused) {
    struct Case {
        int old;
        const char* text;
        int stored;
        const char* shown;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {3, "12.7", 10, "10", kWrote}, {3, "7.9", 7, "7", kWrote},    {10, "11", 10, "10", kWrote},
        {3, "-3", 0, "0", kWrote},     {3, "3", 3, "3", kNothing},    {3, "5", 5, "5", kWrote},
        {3, "05", 5, "05", kWrote},    {3, "abc", 3, "3", kNothing},  {3, "nan", 3, "3", kNothing},
        {3, "inf", 3, "3", kNothing},  {3, "-inf", 3, "3", kNothing}, {3, "1e20", 10, "10", kWrote},
        {3, "1,5", 3, "3", kNothing},  {3, "", 3, "3", kNothing},
    };
    for (const Case& c : cases) {
        QMParameter p("count");
        p.initInt(c.old, true, true, 0, 10);
        int changes = 0;
        p.onChange = [&] { ++changes; };
        qtEffectWidgetInput row(nullptr, &p);
        SignalLog log;
        log.watch(&row, "r");
        // No case stores -1, so a signal that never came cannot pass for the old value.
        int seenInside = -1;
        log.setProbe([&](const std::string& e) {
            if (e == "r.aboutToChange()") seenInside = p.getInt();
        });
        type(row.lineEdits[0], c.text);
        EXPECT_EQ(p.getInt(), c.stored) << c.text;
        EXPECT_EQ(row.lineEdits[0]->text().toStdString(), c.shown) << c.text;
        EXPECT_EQ(log.take(), c.log) << c.text;
        if (!c.log.empty()) {
            EXPECT_EQ(seenInside, c.old) << c.text;
            EXPECT_EQ(changes, 1) << c.text;
        }
    }
}

// Both limit flags are false, so the limits 0 and 0 do not apply. Converting 1e20 straight to int
// would be undefined behaviour, so the value has to stop at the ends of the int range first.
TEST(EffectWidgetInput, UnboundedIntegerSaturatesInsteadOfOverflowing) {
    QMParameter p("count");
    p.initInt(3, false, false, 0, 0);
    qtEffectWidgetInput row(nullptr, &p);
    type(row.lineEdits[0], "1e20");
    EXPECT_EQ(p.getInt(), std::numeric_limits<int>::max());
    type(row.lineEdits[0], "-1e20");
    EXPECT_EQ(p.getInt(), std::numeric_limits<int>::min());
}

// A clamped entry is rewritten in the field ("2" becomes "1"), while an accepted one keeps its
// spelling ("1e-3" is not turned into 0.001).
TEST(EffectWidgetInput, RealEntriesAreWrittenClampedOrRefused) {
    struct Case {
        const char* text;
        double stored;
        const char* shown;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"2", 1.0, "1", kWrote},        {"-0.5", 0.0, "0", kWrote},
        {"0.25", 0.25, "0.25", kWrote}, {"0.5", 0.5, "0.5", kNothing},
        {"1,5", 0.5, "0.5", kNothing},  {"nan", 0.5, "0.5", kNothing},
        {"x", 0.5, "0.5", kNothing},    {"1e-3", 0.001, "1e-3", kWrote},
    };
    for (const Case& c : cases) {
        QMParameter p("amount");
        p.initDouble(0.5, true, true, 0.0, 1.0);
        qtEffectWidgetInput row(nullptr, &p);
        SignalLog log;
        log.watch(&row, "r");
        type(row.lineEdits[0], c.text);
        EXPECT_DOUBLE_EQ(p.getDouble(), c.stored) << c.text;
        EXPECT_EQ(row.lineEdits[0]->text().toStdString(), c.shown) << c.text;
        EXPECT_EQ(log.take(), c.log) << c.text;
    }
}

TEST(EffectWidgetInput, RealsShowSixSignificantDigits) {
    QMParameter p("amount");
    p.initDouble(1.0 / 3.0, false, false, 0.0, 0.0);
    qtEffectWidgetInput row(nullptr, &p);
    EXPECT_EQ(row.lineEdits[0]->text(), "0.333333");
}

// This row has no parameter behind it, so nothing is announced before the change. The signal
// carries the field's position, 1, and not its id, 9.
TEST(EffectWidgetInput, FreeRowReportsTheFieldThatFinished) {
    QMArray<int> ids;
    ids.append(7);
    ids.append(9);
    QMArray<QString> texts;
    texts.append("4");
    texts.append("5");
    qtEffectWidgetInput row(nullptr, "Size", ids, texts);
    ASSERT_EQ(row.lineEdits.count, 2);
    EXPECT_EQ(row.lineEdits[0]->text(), "4");
    EXPECT_EQ(row.lineEdits[1]->text(), "5");
    SignalLog log;
    log.watch(&row, "r");
    type(row.lineEdits[1], "8");
    EXPECT_EQ(log.joined(), "r.inputChanged(1)");
    EXPECT_EQ(row.lineEdits[1]->text(), "8");
}

} // namespace

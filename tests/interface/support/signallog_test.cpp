// The ordered signal log that the widget tests read their expectations from.
#include "support/signallog.h"

#include "interface/widgets/qmrgbcolormetatype.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The signals mix argument types on purpose: numbers and bools are logged by value, while
// QMRGBColor and QString appear only as their type names.
class Emitter : public QObject {
    Q_OBJECT
public:
    int level = 0;
signals:
    void changed(int value, bool on);
    void moved(double x, float y);
    void picked(const QMRGBColor& color);
    void named(const QString& name, int count = 1);
};

class DerivedEmitter : public Emitter {
    Q_OBJECT
signals:
    void finished();
};

TEST(SignalLog, InterleavedSignalsOfTwoObjectsKeepTheirOrder) {
    Emitter a;
    DerivedEmitter b;
    SignalLog log;
    log.watch(&a, "a");
    // Watching the derived object also covers the signals it inherits, so moved and named from
    // Emitter are logged under "b" next to its own finished.
    log.watch(&b, "b");
    emit a.changed(3, true);
    emit b.finished();
    emit b.moved(0.18, 0.5f);
    emit a.changed(-1, false);
    emit b.named("x");
    emit a.picked(QMRGBColor(1, 2, 3, 4));
    a.setObjectName("ignored"); // Qt's own signals are not watched unless asked for
    // take() hands over the entries and empties the log, which the check after it relies on.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"a.changed(3, true)", "b.finished()", "b.moved(0.18, 0.5)",
                                        "a.changed(-1, false)", "b.named(QString, 1)",
                                        "a.picked(QMRGBColor)"}));
    EXPECT_TRUE(log.entries().empty());
}

TEST(SignalLog, QtSignalsBySignatureAndDeletedObjects) {
    SignalLog log;
    auto a = std::make_unique<Emitter>();
    EXPECT_TRUE(log.watchSignal(a.get(), "a", "objectNameChanged(QString)"));
    log.watch(a.get(), "a");
    a->setObjectName("one");
    emit a->changed(1, true);
    // The emitter is destroyed before the log is read, so the entries must not need the object any
    // more.
    a.reset();
    EXPECT_EQ(log.joined(), "a.objectNameChanged(QString) a.changed(1, true)");
}

TEST(SignalLog, ProbeReadsStateInsideTheEmission) {
    Emitter a;
    SignalLog log;
    log.watch(&a, "a");
    // The probe runs after its entry is stored and before the emission returns, so the note lands
    // right behind "a.changed" with level 4. The prefix test keeps moved, sent at level 5, from
    // adding a note.
    log.setProbe([&](const std::string& entry) {
        if (entry.rfind("a.changed", 0) == 0) log.note("level=" + std::to_string(a.level));
    });
    a.level = 4;
    emit a.changed(0, false);
    a.level = 5;
    emit a.moved(1, 2);
    EXPECT_EQ(log.joined(), "a.changed(0, false) level=4 a.moved(1, 2)");
}

// QMRGBColor is a declared metatype, so a queued connection can carry it.
TEST(SignalLog, ColourSignalsCanBeQueued) {
    Emitter a;
    QMRGBColor received;
    QObject::connect(
        &a, &Emitter::picked, &a, [&](const QMRGBColor& color) { received = color; },
        Qt::QueuedConnection);
    // The queued lambda has not run when emit returns, so received stays at its default until
    // processEvents delivers the copied colour.
    emit a.picked(QMRGBColor(10, 20, 30, 40));
    EXPECT_EQ(received, QMRGBColor());
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QMRGBColor(10, 20, 30, 40));
}

} // namespace

#include "signallog_test.moc"

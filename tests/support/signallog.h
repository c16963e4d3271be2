// One ordered log of the signals of several objects, for tests of widgets whose Parts fix the
// order of signals across objects (QSignalSpy keeps one list per signal and loses it).
//
//   SignalLog log;
//   log.watch(&button, "b");                      // every signal the project's classes declare
//   log.watch(&group, "g");
//   log.watchSignal(&edit, "e", "textChanged(QString)"); // a Qt signal, by its signature
//   QTest::mouseClick(&button, Qt::LeftButton);
//   EXPECT_EQ(log.take(), (std::vector<std::string>{"b.buttonClicked()", "b.buttonPressed()"}));
//
// Entries read "name.signal(args)": ints, bools ("true"/"false") and reals (shortest text that
// reads back the same) by value, enums that the signal's class declares with Q_ENUM by their key
// ("TOOLS_CONTROL_GRID"), every other argument by its type name ("QMRGBColor").
// Connections are direct, so only signals emitted on the GUI thread are logged; a watched
// object that is deleted simply stops logging.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class SignalLogReceiver;

class SignalLog {
public:
    SignalLog();
    ~SignalLog();
    SignalLog(const SignalLog&) = delete;
    SignalLog& operator=(const SignalLog&) = delete;

    // Logs every signal declared by the project's own classes in object's class chain, i.e. all
    // but those of Qt's classes (QWidget::customContextMenuRequested, QObject::destroyed...).
    void watch(QObject* object, const std::string& name);
    // Logs one signal given by its signature, the way to watch a Qt signal; false (and a test
    // failure) when the object has no such signal.
    bool watchSignal(QObject* object, const std::string& name, const char* signature);

    // Runs inside every logged emission, right after its entry is appended, with that entry:
    // a test reads the state a receiver would see at that moment, and may note() it.
    void setProbe(std::function<void(const std::string& entry)> probe);
    // Appends a free entry, so a probe's readings interleave with the signals.
    void note(const std::string& entry);

    const std::vector<std::string>& entries() const { return entries_; }
    // The entries so far, which are then cleared.
    std::vector<std::string> take();
    void clear() { entries_.clear(); }
    // The entries joined by single spaces, for short expectations.
    std::string joined() const;

private:
    friend class SignalLogReceiver;
    void record(const std::string& entry);

    std::vector<std::string> entries_;
    std::function<void(const std::string&)> probe_;
    std::unique_ptr<SignalLogReceiver> receiver_;
};

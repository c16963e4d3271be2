// The time-lapse steps of the scenario: the menu commands with their modals answered, the
// recording thread found by name, and the video read back by ffprobe and libavformat.
#include "scenario/timelapsecheck.h"

#include "interface/app/qtmainappwindow.h"
#include "interface/app/timelapsesession.h"
#include "support/dialoganswerer.h"
#include "support/mediaprobe.h"
#include "support/x11resources.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace timelapsecheck {

namespace {

// Null means the window has no action under that exact name; the caller turns it into a test
// failure instead of triggering it.
QAction* menuAction(qtMainAppWindow& window, const char* name) {
    const auto found = window.menus.actionsByName.find(name);
    return found == window.menus.actionsByName.end() ? nullptr : found->second;
}

// Picks an entry as the keyboard would.
void choose(QComboBox* combo, int index) {
    // Home puts the list on row 0 whatever entry was current, so index presses of Down end on row
    // index: for 2, rows 0, 1, 2.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

// The settings form: the format, speed and area lists in row order and the quality field.
DialogReply fillSettingsForm(const DialogRequest& request, const RecordingChoice& choice) {
    // A wrong request is recorded as a failure but still answered, because the modal command that
    // asked is waiting for a reply.
    if (request.kind != DIALOG_OK_CANCEL || !request.content) {
        ADD_FAILURE() << "the settings form was not asked for";
        return DialogReply{0, {}};
    }
    const QList<QComboBox*> combos = request.content->findChildren<QComboBox*>();
    const QList<QLineEdit*> edits = request.content->findChildren<QLineEdit*>();
    // The counts guard the fixed indexes used below. findChildren gives the lists in child order,
    // so adding or reordering a list in the form changes which one combos[1] is.
    if (combos.size() != 3 || edits.size() != 1) {
        ADD_FAILURE() << "settings form with " << combos.size() << " lists and " << edits.size()
                      << " fields";
        return DialogReply{0, {}};
    }
    // The form inside a modal dialog, as the real OK/Cancel dialog holds it: otherwise the
    // main window's shortcuts (Down picks the next palette colour) take the list's keys.
    QDialog holder;
    holder.setWindowModality(Qt::ApplicationModal);
    // setParent hides a widget, so the form needs its own show() before the holder's.
    request.content->setParent(&holder);
    request.content->show();
    holder.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&holder));
    // Key events need the holder active and exposed, so both come before the first simulated key.
    QApplication::setActiveWindow(&holder);
    choose(combos[0], choice.formatIndex);
    // Selecting the old text makes the typed digits replace it; otherwise 80 would be inserted
    // into the value already there.
    edits[0]->selectAll();
    QTest::keyClicks(edits[0], QString::number(choice.qualityPercent));
    QTest::keyClick(edits[0], Qt::Key_Return);
    choose(combos[1], choice.speedIndex);
    choose(combos[2], choice.wholeScreen ? 1 : 0);
    // Comparing the shown texts with the tables proves that the key presses reached the lists and
    // that rows and table entries still run in the same order.
    EXPECT_EQ(combos[0]->currentText().toStdString(), kTimelapseFormats[choice.formatIndex]);
    EXPECT_EQ(combos[1]->currentText().toStdString(), kTimelapseSpeeds[choice.speedIndex].label);
    // The form must leave the holder before the holder goes out of scope, since a QWidget deletes
    // its children and the request still points at this one.
    request.content->setParent(nullptr);
    return DialogReply{1, {}};
}

// The defaults describe a run that failed, so runProgram can return early without filling anything
// in.
struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    std::string output, errors;
};

// Blocks for at most 10 s until the program starts and 120 s until it ends. A missing program or a
// timeout gives the default ProgramRun, and QProcess's destructor kills a process still running.
ProgramRun runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) return run;
    // A program ended by a signal counts as not finished, since its exit code has no meaning then.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

// Gives the fallback for an absent key and also for text such as "N/A", on which stoi throws; a
// number too large for int takes the same way out.
int numberOr(const std::map<std::string, std::string>& values, const char* key, int fallback) {
    const auto found = values.find(key);
    if (found == values.end()) return fallback;
    try {
        return std::stoi(found->second);
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

// Replies are queued before each trigger(), because the modals open and are answered while
// trigger() runs. Each early return gives an empty path after recording a failure.
std::string startRecordingFromMenu(qtMainAppWindow& window, ScriptedDialogAnswerer& answers,
                                   const std::string& savePath, const RecordingChoice& choice) {
    QAction* settings = menuAction(window, "Time-lapse Settings\u2026");
    QAction* toggle = menuAction(window, "Start/Stop Time-lapse Recording");
    if (!settings || !toggle) {
        ADD_FAILURE() << "no time-lapse items in the File menu";
        return {};
    }
    answers.replyBy(
        [choice](const DialogRequest& request) { return fillSettingsForm(request, choice); });
    settings->trigger();

    // Taken after the settings form, so that only the questions of Start are counted: the first
    // note is at asked, the save dialog at asked + 1 and the second note at asked + 2.
    const std::size_t asked = answers.requests().size();
    answers.replyIndex(0); // "First choose where to save..."
    answers.replyPath(savePath);
    answers.replyIndex(0); // "Recording starts now..."
    toggle->trigger();
    // An exact count also keeps the index asked + 1 below within the list.
    if (answers.requests().size() != asked + 3) {
        ADD_FAILURE() << "Start asked " << answers.requests().size() - asked
                      << " questions, not the two notes around the save dialog";
        return {};
    }
    const DialogRequest& saveDialog = answers.requests()[asked + 1];
    EXPECT_EQ(saveDialog.kind, DIALOG_SAVE_FILE);
    // The filter must name the chosen format, which shows that the settings form's choice reached
    // the save dialog.
    EXPECT_NE(saveDialog.text.indexOf(kTimelapseFormats[choice.formatIndex]), -1)
        << "filter " << saveDialog.text.toStdString();
    if (!captureThreadRunning()) {
        ADD_FAILURE() << "no recording thread after Start: "
                      << answers.requests().back().text.toStdString();
        return {};
    }
    // With savePath "/tmp/clip" and format row 1 this is "/tmp/clip.mp4".
    return savePath + "." + kTimelapseFormats[choice.formatIndex];
}

// A request that could not be sent returns false without waiting. Otherwise qWaitFor keeps the
// event loop running, which the close event needs to be delivered and answered.
bool closeThroughWindowManager(QWidget& window, int timeoutMs) {
    if (!sendWindowManagerClose(std::uint32_t(window.winId()))) return false;
    return QTest::qWaitFor([&] { return !window.isVisible(); }, timeoutMs);
}

bool captureThreadRunning() {
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty loop and so false
    // instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread may end between the listing and the read; getline then fails and the entry is
        // skipped. The kernel keeps at most 15 characters of a thread name, so the constant has to
        // fit in that to match.
        if (std::getline(comm, name) && name == kTimelapseThreadName) return true;
    }
    return false;
}

bool captureThreadGone(int timeoutMs) {
    return QTest::qWaitFor([] { return !captureThreadRunning(); }, timeoutMs);
}

// Gathers figures from two independent readers and judges nothing itself; whatever could not be
// read keeps its default for videoIsWhole to reject.
VideoReport readVideo(const std::string& path) {
    VideoReport report;
    // -count_frames decodes the stream to its end: a file cut short or an index that promises
    // more than the data holds shows as a lower count or an error, where the header alone would
    // still read.
    const ProgramRun run = runProgram(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                    "stream=codec_name,width,height,nb_frames,"
                    "nb_read_frames",
                    "-of", "default=noprint_wrappers=1", QString::fromStdString(path)});
    report.errors = run.errors;
    std::map<std::string, std::string> values;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so "width=640" becomes the key "width" with the value "640".
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    report.codec = values.count("codec_name") ? values["codec_name"] : std::string();
    report.width = numberOr(values, "width", 0);
    report.height = numberOr(values, "height", 0);
    report.indexedFrames = numberOr(values, "nb_frames", -1);
    report.decodedFrames = numberOr(values, "nb_read_frames", -1);
    // With "-v error" ffprobe prints nothing but errors, so any text on standard error fails the
    // probe even when the exit code is 0.
    report.probed =
        run.finished && run.exitCode == 0 && run.errors.empty() && !report.codec.empty();

    const mediaprobe::Probe probe = mediaprobe::probe(path);
    // A file libavformat cannot open leaves packets at -1, which matches no real frame count.
    if (probe.opened) {
        report.packets = int(probe.videoSeconds.size());
        report.seconds = probe.videoDuration;
    }
    return report;
}

::testing::AssertionResult videoIsWhole(const std::string& path, int minFrames) {
    const VideoReport r = readVideo(path);
    // Every failure prints the complete report, and each check adds only its own reason.
    auto failure = [&] {
        return ::testing::AssertionFailure()
               << path << ": codec " << r.codec << ", " << r.width << " x " << r.height << ", "
               << r.indexedFrames << " indexed, " << r.decodedFrames << " decoded, " << r.packets
               << " packets, " << r.seconds << " s; ffprobe: " << r.errors;
    };
    if (!r.probed || r.codec != "h264") return failure() << " (not read as H.264)";
    if (r.width <= 0 || r.height <= 0 || r.width % 2 || r.height % 2)
        return failure() << " (sides)";
    if (r.decodedFrames < minFrames) return failure() << " (fewer than " << minFrames << ")";
    // The index, the decoder and the packet list must agree: 90 indexed frames with 89 decoded
    // means one was lost.
    if (r.decodedFrames != r.indexedFrames || r.decodedFrames != r.packets)
        return failure() << " (frames lost)";
    // Allows one and a half frames, 0.05 s, of rounding: 90 frames should last 3 s, so 3.04 s
    // passes and 3.06 s fails.
    if (std::abs(r.seconds - r.decodedFrames / 30.0) > 1.5 / 30.0)
        return failure() << " (not a thirtieth of a second a frame)";
    return ::testing::AssertionSuccess();
}

} // namespace timelapsecheck

// The settings live in the preferences; every read creates its key and writes the file at once,
// so that a first recording leaves the settings it used behind in the file.
#include "interface/app/timelapserecorder.h"

#include "interface/app/preferences.h"
#include "interface/widgets/qtmultidatawidget.h"
#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/data/multidata.h"
#include "std_core/qt/dialogs.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The counts come from the tables themselves, so a format or speed added there is accepted by the
// index checks below without a change here.
constexpr int kFormatCount = int(std::size(kTimelapseFormats));
constexpr int kSpeedCount = int(std::size(kTimelapseSpeeds));
// A longer interval would also be the longest wait for Stop, which blocks until the current
// interval ends; the form offers at most 2 seconds.
constexpr float kMaxSecondsBetweenCaptures = 60.0f;

const char* const kSaveCaption = "Save Time-lapse Recording";
const char* const kAreaWindow = "The program's window";
const char* const kAreaScreen = "The entire screen";

// Keeps an index from the preferences or a form row inside its table, so callers can use the
// result as a subscript unchecked. With a count of 3, an index of 2 stays 2, while 3 and -1 both
// become 0, the first entry.
int heldIndex(int index, int count) {
    return index >= 0 && index < count ? index : 0;
}

std::string quoted(const std::string& path) {
    return "\"" + messageTextEscaped(path) + "\"";
}

} // namespace

TimelapseSettings readTimelapseSettings(Preferences& preferences) {
    using namespace prefkeys;
    TimelapseSettings s;
    // The index is held before the type is looked at, because it picks the replacement when the
    // stored type is unknown.
    s.fileTypeIndex = heldIndex(preferences.get(kTimelapseFileTypeIndex, true), kFormatCount);
    s.fileType = preferences.get(kTimelapseFileType, true).toStdString();
    // A known type is kept as stored, whatever the index says. The comparison is exact, so "MOV"
    // counts as unknown and the format at the held index takes its place.
    bool known = false;
    for (const char* format : kTimelapseFormats) known = known || s.fileType == format;
    // Only the writer's own containers: any other extension would name a file it cannot open.
    if (!known) s.fileType = kTimelapseFormats[s.fileTypeIndex];
    // The finite test has to come before the clamp: NaN has no place in a range, so it gives the
    // default, while 1.7 simply becomes 1.
    const float quality = preferences.get(kTimelapseQuality, true);
    s.quality = std::isfinite(quality) ? float(checked::clamp(quality, 0.0, 1.0))
                                       : kTimelapseQuality.defaultValue;
    // Zero, negative and non-finite intervals give the default, and long ones are cut: 0.5 stays
    // 0.5, 90 becomes 60. Recording uses these seconds, not the speed index, which only selects
    // the row in the form.
    const float seconds = preferences.get(kTimelapseSecondsBetweenCapture, true);
    s.secondsBetweenCaptures = std::isfinite(seconds) && seconds > 0.0f
                                   ? std::min(seconds, kMaxSecondsBetweenCaptures)
                                   : kTimelapseSecondsBetweenCapture.defaultValue;
    s.speedIndex =
        heldIndex(preferences.get(kTimelapseSecondsBetweenCaptureIndex, true), kSpeedCount);
    s.cropToWindow = preferences.get(kTimelapseCropToWindow, true);
    return s;
}

bool editTimelapseSettings(QWidget* parent, Preferences& preferences) {
    using namespace prefkeys;
    // The form starts from the checked settings, so the indices given to its rows exist. This read
    // also creates missing keys, even when the form is then cancelled.
    const TimelapseSettings s = readTimelapseSettings(preferences);
    std::printf("\ncropToWindow: %i", s.cropToWindow ? 1 : 0);

    std::vector<std::string> formats(std::begin(kTimelapseFormats), std::end(kTimelapseFormats));
    std::vector<std::string> speeds;
    for (const TimelapseSpeed& speed : kTimelapseSpeeds) speeds.push_back(speed.label);
    MultiData format("Video format"), quality("Video quality"), speed("Speed"),
        area("Recording area");
    format.setStringArray(formats, s.fileTypeIndex);
    // In single precision, as stored: 0.95f × 100 is 95 there, 94.99... in double.
    quality.setInt(checked::truncToInt(s.quality * 100.0f), 1, 100);
    speed.setStringArray(speeds, s.speedIndex);
    // The order of the two areas matters: index 0 is the window, and the test after the form turns
    // index 0 back into cropToWindow.
    area.setStringArray({kAreaWindow, kAreaScreen}, s.cropToWindow ? 0 : 1);
    if (qtMultiDataWidget::runMultiDataDialog({&format, &quality, &speed, &area}, parent) != 1)
        return false;

    // The row indices are held again before they subscript the tables below.
    const int speedIndex = heldIndex(speed.getStringArray()->index, kSpeedCount);
    const int formatIndex = heldIndex(format.getStringArray()->index, kFormatCount);
    const int percent = std::clamp(quality.getInt()->value, 1, 100);
    // Index and seconds are stored as a pair, since the form reads back the first and the recorder
    // the second. Index 4, "10x", stores a third of a second: 10 seconds of work give 30 grabs,
    // which play in one second at 30 fps.
    preferences.set(kTimelapseSecondsBetweenCaptureIndex, speedIndex, true);
    preferences.set(kTimelapseSecondsBetweenCapture,
                    kTimelapseSpeeds[speedIndex].secondsBetweenCaptures, true);
    preferences.set(kTimelapseCropToWindow, area.getStringArray()->index == 0, true);
    preferences.set(kTimelapseQuality, float(percent) * 0.01f, true);
    // Stored as a pair for the same reason: the type names the file to save, the index selects the
    // row in the form.
    preferences.set(kTimelapseFileType, QMString(kTimelapseFormats[formatIndex]), true);
    preferences.set(kTimelapseFileTypeIndex, formatIndex, true);
    return true;
}

std::optional<TimelapseEnvironment> x11TimelapseEnvironment(QWidget* window) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    // Taken here, on the GUI thread: the recording thread must not touch Qt.
    return realTimelapseEnvironment(std::uint32_t(window->window()->winId()));
}

TimelapseRecorder::TimelapseRecorder(TimelapseEnvironmentFactory factory)
    : factory(std::move(factory)) {}

TimelapseRecorder::~TimelapseRecorder() {
    stopAtExit();
}

// A session whose video could not be opened still counts as recording although its thread has
// ended. The next command therefore goes to stop, which reports that failure, and only the one
// after it starts a new recording.
void TimelapseRecorder::toggleTimelapseRecording(QWidget* parent, Preferences& preferences) {
    if (isRecording())
        stop(parent);
    else
        start(parent, preferences);
}

// The display is checked before the user is asked for anything. An empty factory is treated like a
// platform that cannot be captured.
void TimelapseRecorder::start(QWidget* parent, Preferences& preferences) {
    std::optional<TimelapseEnvironment> environment =
        factory ? factory(parent) : std::optional<TimelapseEnvironment>();
    if (!environment) {
        showMessageBoxStd(parent,
                          "Time-lapse recording needs an X11 display: an Xorg session, or "
                          "XWayland with QT_QPA_PLATFORM=xcb. Nothing is being recorded.",
                          {});
        return;
    }
    const TimelapseSettings s = readTimelapseSettings(preferences);
    // No separator is added between the stored folder and the name, so the folder has to bring its
    // own.
    const std::string start =
        preferences.get(prefkeys::kTimelapseStartPath, true).toStdString() + "time-lapse";
    showMessageBoxStd(parent, "First choose where to save the time-lapse recording.", {});
    const std::string chosen = saveFileDialogWithExtension(parent, kSaveCaption, start, s.fileType);
    // Cancelling the dialog leaves the stored folder as it was and creates no session.
    if (chosen.empty()) return;
    // This box is answered before the session starts, so the first grab is taken after it has
    // closed.
    showMessageBoxStd(parent,
                      "Recording starts now. Choose Start/Stop Time-lapse Recording in the File "
                      "menu again to stop it.",
                      {});
    preferences.set(prefkeys::kTimelapseStartPath, QMString(directoryPart(chosen).c_str()), true);

    // The job's session is filled in by TimelapseSession::start. Frame duration and video format
    // keep their defaults: the chosen speed changes only how often a grab is made, never the frame
    // rate of the video.
    TimelapseCaptureJob job;
    job.cropToWindow = s.cropToWindow;
    job.secondsBetweenCaptures = s.secondsBetweenCaptures;
    job.quality = s.quality;
    if (!session) session = std::make_unique<TimelapseSession>();
    path = chosen;
    // On failure the session is dropped, so isRecording is false and the command offers Start
    // again.
    if (!session->start(path, job, std::move(*environment))) {
        session.reset();
        showMessageBoxStd(parent, "The time-lapse recording could not be started.", {});
    }
}

// Needs a session, which toggleTimelapseRecording ensures by testing isRecording first. The call
// blocks the GUI thread until the recording thread has been joined, and the outcome is copied out
// before the session is destroyed.
void TimelapseRecorder::stop(QWidget* parent) {
    const TimelapseOutcome outcome = session->stop();
    session.reset();
    if (outcome == TIMELAPSE_WRITTEN)
        showMessageBoxStd(
            parent, "The time-lapse recording is complete and was saved to " + quoted(path) + ".",
            {});
    else if (outcome == TIMELAPSE_NOT_WRITTEN)
        showMessageBoxStd(
            parent, "The time-lapse recording could not be written to " + quoted(path) + ".", {});
    else
        showMessageBoxStd(parent,
                          "The recording stopped before the window could be captured; no file "
                          "was written.",
                          {});
}

// Can be called repeatedly: after an explicit call the destructor finds no session and returns.
void TimelapseRecorder::stopAtExit() {
    if (!session) return;
    // Read before stop, which clears the flag; afterwards it would be false for every session and
    // the line below would never be printed.
    const bool wasRunning = session->isRunning();
    const TimelapseOutcome outcome = session->stop();
    session.reset();
    if (!wasRunning) return;
    std::printf("time-lapse recording stopped at exit: %s %s\n",
                outcome == TIMELAPSE_WRITTEN ? "saved to" : "nothing written to", path.c_str());
    std::fflush(stdout);
}

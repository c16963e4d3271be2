// The main window's two time-lapse commands: the settings form and Start/Stop, which asks for the
// file, runs a TimelapseSession and reports how the video ended; plus the stop at exit, so that a
// recording running when the window closes is still finished into a playable file.
#pragma once

#include "interface/app/timelapsesession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Preferences;
class QWidget;

// The recording settings as the preferences hold them, held to what the recorder can use.
struct TimelapseSettings {
    std::string fileType = "mov";
    int fileTypeIndex = 0;
    float quality = 0.95f;
    float secondsBetweenCaptures = 0.1f;
    int speedIndex = 0;
    bool cropToWindow = true;
};
// Every key is created when missing and the file written at once.
TimelapseSettings readTimelapseSettings(Preferences& preferences);

// The form of four rows (format, quality, speed, area); on OK the choices are stored, written at
// once. True when OK was pressed.
bool editTimelapseSettings(QWidget* parent, Preferences& preferences);

// How the recorder reaches the display: the environment for window, or nothing when recording
// cannot work on this platform (only X11 can be captured).
using TimelapseEnvironmentFactory =
    std::function<std::optional<TimelapseEnvironment>(QWidget* window)>;
// The X11 capture of window's top-level window when Qt runs on xcb; nothing elsewhere.
std::optional<TimelapseEnvironment> x11TimelapseEnvironment(QWidget* window);

class TimelapseRecorder {
public:
    explicit TimelapseRecorder(TimelapseEnvironmentFactory factory = x11TimelapseEnvironment);
    // Stops and finishes a running recording, as stopAtExit does.
    ~TimelapseRecorder();
    TimelapseRecorder(const TimelapseRecorder&) = delete;
    TimelapseRecorder& operator=(const TimelapseRecorder&) = delete;

    // Start: the two notes around the save dialog, then the recording of parent's window. Stop:
    // waits until the video is finished, then says whether it was written.
    void toggleTimelapseRecording(QWidget* parent, Preferences& preferences);
    // Stops and finishes a running recording without a message box, with one line on standard
    // output; nothing when none runs.
    void stopAtExit();

    bool isRecording() const { return session && session->isRunning(); }
    // Frames the running (or last) recording has handed to the video writer so far.
    int framesWritten() const { return session ? session->framesWritten.load() : 0; }

private:
    void start(QWidget* parent, Preferences& preferences);
    void stop(QWidget* parent);

    TimelapseEnvironmentFactory factory;
    std::unique_ptr<TimelapseSession> session;
    std::string path; // kept for the message: the session clears its path when the open fails
};

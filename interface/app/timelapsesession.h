// Time-lapse recording: a thread of its own grabs the editor's window (or its monitor) once per
// interval and appends each grab as the next frame of a 30 fps H.264 video. The session owns
// that thread; stopping it or destroying it waits until the video is finished.
#pragma once

#include "std_core/graphics/qmmediasaver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class ScreenCapture;

// The speeds offered: the label and the seconds between grabs at 30 video frames per second.
struct TimelapseSpeed {
    const char* label;
    float secondsBetweenCaptures;
};
inline constexpr TimelapseSpeed kTimelapseSpeeds[] = {
    {"1x", 1.0f / 30.0f}, {"2x", 1.0f / 15.0f}, {"3x", 0.1f},  {"5x", 1.0f / 6.0f},
    {"10x", 1.0f / 3.0f}, {"30x", 1.0f},        {"60x", 2.0f},
};
// The video formats offered, by index; the extension is also the file type.
inline constexpr const char* kTimelapseFormats[] = {"mov", "mp4", "m4v"};

class TimelapseSession;

// The recording thread's name as the system lists it, so that a thread left behind can be told
// apart from the toolkit's own (at most 15 characters).
inline constexpr const char* kTimelapseThreadName = "strenna-tlapse";

// What the recording thread receives, by value.
struct TimelapseCaptureJob {
    bool cropToWindow = true; // the window, else the whole monitor that shows it
    TimelapseSession* session = nullptr;
    float secondsBetweenCaptures = 0.1f;
    MediaTime frameDuration{1000, 30000};
    float quality = 0.95f; // 0..1
    int videoFormat = 1;   // H.264
};

// What the recording thread talks to. Tests put fakes here; realTimelapseEnvironment gives the
// display, the video writer, the steady clock and a real sleep.
struct TimelapseEnvironment {
    // Called on the recording thread, again each interval while it gives null.
    std::function<std::unique_ptr<ScreenCapture>()> openCapture;
    std::function<std::unique_ptr<QMMediaSaver>()> createSaver;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(float seconds)> sleep;
};

// Captures of the X11 window with this id.
TimelapseEnvironment realTimelapseEnvironment(std::uint32_t windowId);

// How a recording ended, for the message after Stop.
enum TimelapseOutcome {
    TIMELAPSE_WRITTEN,         // the video was finished whole
    TIMELAPSE_NOT_WRITTEN,     // the video could not be opened, written or finished
    TIMELAPSE_NOTHING_GRABBED, // stopped before the first grab succeeded; no file was made
};

class TimelapseSession {
public:
    TimelapseSession() = default;
    // A running recording is stopped and its video finished first.
    ~TimelapseSession();
    TimelapseSession(const TimelapseSession&) = delete;
    TimelapseSession& operator=(const TimelapseSession&) = delete;

    // Starts recording job (its session becomes this) into outputPath on a new thread. False
    // when this session already has a thread or none could be started.
    bool start(const std::string& path, TimelapseCaptureJob job, TimelapseEnvironment environment);
    // Clears running and returns once the thread has ended and the video is finished; again
    // later, the same outcome. A session that never started reports TIMELAPSE_NOTHING_GRABBED.
    TimelapseOutcome stop();
    // Whether Stop is the next thing the menu command does; stays set when the video could not
    // be opened, until stop().
    bool isRunning() const { return running; }

    // Shared with the recording thread.
    std::atomic<bool> running{false};
    std::atomic<bool> threadActive{false};
    std::string outputPath; // cleared by the recording thread when the video cannot be opened
    std::atomic<int> outcome{TIMELAPSE_NOTHING_GRABBED};
    std::atomic<int> framesWritten{0};

private:
    std::thread thread;
};

// Body of the recording thread: waits for a first grab, opens the video at its size, then writes
// one frame per interval (a failed grab repeats the previous frame) until running is cleared,
// and finishes the video. Clears the session's threadActive as its last action.
void recordTimelapse(TimelapseCaptureJob job, const TimelapseEnvironment& environment);

// Blocks the calling thread; nothing happens for zero, less or NaN.
void sleepSeconds(float seconds);

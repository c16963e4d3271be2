// A time-lapse recording of the whole window across the scenario: started through the File menu
// with its settings form and save dialog answered through the scripted seam, the window closed as
// a window manager closes it, and the finished video read back whole by ffprobe, which decodes
// every frame, beside libavformat's packet list. Recording needs Qt on xcb (an X server).
#pragma once

#include <gtest/gtest.h>

#include <string>

class QWidget;
class ScriptedDialogAnswerer;
class qtMainAppWindow;

namespace timelapsecheck {

// The rows of the settings form, by the index of the entry picked in each list.
struct RecordingChoice {
    int formatIndex = 1;      // kTimelapseFormats: "mp4", not the stored default
    int qualityPercent = 80;  // typed into the quality field
    int speedIndex = 0;       // kTimelapseSpeeds: "1x", a grab every thirtieth of a second
    bool wholeScreen = false; // the window, else the monitor that shows it
};

// "Time-lapse Settings…" with the form filled in as choice says and confirmed, then "Start/Stop
// Time-lapse Recording" with its two notes acknowledged and savePath typed into the save dialog
// without an extension, as a user types a name. The path the recording writes (with the
// format's extension added by the dialog); empty, with test failures, when it did not start.
std::string startRecordingFromMenu(qtMainAppWindow& window, ScriptedDialogAnswerer& answers,
                                   const std::string& savePath, const RecordingChoice& choice = {});

// Closes window as a window manager's close button does, through the spontaneous close event the
// editor answers with its unsaved-changes question (script its answer first), and runs the event
// loop until the window is hidden or timeoutMs passed. True when it was hidden.
bool closeThroughWindowManager(QWidget& window, int timeoutMs = 5000);

// Whether a thread with the recorder's thread name runs in this process, as /proc lists it.
bool captureThreadRunning();
// No such thread is left within timeoutMs: a joined thread's entry in /proc may outlast the join
// by a moment on a loaded machine, while a thread never stopped stays.
bool captureThreadGone(int timeoutMs = 2000);

// A finished video as separate programs and libavformat read it.
struct VideoReport {
    bool probed = false; // ffprobe ran, found a video stream and printed no error
    std::string codec;   // ffprobe's codec name
    int width = 0, height = 0;
    int indexedFrames = -1; // the frame count the container's index gives
    int decodedFrames = -1; // the frames ffprobe decoded, one by one
    int packets = -1;       // libavformat's video packets
    double seconds = 0;     // libavformat's stream duration
    std::string errors;     // what ffprobe printed on standard error
};
VideoReport readVideo(const std::string& path);

// The video at path is whole: an H.264 stream with even sides of at least minFrames frames,
// every frame the index lists decoded without an error, one packet for each, a thirtieth of a
// second apiece.
::testing::AssertionResult videoIsWhole(const std::string& path, int minFrames);

} // namespace timelapsecheck

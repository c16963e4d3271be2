// The recording thread's loop and the session that owns the thread.
#include "interface/app/timelapsesession.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/screencapture.h"

#include <pthread.h>

#include <system_error>

TimelapseEnvironment realTimelapseEnvironment(std::uint32_t windowId) {
    TimelapseEnvironment environment;
    // The id is captured by value, so the recording thread can open the capture without going back
    // to the Qt window.
    environment.openCapture = [windowId] { return openScreenCapture(windowId); };
    environment.createSaver = [] { return std::unique_ptr<QMMediaSaver>(QMMediaSaver::create()); };
    environment.now = [] { return std::chrono::steady_clock::now(); };
    environment.sleep = sleepSeconds;
    return environment;
}

void sleepSeconds(float seconds) {
    // Clamped so that a damaged preference can neither overflow the duration nor block forever.
    const auto micros = std::int64_t(checked::clamp(double(seconds) * 1000000.0, 0.0, 1e9));
    if (micros <= 0) return;
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  std::chrono::microseconds(micros));
}

void recordTimelapse(TimelapseCaptureJob job, const TimelapseEnvironment& environment) {
    TimelapseSession& session = *job.session;
    std::unique_ptr<ScreenCapture> capture;
    IntImage image;
    // The capture is opened on first use and then kept. If opening fails it stays null, so the
    // next call tries again.
    auto grab = [&] {
        if (!capture) capture = environment.openCapture();
        return capture && capture->grab(image, job.cropToWindow);
    };

    bool grabbed = grab();
    // The flag is tested only between sleeps, so a stop during the wait takes effect when the
    // current interval is over.
    while (!grabbed && session.running) {
        environment.sleep(job.secondsBetweenCaptures);
        grabbed = grab();
    }
    // When stopped by now, no saver is created and the outcome stays TIMELAPSE_NOTHING_GRABBED, as
    // start set it.
    if (grabbed && session.running) {
        std::unique_ptr<QMMediaSaver> saver = environment.createSaver();
        const bool opened =
            saver && saver->open(session.outputPath, image.getWidth(), image.getHeight(),
                                 job.frameDuration, false, 44100, job.quality, job.videoFormat);
        if (opened) {
            bool framesOk = true;
            std::chrono::steady_clock::time_point t0 = environment.now();
            while (session.running) {
                // The write stands first in the condition so that it still runs after an earlier
                // failure; one failed frame keeps framesOk false to the end.
                framesOk = saver->writeVideoFrame(image) && framesOk;
                ++session.framesWritten;
                // Writing and grabbing are part of the interval; a slow frame is followed by
                // the next one at once.
                const float rest = job.secondsBetweenCaptures -
                                   std::chrono::duration<float>(environment.now() - t0).count();
                if (rest > 0) environment.sleep(rest);
                // The interval starts before the grab, so its time counts: with 0.1 seconds
                // between captures and 0.03 spent grabbing and writing, the sleep is 0.07.
                t0 = environment.now();
                grab();
            }
            // Finished even when a frame failed; only the outcome depends on framesOk.
            const bool finished = saver->finish();
            session.outcome = finished && framesOk ? TIMELAPSE_WRITTEN : TIMELAPSE_NOT_WRITTEN;
        } else {
            session.outputPath.clear();
            session.outcome = TIMELAPSE_NOT_WRITTEN;
        }
    }
    session.threadActive = false;
}

TimelapseSession::~TimelapseSession() {
    stop();
}

bool TimelapseSession::start(const std::string& path, TimelapseCaptureJob job,
                             TimelapseEnvironment environment) {
    // A thread that ended by itself stays joinable, so stop must be called before this session can
    // start again.
    if (thread.joinable()) return false;
    job.session = this;
    // All shared state is set before the thread exists. Were running set afterwards, the new
    // thread could find it false and end without recording.
    outputPath = path;
    outcome = TIMELAPSE_NOTHING_GRABBED;
    framesWritten = 0;
    running = true;
    threadActive = true;
    try {
        thread = std::thread(
            [job, environment = std::move(environment)] { recordTimelapse(job, environment); });
        // Named here rather than by the thread itself, so that it has its name once start returns.
        pthread_setname_np(thread.native_handle(), kTimelapseThreadName);
    } catch (const std::system_error&) {
        running = false;
        threadActive = false;
        return false;
    }
    return true;
}

// The outcome is read after the join, when the thread can no longer change it. On a second call
// there is nothing to join and the stored outcome is returned.
TimelapseOutcome TimelapseSession::stop() {
    running = false;
    if (thread.joinable()) thread.join();
    return TimelapseOutcome(outcome.load());
}

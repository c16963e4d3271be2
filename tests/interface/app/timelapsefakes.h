// Fakes of the time-lapse recorder's environment for tests: scripted grabs of flat colours on a
// fake clock, and a video writer that records what it was asked to write.
#pragma once

#include "interface/app/timelapsesession.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/screencapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace timelapsefakes {

using Clock = std::chrono::steady_clock;

// Grabs that succeed with a flat colour (its red sample is the grab's number) or fail, in a
// scripted order; the last entry repeats. Each grab takes grabCost on the fake clock.
struct Script {
    // Taken by the grabs, the clock and the sleep, which may run on a recording thread while the
    // test looks on. Being a mutex, it also keeps Script from being copied, so it is passed by
    // reference.
    std::mutex mutex;
    // Needs at least one entry before the first grab. With {5, -1, 9} the grabs give 5, a failure,
    // 9, 9 and so on.
    std::vector<int> reds; // -1: the grab fails
    std::size_t next = 0;
    int width = 4, height = 2;
    std::int64_t nowMicros = 0;
    std::int64_t grabCostMicros = 0;
    // Negative never stops. A stop also needs session to be set.
    std::int64_t stopAtMicros = -1; // a sleep reaching this clears running
    int sleeps = 0;
    TimelapseSession* session = nullptr;
    bool lastCropToWindow = false;

    // Takes the lock itself, so a caller must not hold it: std::mutex is not recursive and the
    // thread would block on itself. This is why grab and sleep call it outside their own locks.
    std::int64_t advance(std::int64_t micros) {
        std::lock_guard<std::mutex> lock(mutex);
        nowMicros += micros;
        return nowMicros;
    }
};

class FakeCapture : public ScreenCapture {
public:
    explicit FakeCapture(Script& script) : script(script) {}
    bool grab(IntImage& image, bool cropToWindow) override {
        {
            std::lock_guard<std::mutex> lock(script.mutex);
            script.lastCropToWindow = cropToWindow;
        }
        int red;
        {
            std::lock_guard<std::mutex> lock(script.mutex);
            // next keeps counting past the end of the list, so it stays the number of grabs tried,
            // while the index stops at the last entry.
            red = script.reds[std::min(script.next, script.reds.size() - 1)];
            ++script.next;
        }
        // A failing grab costs time too.
        script.advance(script.grabCostMicros);
        if (red < 0) return false;
        if (!image.reallocate(script.width, script.height, IntImage::INT_IMG_RGBA,
                              IntImage::INT_IMG_8))
            return false;
        // Four bytes to a pixel: 4 × 2 pixels make 32 bytes and eight rounds. The red is cut to
        // one byte, so the numbers in the script should stay within 0 to 255.
        for (std::size_t i = 0; i < image.getByteCount(); i += 4) {
            image.getData8()[i] = std::uint8_t(red);
            image.getData8()[i + 1] = image.getData8()[i + 2] = 0;
            image.getData8()[i + 3] = 255;
        }
        return true;
    }
    Script& script;
};

struct Written {
    // Kept apart from the saver, so that a test can still read the results after the saver is
    // gone.
    std::mutex mutex;
    bool created = false;
    std::string path;
    int width = 0, height = 0;
    MediaTime frameDuration;
    int audio = -1, sampleRate = 0, format = 0;
    float quality = 0;
    std::vector<int> frames; // red sample of each frame
    bool finished = false;
    bool openFails = false;
    // Differs from the size of frames if a frame was written after finish.
    std::size_t framesAtFinish = 0;
};

class FakeSaver : public QMMediaSaver {
public:
    explicit FakeSaver(Written& written) : written(written) {}
    using QMMediaSaver::open;
    using QMMediaSaver::writeVideoFrame;
    bool open(const std::string& path, int width, int height, const MediaTime* duration, int audio,
              int sampleRate, float quality, int format) override {
        // The arguments are recorded even when the opening is to fail, so a test can tell from
        // path that it was tried. duration must not be null.
        std::lock_guard<std::mutex> lock(written.mutex);
        written.path = path;
        written.width = width;
        written.height = height;
        written.frameDuration = *duration;
        written.audio = audio;
        written.sampleRate = sampleRate;
        written.quality = quality;
        written.format = format;
        return !written.openFails;
    }
    bool writeVideoFrame(const IntImage* frame) override {
        std::lock_guard<std::mutex> lock(written.mutex);
        // The first byte stands for the whole frame, since FakeCapture paints it in one colour.
        written.frames.push_back(frame->getData8()[0]);
        return true;
    }
    MediaTime getVideoTime() const override { return {}; }
    bool writeAudio(const std::vector<std::int32_t>*) override { return true; }
    MediaTime getAudioTime() const override { return {}; }
    bool finish() override {
        std::lock_guard<std::mutex> lock(written.mutex);
        written.finished = true;
        written.framesAtFinish = written.frames.size();
        return true;
    }
    Written& written;
};

// The functions hold references, so script and written must outlive the environment and whatever
// it made. A sleep only moves the fake clock and returns at once.
inline TimelapseEnvironment fakeEnvironment(Script& script, Written& written) {
    TimelapseEnvironment environment;
    environment.openCapture = [&script] { return std::make_unique<FakeCapture>(script); };
    environment.createSaver = [&written] {
        std::lock_guard<std::mutex> lock(written.mutex);
        written.created = true;
        return std::make_unique<FakeSaver>(written);
    };
    environment.now = [&script] {
        std::lock_guard<std::mutex> lock(script.mutex);
        return Clock::time_point(std::chrono::microseconds(script.nowMicros));
    };
    environment.sleep = [&script](float seconds) {
        // Rounded, because 0.01f is slightly below 0.01: cutting off would give 9999 microseconds
        // and not 10000.
        const std::int64_t now = script.advance(std::llround(double(seconds) * 1e6));
        std::lock_guard<std::mutex> lock(script.mutex);
        ++script.sleeps;
        // With stopAtMicros 250000 and the clock at 200000, a sleep of 0.1 s reaches 300000 and
        // clears running.
        if (script.stopAtMicros >= 0 && now >= script.stopAtMicros && script.session)
            script.session->running = false;
    };
    return environment;
}

// Waits, at most 20 seconds, until the writer holds count frames; false when it never did.
inline bool waitForFrames(Written& written, std::size_t count) {
    // Measured on the real clock, so a fake clock that stands still cannot make the wait endless.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            // Held only for the look at the frames, so that the writer can add more between two
            // rounds.
            std::lock_guard<std::mutex> lock(written.mutex);
            if (written.frames.size() >= count) return true;
        }
        if (Clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

} // namespace timelapsefakes

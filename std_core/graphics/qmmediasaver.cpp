// The video writer over the platform media layer: frames become YUY2 by fixed formulas here, so
// the samples in the file do not depend on the media library's own colour conversion.
#include "std_core/graphics/qmmediasaver.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/media.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// WMV3's format code: no encoder here writes it, and MP4-family files cannot carry it.
constexpr int kFormatWmv3 = 3;

// The value is narrowed to float before the fraction is cut off, so a double a hair under a whole
// number, such as 127.99999999999999, becomes 128 and not 127. Only the upper end is limited: the
// formulas in yuy2Row give at least 16 for 8-bit input, and a negative value must not reach the
// cast.
std::uint8_t yuvSample(double v) {
    float f = float(v);
    if (f > 255.0f) f = 255.0f;
    return std::uint8_t(f);
}

// Quality outside 0..1 (or NaN, from a damaged settings file) would make the root undefined.
float q15Of(float quality) {
    const float q = float(checked::clamp(quality, 0.0, 1.0));
    // This is q to the power 1.5: 0 and 1 stay put and the middle is pulled down, so quality 0.25
    // gives 0.125.
    return std::sqrt(q) * q;
}

} // namespace

QMMediaSaver* QMMediaSaver::create() {
    return new QMMediaSaverFFmpeg();
}

bool QMMediaSaver::isAudioBehind() const {
    // Equal times count as ahead, so exactly one of this pair is true. With audio off the audio
    // time stays at 0, and audio then counts as behind once the video time is above 0.
    return getAudioTime().seconds() < getVideoTime().seconds();
}

bool QMMediaSaver::isAudioAhead() const {
    return getAudioTime().seconds() >= getVideoTime().seconds();
}

void QMMediaSaver::getFormats(std::vector<std::string>& extensions, std::vector<std::string>* names,
                              std::vector<QMMediaFormat>* formats) const {
    static const char* const kExtensions[] = {"mov", "m4v", "mp4"};
    static const char* const kNames[] = {"h.264 (mov)", "h.264 (m4v)", "h.264 (mp4)"};
    for (int i = 0; i < 3; ++i) {
        // Entries at the same index belong together across the lists, so each pass appends to
        // every list the caller supplied.
        extensions.push_back(kExtensions[i]);
        if (names) names->push_back(kNames[i]);
        if (formats) formats->push_back(QMMediaFormat{true, 8, 1});
    }
}

void yuy2Row(const IntImage& frame, int y, int width, std::uint8_t* out) {
    // A row below the frame is still written in full, as black, because the output buffer keeps
    // bytes from the previous frame.
    const bool rowInside = y >= 0 && y < frame.getHeight() && !frame.isEmpty();
    for (int j = 0; j < width / 2; ++j) {
        std::uint8_t p0[4] = {0, 0, 0, 255}, p1[4] = {0, 0, 0, 255};
        // Both pixels must exist: in a frame 5 wide, the pair 4 and 5 is black although pixel 4 is
        // there.
        if (rowInside && 2 * j + 1 < frame.getWidth()) {
            frame.getPixel8(2 * j, y, p0);
            frame.getPixel8(2 * j + 1, y, p1);
        }
        const double r0 = p0[0], g0 = p0[1], b0 = p0[2];
        const double r1 = p1[0], g1 = p1[1], b1 = p1[2];
        std::uint8_t* o = out + std::size_t(j) * 4;
        // A pure red left pixel (255, 0, 0) gives Y 81.535, U 90.26 and V 239.945, stored as 81,
        // 90 and 239. Black gives 16, 128, 128.
        o[0] = yuvSample(0.257 * r0 + 0.504 * g0 + 0.098 * b0 + 16);
        o[1] = yuvSample(-0.148 * r0 - 0.291 * g0 + 0.439 * b0 + 128);
        o[2] = yuvSample(0.257 * r1 + 0.504 * g1 + 0.098 * b1 + 16);
        o[3] = yuvSample(0.439 * r0 - 0.368 * g0 - 0.071 * b0 + 128);
    }
}

std::uint32_t meanBitRate(float quality, int width, int height) {
    // Multiplying as doubles keeps large sides from overflowing int, and a negative side counts as
    // 0.
    const double pixels = double(std::max(width, 0)) * double(std::max(height, 0));
    const float g = float(std::trunc(pixels * 0.3));
    // For 1920 × 1080 the ends are 622080 and 20736000; quality 0.25 weighs the gap by 0.125 and
    // gives 3136320.
    const float rate = g + (float(10.0 * pixels) - g) * q15Of(quality);
    return checked::scaledToSample<std::uint32_t>(rate, 4294967295.0);
}

std::uint32_t gopSize(float quality, float framesPerSecond) {
    const float a = std::trunc(2.0f * framesPerSecond);
    const float b = std::trunc(framesPerSecond * 0.25f);
    // At 30 frames per second a is 60 and b is 7, so quality 0.25 gives 60 − 53 × 0.125 = 53.375
    // before conversion.
    return checked::scaledToSample<std::uint32_t>(a - (a - b) * q15Of(quality), 4294967295.0);
}

QMMediaSaverFFmpeg::QMMediaSaverFFmpeg() : writer(std::make_unique<MediaWriter>()) {}

// The media writer finishes a file still open, so that what was written stays playable.
QMMediaSaverFFmpeg::~QMMediaSaverFFmpeg() = default;

bool QMMediaSaverFFmpeg::open(const std::string& path, int width, int height,
                              const MediaTime* frameDuration, int audio, int sampleRate,
                              float quality, int format) {
    // An earlier file is completed rather than abandoned without its index.
    finish();
    this->format = format;
    videoStream = 0;
    audioStream = 1;
    framesWritten = 0;
    samplesWritten = 0;
    // A sample left over from the previous file would otherwise open this one and shift its
    // channels.
    pendingAudio.clear();
    // YUY2 stores pixels in pairs that share U and V, so 1921 becomes 1920.
    this->width = width & ~1;
    this->height = height & ~1;
    this->quality = quality;
    this->sampleRate = sampleRate;
    audioEnabled = audio == 1;
    if (frameDuration) {
        frameDurationValue = int(std::clamp<std::int64_t>(frameDuration->value, INT_MIN, INT_MAX));
        frameDurationTimescale = frameDuration->timescale;
    }
    // A duration of 1001 at timescale 30000 gives about 29.97; a zero duration gives 0 instead of
    // a division by zero.
    framesPerSecond =
        frameDurationValue != 0 ? float(frameDurationTimescale) / float(frameDurationValue) : 0.0f;

    // The result starts as a failure and changes to success only if the writer opens the file.
    MediaResult result = MediaResult::failure("WMV3 video cannot be written");
    if (!frameDuration) result = MediaResult::failure("no frame duration");
    if (frameDuration && format != kFormatWmv3) {
        MediaWriterSettings settings;
        settings.width = this->width;
        settings.height = this->height;
        settings.frameDurationValue = frameDurationValue;
        settings.frameDurationTimescale = frameDurationTimescale;
        settings.videoBitRate = meanBitRate(quality, this->width, this->height);
        settings.gopSize = int(std::min<std::uint32_t>(gopSize(quality, framesPerSecond), INT_MAX));
        settings.audio = audioEnabled;
        settings.sampleRate = sampleRate;
        settings.channels = channels;
        result = writer->open(path, settings);
        if (result) {
            try {
                // The buffer is sized once per file; writeVideoFrame fills it in place and relies
                // on this size.
                yuy2.assign(std::size_t(this->width / 2) * 4 * std::size_t(this->height), 0);
            } catch (const std::bad_alloc&) {
                // The file is already open at this point, so it is completed before the failure is
                // reported.
                writer->finish();
                result = MediaResult::failure("out of memory");
            }
        }
    }
    if (!result) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        std::fprintf(stderr, "could not initialize sink writer...\n");
        return false;
    }
    return true;
}

bool QMMediaSaverFFmpeg::writeVideoFrame(const IntImage* frame) {
    // Counting comes before the checks, so a missing or failed frame leaves a gap and later frames
    // keep their times.
    const std::int64_t index = framesWritten++;
    if (!frame || !writer->isOpen()) return false;
    const std::size_t rowBytes = std::size_t(width / 2) * 4;
    // Rows can be converted in parallel because each one writes only its own rowBytes stretch of
    // the buffer.
    parallelFor(height, [&](int y) { yuy2Row(*frame, y, width, yuy2.data() + rowBytes * y); });
    const MediaFrame yuyvFrame{yuy2.data(), width, height, std::ptrdiff_t(rowBytes),
                               MEDIA_PIXEL_YUY2};
    const MediaResult result = writer->writeVideoFrame(yuyvFrame, index);
    if (!result) std::fprintf(stderr, "writing video failed: %s\n", result.message.c_str());
    return bool(result);
}

MediaTime QMMediaSaverFFmpeg::getVideoTime() const {
    // Multiplying the count keeps the time exact, with no rounding to add up: 30 frames of
    // 1001/30000 give 30030/30000 seconds.
    return MediaTime{framesWritten * frameDurationValue, frameDurationTimescale};
}

bool QMMediaSaverFFmpeg::writeAudio(const std::vector<std::int32_t>* samples) {
    if (!audioEnabled || !samples || samples->empty()) return true;
    // Samples are counted before the write, so the audio time moves on even when writing fails.
    samplesWritten += std::int64_t(samples->size());
    MediaResult result = MediaResult::failure("no video file is open");
    if (writer->isOpen()) {
        try {
            // Interleaved channels go to the encoder in whole sample frames; a remainder
            // waits for the next call rather than shifting the channels.
            for (const std::int32_t s : *samples)
                pendingAudio.push_back(std::int16_t(std::uint16_t(std::uint32_t(s) & 0xFFFFu)));
            // With two channels, five waiting samples make two frames; the fifth stays in
            // pendingAudio.
            const std::size_t frames = pendingAudio.size() / std::size_t(channels);
            result = writer->writeAudio(pendingAudio.data(), std::int64_t(frames));
            // The frames handed over are dropped whether or not the write succeeded, so they are
            // not sent twice.
            pendingAudio.erase(pendingAudio.begin(),
                               pendingAudio.begin() +
                                   std::ptrdiff_t(frames * std::size_t(channels)));
        } catch (const std::bad_alloc&) {
            result = MediaResult::failure("out of memory");
        }
    }
    if (!result) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        std::fprintf(stderr, "writing audio failed\n");
    }
    return bool(result);
}

MediaTime QMMediaSaverFFmpeg::getAudioTime() const {
    // The count covers all channels, so 88200 stereo samples at 44100 are one second.
    return MediaTime{samplesWritten / std::max(channels, 1), sampleRate};
}

bool QMMediaSaverFFmpeg::finish() {
    // The counters are left alone, so both times still report the finished file's length until the
    // next open.
    const MediaResult result = writer->finish();
    if (!result)
        std::fprintf(stderr, "could not finish the video file: %s\n", result.message.c_str());
    return bool(result);
}

// QMMediaSaver, the video writer the exporter and the time-lapse recorder drive frame by frame:
// H.264 in MOV, MP4 or M4V from IntImage frames, with optional AAC audio from 16-bit samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IntImage;
class MediaWriter;

// A rational time: value / timescale seconds.
struct MediaTime {
    std::int64_t value = 0;
    int timescale = 0;

    // 0 when the timescale is 0.
    double seconds() const { return timescale == 0 ? 0.0 : double(value) / double(timescale); }
};

// One entry of the format list: video, 8 bits per sample, and the format code open takes.
struct QMMediaFormat {
    bool video = true;
    int bitsPerSample = 8;
    int formatCode = 1;
};

class QMMediaSaver {
public:
    // A writer for this platform, owned by the caller.
    static QMMediaSaver* create();
    virtual ~QMMediaSaver() = default;

    // Starts the file; the container follows the extension (.mov, .mp4, .m4v). Odd sides become
    // one pixel smaller. Audio is on only when audio is 1. Format 1 is H.264; format 3 (WMV3)
    // cannot be written here and fails.
    virtual bool open(const std::string& path, int width, int height,
                      const MediaTime* frameDuration, int audio, int sampleRate, float quality,
                      int format) = 0;
    bool open(const std::string& path, int width, int height, const MediaTime& frameDuration,
              bool audio, int sampleRate, float quality, int format) {
        return open(path, width, height, &frameDuration, audio ? 1 : 0, sampleRate, quality,
                    format);
    }
    // The next frame, shown from frame count × frame duration. Pixels outside the frame are
    // black; a failed frame still uses up its time slot.
    virtual bool writeVideoFrame(const IntImage* frame) = 0;
    bool writeVideoFrame(const IntImage& frame) { return writeVideoFrame(&frame); }
    // Where the next video frame starts.
    virtual MediaTime getVideoTime() const = 0;
    virtual void endVideo() {}
    // Interleaved samples; only the low 16 bits of each are used. True when audio is off.
    virtual bool writeAudio(const std::vector<std::int32_t>* samples) = 0;
    virtual MediaTime getAudioTime() const = 0;
    virtual void endAudio() {}
    // Completes the file; false when it could not be completed. True, doing nothing, when no
    // file is open (after a failed open, too).
    virtual bool finish() = 0;
    virtual bool isAudioBehind() const;
    virtual bool isAudioAhead() const;
    // Appends the writable extensions and, when asked, their display names and format records.
    virtual void getFormats(std::vector<std::string>& extensions, std::vector<std::string>* names,
                            std::vector<QMMediaFormat>* formats) const;
};

// The frame's row y as YUY2 bytes Y0 U Y1 V for width / 2 pixel pairs (BT.601 limited range,
// U and V from the left pixel of each pair); a pair not wholly inside the frame is black.
void yuy2Row(const IntImage& frame, int y, int width, std::uint8_t* out);
// Mean bits per second for quality 0..1: 0.3 bits per pixel at 0 up to 10 at 1.
std::uint32_t meanBitRate(float quality, int width, int height);
// Frames between keyframes for quality 0..1: two seconds at 0 down to a quarter second at 1;
// 0 below 4 frames per second at full quality (the writer then makes every frame a keyframe).
std::uint32_t gopSize(float quality, float framesPerSecond);

// The writer on the platform's media layer. Fields as the exporter and recorder see them.
class QMMediaSaverFFmpeg : public QMMediaSaver {
public:
    QMMediaSaverFFmpeg();
    ~QMMediaSaverFFmpeg() override;
    QMMediaSaverFFmpeg(const QMMediaSaverFFmpeg&) = delete;
    QMMediaSaverFFmpeg& operator=(const QMMediaSaverFFmpeg&) = delete;

    using QMMediaSaver::open;
    using QMMediaSaver::writeVideoFrame;
    bool open(const std::string& path, int width, int height, const MediaTime* frameDuration,
              int audio, int sampleRate, float quality, int format) override;
    bool writeVideoFrame(const IntImage* frame) override;
    MediaTime getVideoTime() const override;
    bool writeAudio(const std::vector<std::int32_t>* samples) override;
    MediaTime getAudioTime() const override;
    bool finish() override;

    std::uint32_t videoStream = 0; // stream indices in the file
    std::uint32_t audioStream = 1;
    bool audioEnabled = true;
    int format = 1;
    int width = 0;  // always even
    int height = 0; // always even
    float framesPerSecond = 30;
    int frameDurationValue = 0;
    int frameDurationTimescale = 0;
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16;
    float quality = 1;
    std::int64_t framesWritten = 0;
    std::int64_t samplesWritten = 0; // all channels counted

private:
    std::unique_ptr<MediaWriter> writer;
    std::vector<std::uint8_t> yuy2;
    std::vector<std::int16_t> pendingAudio; // samples short of a whole frame of all channels
};

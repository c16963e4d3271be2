// Writing H.264 video, optionally with AAC audio, into MOV, MP4 and M4V files frame by frame.
// Frames are plain pixel buffers, so the video saver, the tests and the benchmarks share one path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum MediaPixelFormat {
    MEDIA_PIXEL_RGBA8, // bytes R, G, B, A per pixel; alpha is ignored
    MEDIA_PIXEL_BGRA8, // bytes B, G, R, A per pixel; alpha is ignored
    MEDIA_PIXEL_YUY2,  // bytes Y0, U, Y1, V per pixel pair, BT.601 limited range, stored as given
};

// One frame to encode. Rows are `stride` bytes apart; a frame larger than the file contributes
// its top-left part, a smaller one is padded with black (for YUY2, whole black pixel pairs).
struct MediaFrame {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    MediaPixelFormat format = MEDIA_PIXEL_RGBA8;
};

// ok, or not ok with a one-line reason for the log.
struct MediaResult {
    bool ok = true;
    std::string message;

    explicit operator bool() const { return ok; }
    static MediaResult success() { return {}; }
    static MediaResult failure(std::string why) { return {false, std::move(why)}; }
};

// How the file is encoded. The container follows the path's extension: ".mov", ".mp4" or
// ".m4v" (an MP4-family file for media players), in any letter case.
struct MediaWriterSettings {
    int width = 0; // odd sides become one pixel smaller: 4:2:0 video needs even sides
    int height = 0;
    // One frame lasts value / timescale seconds; frame n starts at n × that.
    std::int64_t frameDurationValue = 1;
    int frameDurationTimescale = 30;
    std::int64_t videoBitRate = 0; // mean bits per second; 0 lets the encoder pick its quality
    int gopSize = 30;              // frames from one keyframe to the next; below 1 means 1
    bool audio = false;            // an AAC stream fed by writeAudio
    int sampleRate = 44100;        // samples per second and channel; one AAC supports
    int channels = 2;              // 1 to 8
    std::int64_t audioBitRate = 128000;
};

// One output file. Used by one thread at a time; different writers may run on different threads.
class MediaWriter {
public:
    MediaWriter();
    // Finishes a file still open, so that what was written stays playable.
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Creates the file and starts its streams. A file still open from an earlier call is
    // finished first. On failure nothing stays open and no file is left behind.
    MediaResult open(const std::string& path, const MediaWriterSettings& settings);
    bool isOpen() const;
    // The encoded frame size (the opened size made even); 0 when not open.
    int width() const;
    int height() const;

    // Encodes the frame shown from frameIndex × the frame duration until the next frame.
    // Indices must grow from call to call but may skip; a skipped slot shows the previous frame.
    MediaResult writeVideoFrame(const MediaFrame& frame, std::int64_t frameIndex);
    // Appends sampleFrames × channels interleaved 16-bit samples to the audio stream, timed
    // by the samples written so far.
    MediaResult writeAudio(const std::int16_t* interleaved, std::int64_t sampleFrames);
    // Drains the encoders, writes the index and closes the file; the result says whether the
    // file is complete. Does nothing and succeeds when no file is open.
    MediaResult finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

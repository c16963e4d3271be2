// Video encoding speed: MediaWriter from RGBA frames and the video saver from IntImage frames,
// beside the ffmpeg command line encoding the same raw frames with the same settings.
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmmediasaver.h"
#include "std_core/platform/media.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The process id keeps two runs at the same time from writing to each other's files, and the name
// keeps the files of one run apart.
std::string scratchPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("strenna_media_bench_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// A gradient with a square moving across it, so that every frame has motion to code.
std::vector<std::uint8_t> rgbaFrame(int width, int height, int index) {
    // Widening before the multiplication keeps the size out of int arithmetic. A 1280x720 frame
    // takes 3,686,400 bytes.
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // The left edge moves 16 pixels per frame and wraps at the width: frame 10 of a 1280
            // wide clip covers x 160 to 223, and frame 80 starts at 0 again. In small frames the
            // square is cut at the border, since only x and y inside the frame are visited.
            const bool square = x >= index * 16 % width && x < index * 16 % width + 64 &&
                                y >= height / 3 && y < height / 3 + 64;
            p[0] = square ? 255 : std::uint8_t(x * 255 / width);
            p[1] = square ? 240 : std::uint8_t(y * 255 / height);
            // The diagonal ramp shifts by 4 per frame and wraps at 256, so the blue channel
            // changes over the entire frame and not just around the square.
            p[2] = std::uint8_t((x + y + index * 4) & 255);
            p[3] = 255;
        }
    return bytes;
}

// Builds all frames before timing starts, so that only encoding is measured. The price is memory:
// 48 frames of 1280x720 hold about 177 MB at once.
std::vector<std::vector<std::uint8_t>> rgbaFrames(int width, int height, int count) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < count; ++i) frames.push_back(rgbaFrame(width, height, i));
    return frames;
}

// The saver's settings at quality 1 and 30 frames per second.
MediaWriterSettings settingsFor(int width, int height) {
    MediaWriterSettings s;
    s.width = width;
    s.height = height;
    // A frame lasts 1000/30000 of a second, which is 30 frames per second. The 30.0f passed to
    // gopSize and the command line's -r 30 have to agree with it.
    s.frameDurationValue = 1000;
    s.frameDurationTimescale = 30000;
    s.videoBitRate = meanBitRate(1.0f, width, height);
    s.gopSize = int(gopSize(1.0f, 30.0f));
    return s;
}

void reportFrames(benchmark::State& state, int width, int height, int frames) {
    const double perIteration = double(frames);
    // Items are pixels over all frames, which makes runs of different frame sizes comparable.
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height * frames);
    // The flag multiplies the value by the iteration count and divides by the elapsed time. With
    // 48 frames per iteration and half a second for each, the counter shows 96.
    state.counters["frames_per_second"] =
        benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: width, height, frames per file. Open, frames and finish are all timed.
void BM_MediaWriter_RGBA8(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int count = int(state.range(2));
    const auto frames = rgbaFrames(width, height, count);
    const std::string path = scratchPath("writer.mp4");
    for (auto _ : state) {
        MediaWriter writer;
        // SkipWithError only marks the run as failed and does not leave the loop, hence the break.
        // The scratch file is still removed afterwards.
        if (!writer.open(path, settingsFor(width, height))) {
            state.SkipWithError("open failed");
            break;
        }
        // Frames go in ascending order, with i as their index. The descriptor points into frames
        // and gives the row stride in bytes, 5120 at a width of 1280.
        for (int i = 0; i < count; ++i)
            writer.writeVideoFrame(
                {frames[std::size_t(i)].data(), width, height, width * 4, MEDIA_PIXEL_RGBA8}, i);
        writer.finish();
    }
    std::remove(path.c_str());
    reportFrames(state, width, height, count);
}
BENCHMARK(BM_MediaWriter_RGBA8)
    ->Args({1280, 720, 48})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frames and settings through the ffmpeg command line, reading raw RGBA from a file.
void BM_FfmpegCommandLine_RGBA8(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int count = int(state.range(2));
    // Probed before any scratch file is written, so the early return leaves nothing to remove.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
        state.SkipWithError("the ffmpeg command line is not installed");
        return;
    }
    // The inner scope closes the stream before the first run, so that ffmpeg finds the file
    // complete. Frames are made one at a time here, so only one is in memory.
    const std::string raw = scratchPath("frames.rgba"), out = scratchPath("cli.mp4");
    {
        std::ofstream file(raw, std::ios::binary);
        for (int i = 0; i < count; ++i) {
            const auto bytes = rgbaFrame(width, height, i);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    const MediaWriterSettings s = settingsFor(width, height);
    // One rate serves as target, maximum and buffer size, so the buffer holds one second of video.
    const std::string rate = std::to_string(s.videoBitRate);
    const std::string command =
        "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(width) + "x" +
        std::to_string(height) + " -r 30 -i " + raw +
        " -c:v libx264 -profile:v main -preset medium -bf 0 -g " + std::to_string(s.gopSize) +
        " -b:v " + rate + " -maxrate " + rate + " -bufsize " + rate +
        " -pix_fmt yuv420p -colorspace smpte170m -color_range tv " + out;
    // Each iteration also pays for starting the shell and ffmpeg and for reading the raw file,
    // whereas MediaWriter gets its frames from memory. The -y option lets each pass overwrite the
    // output of the one before.
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    std::remove(raw.c_str());
    std::remove(out.c_str());
    reportFrames(state, width, height, count);
}
// The encoding happens in a child process, whose CPU time is not charged to this one, so only
// wall-clock time is meaningful.
BENCHMARK(BM_FfmpegCommandLine_RGBA8)
    ->Args({1280, 720, 48})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The saver as the exporter and the recorder use it: YUY2 rows, then the encoder.
void BM_QMMediaSaver_Write(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int count = int(state.range(2));
    std::vector<IntImage> frames;
    // The images are filled ahead of the timed loop. The copy relies on both sides holding tightly
    // packed RGBA bytes, width * height * 4 of them.
    for (int i = 0; i < count; ++i) {
        const auto bytes = rgbaFrame(width, height, i);
        IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        std::copy(bytes.begin(), bytes.end(), image.getData8());
        frames.push_back(std::move(image));
    }
    const std::string path = scratchPath("saver.mp4");
    for (auto _ : state) {
        QMMediaSaverFFmpeg saver;
        // The frame duration and the quality of 1.0f match settingsFor, so at equal frame size the
        // result can be set beside the MediaWriter run.
        if (!saver.open(path, width, height, MediaTime{1000, 30000}, false, 44100, 1.0f, 1)) {
            state.SkipWithError("open failed");
            break;
        }
        for (const IntImage& frame : frames) saver.writeVideoFrame(frame);
        saver.finish();
    }
    std::remove(path.c_str());
    reportFrames(state, width, height, count);
}
// The first two cases encode about 50 and 44 million pixels per iteration, the last only 409,600.
// There the cost of opening, finishing and handling each frame weighs far more.
BENCHMARK(BM_QMMediaSaver_Write)
    ->Args({1920, 1080, 24})
    ->Args({1280, 720, 48})
    ->Args({64, 64, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The saver's own share of a frame: the YUY2 rows alone, without the encoder.
void BM_Yuy2Rows_RGBA8(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const auto bytes = rgbaFrame(width, height, 0);
    IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::copy(bytes.begin(), bytes.end(), image.getData8());
    // YUY2 stores two pixels in four bytes, so a row needs two bytes per pixel, 3840 at a width of
    // 1920. All rows overwrite this one buffer.
    std::vector<std::uint8_t> out(std::size_t(width) * 2);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) yuy2Row(image, y, width, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}
// The rows are converted by a plain loop on the calling thread, so the default CPU time is kept
// here.
BENCHMARK(BM_Yuy2Rows_RGBA8)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace

// GIF encoding and decoding speed and file size: our writer on the median-cut and exact-palette
// paths and our reader on a long animation, beside gifsicle -O2 and ffmpeg on the same frames.
#include "std_core/graphics/gifreader.h"
#include "std_core/graphics/gifwriter.h"

#include "bench/benchgifs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using benchgif::gradientFrame;
using benchgif::kDelay;
using benchgif::kSide;
using benchgif::writeGifFile;

// Measures GIF encoding and decoding on generated frames, with external tools run through the
// shell on the same pictures. An encode case turns its first argument into a frame maker and its
// second into a frame count, prepares its input before the loop, and reports through one shared
// function so the rows have the same counters. The decode cases share a 500-frame file that is
// written on first use and deleted at program exit. Scratch names carry the process id, so two
// runs at once do not overwrite each other's files.
std::string scratchPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("strenna_gif_bench_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// The error_code overload does not throw, so a file that was never produced reports as 0 bytes.
double fileBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0.0 : double(size);
}

// A flat three-colour sprite over a flat background with a transparent hole: a few colours,
// so every frame takes the exact palette.
std::vector<std::uint8_t> flatFrame(int index) {
    std::vector<std::uint8_t> bytes(std::size_t(kSide) * kSide * 4);
    // The remainder keeps the 64-pixel sprite inside the frame, which needs kSide to be above 64.
    // It moves 5 pixels right and 3 down per frame: frame 10 puts it at (50, 30) until the
    // remainder wraps it round.
    const int sx = (index * 5) % (kSide - 64), sy = (index * 3) % (kSide - 64);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &bytes[(std::size_t(y) * kSide + std::size_t(x)) * 4];
            const std::uint8_t sky[4] = {90, 160, 220, 255};
            std::memcpy(p, sky, 4);
            // The hole keeps the sky's colour and changes only alpha. The sprite is drawn after it
            // and covers it where they overlap, as in frame 0.
            if (x < 32 && y < 32) p[3] = 0;
            if (x >= sx && x < sx + 64 && y >= sy && y < sy + 64) {
                // Splits the sprite into 16-pixel blocks with diagonal colour bands: offset (20,
                // 40) is block (1, 2), and 3 % 3 picks the first colour.
                const int part = ((x - sx) / 16 + (y - sy) / 16) % 3;
                const std::uint8_t colours[3][4] = {
                    {240, 200, 40, 255}, {200, 60, 40, 255}, {20, 20, 30, 255}};
                std::memcpy(p, colours[part], 4);
            }
        }
    return bytes;
}

using FrameMaker = std::vector<std::uint8_t> (*)(int);

// Holds all frames in memory at once so that generating them stays out of the timed loop; at four
// bytes per pixel the cost grows directly with count.
std::vector<std::vector<std::uint8_t>> makeFrames(FrameMaker make, int count) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < count; ++i) frames.push_back(make(i));
    return frames;
}

// Writes the frames back to back with no header, so the reader must be told size and pixel format.
// One frame is held at a time.
void writeRawFile(const std::string& path, FrameMaker make, int count) {
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        const auto bytes = make(i);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

// Tries both spellings because gifsicle answers to --version and ffmpeg to -version. The second
// command runs only if the first fails, and the output is discarded to keep the report readable.
bool haveTool(const char* tool) {
    return std::system((std::string(tool) + " --version > /dev/null 2>&1").c_str()) == 0 ||
           std::system((std::string(tool) + " -version > /dev/null 2>&1").c_str()) == 0;
}

// Items are pixels. The frame counter is given per iteration and the library scales it by
// iterations and elapsed time: 100 frames, 2 iterations and 4 seconds give 50 frames per second.
void reportFrames(benchmark::State& state, int frames, double bytes) {
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide * frames);
    state.counters["frames_per_second"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_bytes"] = bytes;
}

// Zero selects the gradient; any other value selects the flat sprite.
FrameMaker makerFor(int which) {
    return which == 0 ? gradientFrame : flatFrame;
}

// Argument 0: which frames (0 gradient and sprite, median cut; 1 flat sprite, exact palette);
// argument 1: frame count. Opening, all frames and closing are timed.
void BM_GifEncode(benchmark::State& state) {
    const FrameMaker make = makerFor(int(state.range(0)));
    const int count = int(state.range(1));
    const auto frames = makeFrames(make, count);
    const std::string path = scratchPath("ours.gif");
    for (auto _ : state) {
        // A new writer for each iteration, used in the fixed order header, frames, trailer. The
        // path is reused, so the last iteration's file is the one measured below.
        GifWriter writer;
        if (!gifWriteHeader(writer, path, kSide, kSide, kDelay)) {
            state.SkipWithError("open failed");
            break;
        }
        for (const auto& f : frames) writer.writeFrame(f.data(), kSide, kSide, kDelay);
        gifWriteTrailer(writer);
    }
    // The size has to be read before the file is removed.
    reportFrames(state, count, fileBytes(path));
    std::remove(path.c_str());
}
// Wall-clock time puts these rows on the same footing as the external tools, whose work is done in
// child processes.
BENCHMARK(BM_GifEncode)
    ->Name("BM_GifEncode_MedianCut_RGBA8/512x512x100")
    ->Args({0, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GifEncode)
    ->Name("BM_GifEncode_ExactPalette_RGBA8/512x512x100")
    ->Args({1, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ffmpeg from the same raw frames: one palette for the animation from palettegen, mapped with
// paletteuse (its default dithering), as its documentation recommends for GIF.
void BM_GifEncode_Ffmpeg(benchmark::State& state) {
    if (!haveTool("ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const FrameMaker make = makerFor(int(state.range(0)));
    const int count = int(state.range(1));
    const std::string raw = scratchPath("frames.rgba"), out = scratchPath("ffmpeg.gif");
    writeRawFile(raw, make, count);
    // The size and format options stand before -i because they describe the headerless input. The
    // split feeds the same frames to palettegen and paletteuse, and -y lets later iterations
    // overwrite the output without a prompt.
    const std::string command =
        "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(kSide) + "x" +
        std::to_string(kSide) + " -r 25 -i " + raw +
        " -filter_complex \"[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse\" " + out;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    reportFrames(state, count, fileBytes(out));
    std::remove(raw.c_str());
    std::remove(out.c_str());
}
// Two iterations keep the run short; wall-clock time is needed because CPU time spent in the child
// is not counted for this process.
BENCHMARK(BM_GifEncode_Ffmpeg)
    ->Name("BM_GifEncode_Ffmpeg_MedianCut_RGBA8/512x512x100")
    ->Args({0, 100})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GifEncode_Ffmpeg)
    ->Name("BM_GifEncode_Ffmpeg_ExactPalette_RGBA8/512x512x100")
    ->Args({1, 100})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// gifsicle reads GIF only, so it gets our file of the same frames and re-optimises it with -O2
// (frame differences cropped and made transparent); its time is on top of our encoding.
void BM_GifEncode_GifsicleO2(benchmark::State& state) {
    if (!haveTool("gifsicle")) {
        state.SkipWithError("gifsicle is not installed");
        return;
    }
    const FrameMaker make = makerFor(int(state.range(0)));
    const int count = int(state.range(1));
    const std::string in = scratchPath("gifsicle_in.gif"), out = scratchPath("gifsicle.gif");
    // Encoding the input happens before the loop, so the reported time is gifsicle's alone,
    // including its process start.
    if (!writeGifFile(in, make, count)) {
        state.SkipWithError("writing the input failed");
        return;
    }
    const std::string command = "gifsicle -O2 " + in + " -o " + out;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gifsicle failed");
            break;
        }
    }
    reportFrames(state, count, fileBytes(out));
    std::remove(in.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_GifEncode_GifsicleO2)
    ->Name("BM_GifEncode_GifsicleO2_MedianCut_RGBA8/512x512x100")
    ->Args({0, 100})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GifEncode_GifsicleO2)
    ->Name("BM_GifEncode_GifsicleO2_ExactPalette_RGBA8/512x512x100")
    ->Args({1, 100})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 500-frame file both decoders read, written once by our encoder.
const std::string& decodeInput() {
    static const std::string path = [] {
        const std::string p = scratchPath("decode500.gif");
        writeGifFile(p, gradientFrame, 500);
        return p;
    }();
    return path;
}

std::vector<std::uint8_t> readAll(const std::string& path) {
    // Stream buffer iterators copy raw bytes without skipping whitespace, which binary data needs.
    // A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decoding, composing and the callback's copy of every frame, as the importer does.
void BM_GifDecode(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = readAll(decodeInput());
    // Sized for one kSide by kSide RGBA frame and reused, so the callback does not allocate; a
    // larger decoded frame would not fit.
    std::vector<std::uint8_t> copy(std::size_t(kSide) * kSide * 4);
    int frames = 0;
    for (auto _ : state) {
        // Reset for each pass, so the check after the loop sees the count of the last pass rather
        // than a running sum.
        frames = 0;
        loadGifFromMemory(
            bytes.data(), bytes.size(),
            [&](unsigned char* rgba, int width, int height) {
                std::memcpy(copy.data(), rgba, std::size_t(width) * height * 4);
                ++frames;
            },
            nullptr);
        benchmark::DoNotOptimize(copy.data());
    }
    if (frames != 500) state.SkipWithError("the file did not decode whole");
    reportFrames(state, 500, double(bytes.size()));
}
BENCHMARK(BM_GifDecode)
    ->Name("BM_GifDecode_RGBA8/512x512x500")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GifDecode_Ffmpeg(benchmark::State& state) {
    if (!haveTool("ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    // The call to decodeInput writes the file, if needed, before timing starts. One decoder thread
    // is requested, and raw RGBA output to /dev/null makes ffmpeg produce full pixels without
    // storing them.
    const std::string command = "ffmpeg -loglevel error -threads 1 -i " + decodeInput() +
                                " -f rawvideo -pix_fmt rgba -y /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    reportFrames(state, 500, fileBytes(decodeInput()));
}
BENCHMARK(BM_GifDecode_Ffmpeg)
    ->Name("BM_GifDecode_Ffmpeg_RGBA8/512x512x500")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Removes the shared decode input when the benchmarks end.
struct ScratchCleanup {
    // Rebuilds the name instead of calling decodeInput: that function's static string is
    // constructed later than this global and so is destroyed before this destructor runs. If no
    // decode case ran, the removal simply fails.
    ~ScratchCleanup() { std::remove(scratchPath("decode500.gif").c_str()); }
} scratchCleanup;

} // namespace

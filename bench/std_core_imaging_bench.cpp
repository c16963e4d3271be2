// Encoding and decoding of a 4096 x 1024 sprite sheet through the imaging layer, with
// ImageMagick's convert on the same pixels beside the PNG cases when it is installed.
#include "std_core/platform/imaging.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Encodes and decodes one generated sprite sheet as PNG, TIFF and JPEG, and runs the PNG work
// through an external command for comparison. The sheet is built once and kept in static storage,
// and the encoders receive a view that points into it. Two shared routines run the library cases
// and a third runs the command; each creates its own temporary files and removes them at the end,
// so cases that use the same file name do not depend on one another when run in sequence.
constexpr int kWidth = 4096, kHeight = 1024;

// 64 x 64 cells on a transparent background, each a filled disc of its own colour with a
// darker outline: the flat areas and hard edges of pixel-art sprites.
const std::vector<std::uint8_t>& sheet() {
    static const std::vector<std::uint8_t> pixels = [] {
        // Zero filling makes pixels outside the discs transparent black, so the loop can skip
        // them.
        std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight * 4, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Cells are numbered along rows of 64: pixel (96, 32) is in cell 1, and the second
                // row starts at cell 64.
                const int cell = (y / 64) * (kWidth / 64) + x / 64;
                // Compares squared distances from the cell centre, which avoids a square root: up
                // to 576 is fill, 577 to 676 is outline, and beyond that is background.
                const int dx = x % 64 - 32, dy = y % 64 - 32, d = dx * dx + dy * dy;
                if (d > 26 * 26) continue;
                std::uint8_t* px = &p[(std::size_t(y) * kWidth + x) * 4];
                const bool edge = d > 24 * 24;
                // The remainder is taken before halving. Cell 1 gets (37, 91, 53) inside and (18,
                // 45, 26) on the outline; the colours repeat after 256 cells, which is four rows.
                px[0] = std::uint8_t((cell * 37) % 256 / (edge ? 2 : 1));
                px[1] = std::uint8_t((cell * 91) % 256 / (edge ? 2 : 1));
                px[2] = std::uint8_t((cell * 53) % 256 / (edge ? 2 : 1));
                px[3] = 255;
            }
        return p;
    }();
    return pixels;
}

// Returns a view that does not own its samples. The pointers stay valid because both buffers are
// static and are not changed once filled. Channels must be 3 or 4: another value would be paired
// with the RGB buffer.
ImagePixels sheetPixels(int channels) {
    static std::vector<std::uint8_t> rgb;
    // Drops alpha once, on the first three-channel request, and reuses the result. Background
    // pixels become plain black.
    if (channels == 3 && rgb.empty()) {
        const std::vector<std::uint8_t>& s = sheet();
        rgb.reserve(s.size() / 4 * 3);
        for (std::size_t i = 0; i < s.size(); i += 4) rgb.insert(rgb.end(), &s[i], &s[i] + 3);
    }
    ImagePixels p;
    p.width = kWidth;
    p.height = kHeight;
    p.channels = channels;
    p.samples = channels == 4 ? sheet().data() : rgb.data();
    return p;
}

// The extension is what tells the cases' files apart, and the process id separates runs that
// overlap.
std::string tempPath(const char* ext) {
    return "/tmp/strenna_imaging_bench_" + std::to_string(::getpid()) + "." + ext;
}

double fileBytes(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0.0;
}

void encodeCase(benchmark::State& state, const char* ext, int channels, float quality) {
    const std::string path = tempPath(ext);
    ImageEncodeOptions options;
    options.quality = quality;
    // Each iteration overwrites the same file, so the size read after the loop is that of the last
    // encoding.
    for (auto _ : state)
        if (!encodeImageFile(path, sheetPixels(channels), options)) state.SkipWithError("failed");
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["bytes"] = fileBytes(path);
    std::remove(path.c_str());
}

void decodeCase(benchmark::State& state, const char* ext, int channels) {
    const std::string path = tempPath(ext);
    // The input file is encoded before the loop with default options, so only reading and decoding
    // are timed.
    if (!encodeImageFile(path, sheetPixels(channels), {})) state.SkipWithError("encode failed");
    DecodedImage image;
    for (auto _ : state)
        if (!decodeImageFile(path, image)) state.SkipWithError("failed");
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    std::remove(path.c_str());
}

void BM_PngEncode_RGBA8(benchmark::State& s) {
    encodeCase(s, "png", 4, 100);
}
void BM_PngDecode_RGBA8(benchmark::State& s) {
    decodeCase(s, "png", 4);
}
void BM_TiffEncode_RGBA8(benchmark::State& s) {
    encodeCase(s, "tif", 4, 100);
}
void BM_TiffDecode_RGBA8(benchmark::State& s) {
    decodeCase(s, "tif", 4);
}
// JPEG has no alpha channel, hence the three-channel view.
void BM_JpegEncode_RGB8(benchmark::State& s) {
    encodeCase(s, "jpg", 3, 93);
}
void BM_JpegDecode_RGB8(benchmark::State& s) {
    decodeCase(s, "jpg", 3);
}

// The same pixels through ImageMagick's command line (process start included), raw RGBA in;
// timed by the clock, as the work happens in a child process.
void magickCase(benchmark::State& state, bool encode) {
    // Debian's ImageMagick, ahead of any other convert on the PATH.
    const std::string convert =
        ::access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
    // Asks the shell whether the command can be found before any temporary file is written, so the
    // early return leaves nothing to delete.
    if (std::system(("command -v " + convert + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("convert not installed");
        return;
    }
    const std::string raw = tempPath("rgba"), png = tempPath("png"), out = tempPath("out.rgba");
    // The raw file must be closed before the command starts, or buffered bytes could be missing
    // from what the child reads.
    std::FILE* f = std::fopen(raw.c_str(), "wb");
    std::fwrite(sheet().data(), 1, sheet().size(), f);
    std::fclose(f);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // Raw RGBA has no header, so the size and depth options come before the input name.
    const std::string toPng = convert + " -size " + size + " -depth 8 rgba:" + raw + " " + png;
    const std::string fromPng = convert + " " + png + " -depth 8 rgba:" + out;
    // Decoding needs a PNG to exist, so it is made here, outside the timing; when encoding, the
    // loop itself produces it.
    if (!encode && std::system(toPng.c_str()) != 0) state.SkipWithError("convert failed");
    for (auto _ : state)
        if (std::system((encode ? toPng : fromPng).c_str()) != 0) state.SkipWithError("failed");
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // Reports the size of the PNG in both directions, not of the raw output.
    state.counters["bytes"] = fileBytes(png);
    std::remove(raw.c_str());
    std::remove(png.c_str());
    std::remove(out.c_str());
}

void BM_PngEncode_ImageMagick_RGBA8(benchmark::State& s) {
    magickCase(s, true);
}
void BM_PngDecode_ImageMagick_RGBA8(benchmark::State& s) {
    magickCase(s, false);
}

} // namespace

BENCHMARK(BM_PngEncode_RGBA8)->Name("BM_PngEncode_RGBA8/4096x1024")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_ImageMagick_RGBA8)
    ->Name("BM_PngEncode_ImageMagick_RGBA8/4096x1024")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_RGBA8)->Name("BM_PngDecode_RGBA8/4096x1024")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_ImageMagick_RGBA8)
    ->Name("BM_PngDecode_ImageMagick_RGBA8/4096x1024")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffEncode_RGBA8)
    ->Name("BM_TiffEncode_RGBA8/4096x1024")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffDecode_RGBA8)
    ->Name("BM_TiffDecode_RGBA8/4096x1024")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_RGB8)->Name("BM_JpegEncode_RGB8/4096x1024")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_RGB8)->Name("BM_JpegDecode_RGB8/4096x1024")->Unit(benchmark::kMillisecond);

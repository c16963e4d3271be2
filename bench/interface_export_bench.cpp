// Export of a 100-frame 512² animation (three layers, one moving, an effect on the master) as a
// GIF, an MP4 and a PNG sprite sheet, each beside the landed writer alone on the same frames
// rendered beforehand, so that the difference is the export's own render, conversion and
// scaling; the GIF and the MP4 also beside the ffmpeg command line encoding those frames from
// raw RGBA.
#include "benchdocuments.h"

#include "core/document.h"
#include "interface/app/export.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/gifwriter.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmmediasaver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 512;
constexpr int kFrames = 100;

std::string scratchPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("strenna_export_bench_" + name)).string();
}

std::unique_ptr<Document> animation() {
    auto d = std::make_unique<Document>(kSide, kSide);
    d->pixelWidth = d->pixelHeight = kSide;
    d->animation.frameCount = kFrames;
    d->master.insertFrame(kFrames - 1);
    for (std::uint32_t seed = 1; seed <= 3; ++seed)
        d->addLayerAtPath(benchdoc::bitmapLayer(*d, kSide, seed), QMString(""));
    // The top layer slides across the canvas: tweened between two transform keys.
    DocumentLayer* moving = d->master.children[0];
    LayerTransform end;
    end.offsetX = kSide / 2.0f;
    end.offsetY = kSide / 4.0f;
    moving->setTransformKey(LayerTransform(), 0);
    moving->setTransformKey(end, kFrames - 1);
    d->master.insertEffect(new benchdoc::BenchEffect(), -1);
    return d;
}

// The frames the export writes, rendered once: RGBA over nothing (GIF) or over black (video).
std::vector<IntImage> prerendered(Document& d) {
    std::vector<IntImage> frames(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        frames[f].create(kSide, kSide, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        d.renderImage(frames[f], true, RenderTime{f, float(f) / d.animation.framesPerSecond},
                      nullptr);
    }
    return frames;
}

ExportJob job(int format, const std::string& path) {
    ExportJob j;
    j.formatIndex = format;
    j.width = kSide;
    j.height = kSide;
    j.path = QMString(path.c_str());
    return j;
}

// Frames per second of wall time: the encoders and the command line work on other threads.
void reportFrames(benchmark::State& state) {
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole export of the animation in one format, through the runner the window calls.
void BM_Export(benchmark::State& state, int format, const char* fileName) {
    auto d = animation();
    const std::string path = scratchPath(fileName);
    for (auto _ : state)
        if (runExportJob(*d, job(format, path), ExportSettings(), nullptr) != EXPORT_WRITTEN)
            state.SkipWithError("export failed");
    reportFrames(state);
    std::remove(path.c_str());
}
BENCHMARK_CAPTURE(BM_Export, Gif, EXPORT_GIF, "export.gif")
    ->Name("BM_Export_Gif/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Export, Mp4, EXPORT_MP4, "export.mp4")
    ->Name("BM_Export_Mp4/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Export, PngSheet, EXPORT_PNG_SHEET, "sheet.png")
    ->Name("BM_Export_PngSheet/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_GifWriter_Prerendered(benchmark::State& state) {
    auto d = animation();
    const std::vector<IntImage> frames = prerendered(*d);
    const std::string path = scratchPath("writer.gif");
    const std::uint32_t delay = gifFrameDelay(d->animation.framesPerSecond);
    for (auto _ : state) {
        GifWriter writer;
        bool ok = gifWriteHeader(writer, path, kSide, kSide, delay);
        for (const IntImage& frame : frames)
            ok = ok && writer.writeFrame(frame.getData8(), kSide, kSide, delay);
        if (!(ok && gifWriteTrailer(writer))) state.SkipWithError("GIF write failed");
    }
    reportFrames(state);
    std::remove(path.c_str());
}
BENCHMARK(BM_GifWriter_Prerendered)
    ->Name("BM_GifWriter_Prerendered/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MediaSaver_Prerendered(benchmark::State& state) {
    auto d = animation();
    const std::vector<IntImage> frames = prerendered(*d);
    const std::string path = scratchPath("writer.mp4");
    const MediaTime duration{10000, exportVideoTimescale(d->animation.framesPerSecond)};
    for (auto _ : state) {
        std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
        bool ok = saver->open(path, kSide, kSide, duration, false, 44100, 1.0f, 1);
        for (const IntImage& frame : frames) ok = ok && saver->writeVideoFrame(frame);
        if (!(ok && saver->finish())) state.SkipWithError("video write failed");
    }
    reportFrames(state);
    std::remove(path.c_str());
}
BENCHMARK(BM_MediaSaver_Prerendered)
    ->Name("BM_MediaSaver_Prerendered/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frames through the ffmpeg command line, read as raw RGBA from a file written once.
void BM_FfmpegCommandLine_Prerendered(benchmark::State& state, const char* outName,
                                      const char* encoding) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
        state.SkipWithError("the ffmpeg command line is not installed");
        return;
    }
    auto d = animation();
    const std::vector<IntImage> frames = prerendered(*d);
    const std::string raw = scratchPath("frames.rgba");
    const std::string out = scratchPath(outName);
    {
        std::ofstream file(raw, std::ios::binary);
        for (const IntImage& frame : frames)
            file.write(reinterpret_cast<const char*>(frame.getData8()),
                       std::streamsize(kSide) * kSide * 4);
    }
    const std::string command = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                                std::to_string(kSide) + "x" + std::to_string(kSide) + " -r 4 -i " +
                                raw + " " + encoding + " " + out;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    reportFrames(state);
    std::remove(raw.c_str());
    std::remove(out.c_str());
}
BENCHMARK_CAPTURE(BM_FfmpegCommandLine_Prerendered, Mp4, "ffmpeg.mp4",
                  "-c:v libx264 -pix_fmt yuv420p")
    ->Name("BM_FfmpegCommandLine_Mp4_Prerendered/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// ffmpeg's GIF encoder with one palette per frame, as ours makes them.
BENCHMARK_CAPTURE(BM_FfmpegCommandLine_Prerendered, Gif, "ffmpeg.gif",
                  "-vf 'split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1'")
    ->Name("BM_FfmpegCommandLine_Gif_Prerendered/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SaveImageFile_AssembledSheet(benchmark::State& state) {
    auto d = animation();
    const std::vector<IntImage> frames = prerendered(*d);
    IntImage sheet(kSide * kFrames, kSide, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int k = 0; k < kFrames; ++k) sheet.paste(frames[k], k * kSide, 0);
    const std::string path = scratchPath("assembled.png");
    ImageFileInfo info;
    info.iccProfile = colorSchemeProfile(COLOR_SCHEME_SRGB);
    info.colorSpaceName = "sRGB";
    info.exifColorSpace = COLOR_SCHEME_SRGB;
    for (auto _ : state)
        if (!saveImageFile(path, &sheet, 93.0f, &info)) state.SkipWithError("save failed");
    reportFrames(state);
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveImageFile_AssembledSheet)
    ->Name("BM_SaveImageFile_AssembledSheet/512/100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace

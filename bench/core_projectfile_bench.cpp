// Project save and load: an animation of 50 layers of 512² × 24 frames with image keys on 30 %
// of the frames, and a 20-layer 2048² still, each beside the same with the images handled one
// after another and beside Zstandard alone compressing and decompressing the same raw image
// bytes at level 5 on one thread (the floor of the serial format). The peak resident
// size is reported so that a save or load that expands every image would show.
#include "core/document.h"
#include "core/frameimagedata.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"

#include "bench/benchprojects.h"
#include "bench/benchscratch.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using benchproject::Fixture;
using benchproject::makeFixture;

namespace {

namespace fs = std::filesystem;

// The run's scratch folder, and a new empty work folder in it per save and load, as the main
// window makes.
struct ProjectScratch {
    const std::string& path = benchScratchPath();
    int next = 0;
    std::string work() {
        const std::string folder = path + "/w" + std::to_string(next++) + "/";
        fs::create_directory(folder);
        return folder;
    }
};

ProjectScratch& scratch() {
    static ProjectScratch folder;
    return folder;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

std::vector<std::vector<std::uint8_t>> rawImages(const Fixture& f) {
    std::vector<std::vector<std::uint8_t>> raws;
    for (const IntImage& image : f.images) {
        raws.emplace_back();
        encodeRawImage(image, raws.back());
    }
    return raws;
}

std::int64_t pixels(const Fixture& f) {
    std::int64_t n = 0;
    for (const IntImage& image : f.images) n += std::int64_t(image.getWidth()) * image.getHeight();
    return n;
}

void projectSave(benchmark::State& state, bool parallel) {
    const Fixture f = makeFixture(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const std::string path = scratch().path + "/save.snf";
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = scratch().work();
        state.ResumeTiming();
        if (!f.doc->saveProject(folder, path, false, parallel)) state.SkipWithError("save failed");
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["images"] = double(f.images.size());
    state.counters["MB_file"] = double(fs::file_size(path)) / 1e6;
    state.counters["MB_peak_rss"] = peakMegabytes();
    state.SetItemsProcessed(state.iterations() * pixels(f));
}

// Reads a saved copy of the fixture into a new work folder per iteration; read answers false on
// failure.
template <typename Read> void projectRead(benchmark::State& state, Read&& read) {
    const Fixture f = makeFixture(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const std::string path = scratch().path + "/load.snf";
    if (!f.doc->saveProject(scratch().work(), path, false)) state.SkipWithError("save failed");
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = scratch().work();
        auto doc = std::make_unique<Document>(1, 1);
        state.ResumeTiming();
        if (!read(*doc, folder, path)) state.SkipWithError("read failed");
        state.PauseTiming();
        doc.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["MB_file"] = double(fs::file_size(path)) / 1e6;
    state.counters["MB_peak_rss"] = peakMegabytes();
    state.SetItemsProcessed(state.iterations() * pixels(f));
}

void projectLoad(benchmark::State& state, bool parallel) {
    projectRead(state, [&](Document& doc, const std::string& folder, const std::string& path) {
        return doc.loadProject(folder, path, parallel) == 1;
    });
}

// The archive unpack of a load alone: the project's files written into the work folder.
void projectUnpack(benchmark::State& state, bool parallel) {
    projectRead(state, [&](Document&, const std::string& folder, const std::string& path) {
        return FolderArchive::unpack(QMString(path.c_str()), QMString(folder.c_str()), parallel);
    });
}

void BM_ProjectSave(benchmark::State& state) {
    projectSave(state, true);
}
// The same writer with the images compressed one after another.
void BM_ProjectSaveSerial(benchmark::State& state) {
    projectSave(state, false);
}
void BM_ProjectLoad(benchmark::State& state) {
    projectLoad(state, true);
}
void BM_ProjectLoadSerial(benchmark::State& state) {
    projectLoad(state, false);
}

void BM_ProjectUnpack(benchmark::State& state) {
    projectUnpack(state, true);
}
void BM_ProjectUnpackSerial(benchmark::State& state) {
    projectUnpack(state, false);
}

void BM_ProjectZstdCompress_Level5(benchmark::State& state) {
    const Fixture f = makeFixture(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const std::vector<std::vector<std::uint8_t>> raws = rawImages(f);
    std::vector<std::uint8_t> packed;
    double total = 0, compressed = 0;
    for (auto _ : state) {
        total = compressed = 0;
        for (const std::vector<std::uint8_t>& raw : raws) {
            packed.resize(ZSTD_compressBound(raw.size()));
            const std::size_t size =
                ZSTD_compress(packed.data(), packed.size(), raw.data(), raw.size(), 5);
            total += double(raw.size());
            compressed += double(size);
        }
    }
    state.counters["ratio"] = total / compressed;
    state.SetItemsProcessed(state.iterations() * pixels(f));
}

void BM_ProjectZstdDecompress_Level5(benchmark::State& state) {
    const Fixture f = makeFixture(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    std::vector<std::vector<std::uint8_t>> packed;
    std::vector<std::size_t> sizes;
    for (const std::vector<std::uint8_t>& raw : rawImages(f)) {
        std::vector<std::uint8_t> p(ZSTD_compressBound(raw.size()));
        p.resize(ZSTD_compress(p.data(), p.size(), raw.data(), raw.size(), 5));
        packed.push_back(std::move(p));
        sizes.push_back(raw.size());
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < packed.size(); ++i) {
            std::vector<std::uint8_t> out(sizes[i]);
            benchmark::DoNotOptimize(
                ZSTD_decompress(out.data(), out.size(), packed[i].data(), packed[i].size()));
        }
    }
    state.SetItemsProcessed(state.iterations() * pixels(f));
}

// Arguments: side, layers, frames.
#define PROJECT_CASES(bench)                                                                       \
    BENCHMARK(bench)                                                                               \
        ->Args({512, 50, 24})                                                                      \
        ->Args({2048, 20, 1})                                                                      \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Iterations(2)

PROJECT_CASES(BM_ProjectSave);
PROJECT_CASES(BM_ProjectSaveSerial);
PROJECT_CASES(BM_ProjectZstdCompress_Level5);
PROJECT_CASES(BM_ProjectLoad);
PROJECT_CASES(BM_ProjectLoadSerial);
PROJECT_CASES(BM_ProjectZstdDecompress_Level5);
PROJECT_CASES(BM_ProjectUnpack);
PROJECT_CASES(BM_ProjectUnpackSerial);

} // namespace

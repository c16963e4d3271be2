// Throughput of the file formats under every save and load: folder archive packing and
// unpacking beside a plain copy of the same folder, a Document.xml-sized XML tree, and Base64.
#include "std_core/data/base64.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"

#include "bench/benchscratch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times packing, unpacking and plain copying of one shared folder, then writing and reading an XML
// tree, then Base64 in memory. The folder is generated on first use and reused by the three folder
// cases, so their byte rates rest on the same total of source bytes. The XML and Base64 cases
// prepare their input before their timed loops. Output goes under the scratch directory with a
// separate name for each case, so no case needs another to have run first.
const std::string& scratch() {
    return benchScratchPath();
}

// About 200 MB of mixed files: a few large images, many small ones, nested folders.
std::uint64_t makeMixedFolder(const std::string& root) {
    // The fixed seed gives the same contents and the same file sizes on each run, which keeps
    // results comparable between runs.
    std::mt19937 random(42);
    std::uint64_t total = 0;
    // One 24 MiB buffer serves all files: each takes a prefix of it, so no size passed to write
    // may exceed 24 << 20.
    std::vector<char> bytes(24 << 20);
    for (char& b : bytes) b = char(random());
    const auto write = [&](const std::string& path, std::size_t size) {
        // The temporary stream closes at the end of the statement, so the file is flushed before
        // the next one is opened.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(size));
        total += size;
    };
    // Has to come before the first write, since an ofstream does not create missing directories;
    // this call also creates root and images.
    fs::create_directories(root + "/images/thumbs");
    for (int i = 0; i < 6; ++i) write(root + "/image_" + std::to_string(i) + ".tsrz", 24 << 20);
    // Sizes run from 100000 to 159999 bytes here and from 1000 to 3999 for the thumbnails, so the
    // many small files test the cost per file rather than the raw throughput.
    for (int i = 0; i < 400; ++i)
        write(root + "/images/tile_" + std::to_string(i) + ".tsrz", 100000 + (random() % 60000));
    for (int i = 0; i < 2000; ++i)
        write(root + "/images/thumbs/t" + std::to_string(i), 1000 + (random() % 3000));
    write(root + "/Document.xml", 200000);
    return total;
}

// Builds the folder on the first call and afterwards returns the stored path. The byte total is
// kept in a second static that the initialiser fills, so later callers get it without walking the
// folder; pass null to skip it.
const std::string& mixedFolder(std::uint64_t* bytes = nullptr) {
    static std::uint64_t total = 0;
    static const std::string path = [] {
        const std::string folder = scratch() + "/mixed";
        total = makeMixedFolder(folder);
        return folder;
    }();
    if (bytes) *bytes = total;
    return path;
}

void BM_FolderArchive_Pack(benchmark::State& state) {
    std::uint64_t bytes = 0;
    const std::string folder = mixedFolder(&bytes);
    const std::string archive = scratch() + "/mixed.snf";
    for (auto _ : state) {
        if (!FolderArchive::pack(QMString(folder.c_str()), QMString(archive.c_str())))
            state.SkipWithError("pack failed");
    }
    // The rate counts source bytes, not archive bytes, so it can be set beside the plain copy.
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

void BM_FolderArchive_Unpack(benchmark::State& state) {
    std::uint64_t bytes = 0;
    const std::string folder = mixedFolder(&bytes);
    const std::string archive = scratch() + "/mixed-unpack.snf";
    // The archive is made before the loop, so packing is not part of the unpack time.
    FolderArchive::pack(QMString(folder.c_str()), QMString(archive.c_str()));
    const std::string target = scratch() + "/unpacked";
    for (auto _ : state) {
        // Clearing the previous result is kept off the clock, and each iteration then unpacks into
        // a folder that does not exist yet.
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        if (!FolderArchive::unpack(QMString(archive.c_str()), QMString(target.c_str())))
            state.SkipWithError("unpack failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The reference: the file system copying the same folder.
void BM_PlainFolderCopy(benchmark::State& state) {
    std::uint64_t bytes = 0;
    const std::string folder = mixedFolder(&bytes);
    const std::string target = scratch() + "/copied";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        fs::copy(folder, target, fs::copy_options::recursive);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// A fixed count of three replaces the library's search for an iteration count, which bounds the
// disk traffic to about 600 MB of source data per case.
BENCHMARK(BM_FolderArchive_Pack)
    ->Name("BM_FolderArchive_Pack/200MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FolderArchive_Unpack)
    ->Name("BM_FolderArchive_Unpack/200MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PlainFolderCopy)
    ->Name("BM_PlainFolderCopy/200MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A Document.xml-like tree of about 10 MB: layers with frames and effects with parameters.
QMXmlNode documentTree() {
    // Each node pointer is used only until its parent receives another child, so the loops do not
    // rely on pointers surviving the insertion of a sibling.
    QMXmlNode root;
    QMXmlNode* document = root.addChild("document", "");
    document->setAttribute("version", "7");
    for (int l = 0; l < 400; ++l) {
        QMXmlNode* layer = document->addChild("layer", "");
        layer->setAttribute("name", "Layer " + std::to_string(l));
        layer->setAttribute("blendmode", "0");
        layer->setAttribute("opacity", 1.0f);
        for (int f = 0; f < 60; ++f) {
            QMXmlNode* frame = layer->addChild("frame", "");
            frame->setAttribute("index", std::to_string(f));
            // Numbers the images across layers: frame 5 of layer 2 gets 2 * 60 + 5 = 125, and the
            // last of the 24000 frames gets 23999.
            frame->setAttribute("imagefile", "image_" + std::to_string(l * 60 + f) + ".tsrz");
            frame->setAttribute("x", float(f) * 0.5f);
            frame->setAttribute("y", float(l) * 0.25f);
        }
        QMXmlNode* effect = layer->addChild("effect", "");
        effect->setAttribute("type", "12");
        // Quotes, ampersand and angle brackets have to be escaped in XML, so writer and reader
        // both go through their escape handling.
        effect->addChild("string", "")->setAttribute("value", "Text with \"quotes\" & <tags>");
    }
    return root;
}

void BM_Xml_Write(benchmark::State& state) {
    const QMXmlNode root = documentTree();
    const std::string path = scratch() + "/Document.xml";
    for (auto _ : state) root.writeFile(path);
    // The size is taken after the loop, when the file written by the last iteration exists.
    state.SetBytesProcessed(std::int64_t(state.iterations() * fs::file_size(path)));
}

void BM_Xml_Read(benchmark::State& state) {
    const std::string path = scratch() + "/Document-read.xml";
    documentTree().writeFile(path);
    for (auto _ : state) {
        // A new root per iteration keeps nodes of the previous read out of the tree and puts
        // building the nodes inside the timing.
        QMXmlNode root;
        root.readFile(path);
        benchmark::DoNotOptimize(root.children.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * fs::file_size(path)));
}

BENCHMARK(BM_Xml_Write)->Name("BM_Xml_Write/10MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xml_Read)->Name("BM_Xml_Read/10MB")->Unit(benchmark::kMillisecond);

std::vector<unsigned char> randomBytes(std::size_t n) {
    std::mt19937 random(7);
    std::vector<unsigned char> data(n);
    for (unsigned char& b : data) b = static_cast<unsigned char>(random());
    return data;
}

void BM_Base64_Encode(benchmark::State& state) {
    const std::vector<unsigned char> data = randomBytes(16 << 20);
    for (auto _ : state) {
        // The string starts empty each time, so growing it counts towards the encoding time.
        std::string text;
        base64Encode(data, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}

void BM_Base64_Decode(benchmark::State& state) {
    std::string text;
    base64Encode(randomBytes(16 << 20), text);
    for (auto _ : state) {
        std::vector<unsigned char> data;
        base64Decode(text, data);
        benchmark::DoNotOptimize(data.data());
    }
    // Counts the decoded 16 MiB rather than the text, which is about a third longer, so the decode
    // rate compares directly with the encode rate.
    state.SetBytesProcessed(std::int64_t(state.iterations() * (16 << 20)));
}

BENCHMARK(BM_Base64_Encode)->Name("BM_Base64_Encode/16MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64_Decode)->Name("BM_Base64_Decode/16MB")->Unit(benchmark::kMillisecond);

} // namespace

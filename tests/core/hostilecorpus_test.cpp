// Replays every file of the outside-input corpora in tests/data/ (the fuzz targets' seeds and
// what the fuzzers found) through the reader it was made for, as the fuzz targets call them, so
// that every build under the sanitizers checks each of them. Files whose names start with
// "written" come from the system's own writers and must load.
#include "core/document.h"
#include "core/layerimagefile.h"
#include "core/palettefile.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"
#include "std_core/graphics/gifreader.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"
#include "std_core/graphics/vectorshape.h"
#include "support/tempfolder.h"
#include "support/timelimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every regular file under tests/data/<folder>, in name order.
std::vector<fs::path> corpus(const char* folder) {
    std::vector<fs::path> files;
    // The iterator throws if the folder does not exist, so a missing corpus ends the test with a
    // failure instead of passing unnoticed. Scripts ending in .py may lie beside the data and are
    // not replayed.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(STRENNA_TEST_DATA) / folder))
        if (entry.is_regular_file() && entry.path().extension() != ".py")
            files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting gives each run the same sequence of files
    // and of numbered work folders.
    std::sort(files.begin(), files.end());
    return files;
}

// rfind with position 0 can match only at the very start: "written_a.gif" gives 0, while
// "rewritten.gif" gives npos.
bool written(const fs::path& file) {
    return file.filename().string().rfind("written", 0) == 0;
}

// A fresh empty work folder per load, ending with '/'.
std::string workFolder(const TempFolder& temp, int& next) {
    // The caller's counter goes up with each name taken, so names never repeat within one temp
    // folder. packedXml draws on the same counter: starting from 4 it makes the folder w4 and then
    // the archive packed5.snf.
    const std::string folder = temp.file("w" + std::to_string(next++)) + "/";
    fs::create_directory(folder);
    return folder;
}

// An archive holding the file as its Document.xml.
std::string packedXml(const TempFolder& temp, int& next, const fs::path& xml) {
    const std::string source = workFolder(temp, next);
    fs::copy_file(xml, source + "Document.xml");
    const std::string archive = temp.file("packed" + std::to_string(next++) + ".snf");
    // A failed pack is recorded as a test failure, but the path is still returned and the caller
    // goes on to read it.
    EXPECT_TRUE(FolderArchive::pack(QMString(source.c_str()), QMString(archive.c_str())));
    return archive;
}

// The time and the result of each read are checked here, so the callbacks only load and report
// success. The ASSERT leaves this function alone, and the calling test goes on with its next
// folder.
void replay(const char* folder, const std::function<bool(const fs::path&)>& read) {
    const std::vector<fs::path> files = corpus(folder);
    ASSERT_FALSE(files.empty()) << folder;
    for (const fs::path& file : files) {
        // Adds the file's path to every failure reported while it is being read, including those
        // raised inside the callback.
        SCOPED_TRACE(file.string());
        const auto start = std::chrono::steady_clock::now();
        const bool ok = read(file);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The limit covers the whole callback, so packing and creating work folders count towards
        // it as well.
        EXPECT_LT(seconds, testlimits::seconds(2.0));
        // Other files may load or be refused; for them only a crash, a sanitizer report or a slow
        // read counts.
        if (written(file)) EXPECT_TRUE(ok);
    }
}

} // namespace

TEST(HostileCorpus, ImageReaders) {
    replay("gif", [](const fs::path& file) {
        const std::string bytes = readBytesFile(file.string());
        return loadGifFromMemory(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
            [](unsigned char*, int, int) {}, nullptr);
    });
    replay("imaging", [](const fs::path& file) {
        IntImage image;
        return loadImageFile(file.string(), &image);
    });
    replay("svg", [](const fs::path& file) {
        std::vector<VectorShape> shapes;
        int width = 0, height = 0;
        if (!loadSvgShapes(file.string().c_str(), &shapes, &width, &height)) return false;
        // The shapes are also drawn, since odd coordinates may matter only in the rasterizer. The
        // target is fixed at 32 by 32, so the size read from the file never decides how much is
        // allocated here.
        IntImage target(32, 32, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        rasterizeVectorShapes(&target, shapes);
        return true;
    });
    replay("layerimage", [](const fs::path& file) {
        // Both readers get each file whatever its extension, so each also meets the other's
        // format. The extension only chooses whose result is returned: .tsr takes readRawImage,
        // the rest readLayerImageFile.
        IntImage raw, compressed;
        const bool rawOk = readRawImage(file.string(), &raw);
        const bool compressedOk = readLayerImageFile(file.string(), compressed);
        return file.extension() == ".tsr" ? rawOk : compressedOk;
    });
}

TEST(HostileCorpus, DocumentReaders) {
    TempFolder temp;
    int next = 0;
    replay("xml", [](const fs::path& file) {
        QMXmlNode root;
        return root.readFile(file.string());
    });
    // Each archive goes through both the project and the preset loader, each with its own document
    // and an empty work folder, so that nothing left by the first load can affect the second. For
    // .snfx files the preset's result counts, otherwise the project's.
    auto loadArchive = [&](const fs::path& file) {
        Document document(1, 1);
        const bool project = document.loadProject(workFolder(temp, next), file.string()) == 1;
        Document target(1, 1);
        // The current layer is set before the preset is loaded. The pointer leads into target
        // itself, so it stays valid until the lambda returns.
        target.setCurrentLayer(&target.master);
        const bool preset = target.loadLayerEffectsPreset(workFolder(temp, next), file.string());
        return file.extension() == ".snfx" ? preset : project;
    };
    replay("archive", loadArchive);
    replay("project/archive", loadArchive);
    replay("project/xml", [&](const fs::path& file) {
        Document document(1, 1);
        // The two arguments may be evaluated in either order. Each call takes its own numbers from
        // next, so the work folder and the packed archive get different names either way.
        return document.loadProject(workFolder(temp, next), packedXml(temp, next, file)) == 1;
    });
    replay("preset", [&](const fs::path& file) {
        Document document(1, 1);
        document.setCurrentLayer(&document.master);
        return document.loadLayerEffectsPreset(workFolder(temp, next), packedXml(temp, next, file));
    });
    replay("palette", [](const fs::path& file) {
        QMArray<QMRGBColor> palette;
        return loadPaletteFile(file.string(), &palette);
    });
}

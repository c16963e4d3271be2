// Unpacks arbitrary bytes as an archive into a fresh folder inside a sentinel folder, and stops
// when anything appears beside the target.
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Each run writes the input as an archive, unpacks it and lists the folder around the target. The
// sentinel is made once per process and shared by the runs, so each run must leave it holding
// nothing unexpected.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string sentinel = [] {
        std::string pattern = (fs::temp_directory_path() / "strenna-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    const std::string archive = sentinel + "/input.qar";
    const std::string target = sentinel + "/target";
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::freopen("/dev/null", "w", stdout);
    FolderArchive::unpack(QMString(archive.c_str()), QMString(target.c_str()));
    // An entry named ../x would land at sentinel/x and be found here. Only direct children of the
    // sentinel are listed.
    for (const auto& entry : fs::directory_iterator(sentinel)) {
        const std::string name = entry.path().filename().string();
        if (name != "input.qar" && name != "target") std::abort();
    }
    // The next input needs an absent target; the error_code overload reports a failure without
    // throwing.
    std::error_code error;
    fs::remove_all(target, error);
    return 0;
}

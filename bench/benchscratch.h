// One scratch folder per benchmark run for cases that write files, removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

struct BenchScratchFolder {
    std::string path;
    BenchScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "strenna-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~BenchScratchFolder() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
    BenchScratchFolder(const BenchScratchFolder&) = delete;
    BenchScratchFolder& operator=(const BenchScratchFolder&) = delete;
};

// The run's folder, without a trailing '/'.
inline const std::string& benchScratchPath() {
    static const BenchScratchFolder folder;
    return folder.path;
}

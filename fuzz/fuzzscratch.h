// A private scratch folder per fuzz process and a way to put the input bytes into a file there,
// for readers that only take paths.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// fontconfig and Qt keep process-lifetime caches that LeakSanitizer would report at exit.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt5Core\nleak:libQt5Gui\nleak:libglib-2.0\n"
           "leak:libx265\n";
}

namespace fuzzscratch {

// Made once, ends with '/'; removed when the process exits normally.
inline const std::string& folder() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "strenna-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern + "/";
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code error;
                                          std::filesystem::remove_all(path, error);
                                      }) == 0;
    (void)removedAtExit;
    return path;
}

inline std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = folder() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return path;
}

// A fresh empty folder under the scratch folder, ending with '/'.
inline std::string freshFolder(const std::string& name) {
    const std::string path = folder() + name + "/";
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directory(path, error);
    if (error) std::abort();
    return path;
}

// The readers report damage on standard output; a fuzz run would drown in it.
inline void silenceStdout() {
    static const bool done = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)done;
}

} // namespace fuzzscratch

// Temporary test folders and whole-file helpers; see tempfolder.h.
#include "support/tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

// mkdtemp fills in the six X's inside pattern itself, so path_ takes the finished name only once
// the folder exists; on failure it stays empty.
TempFolder::TempFolder() {
    std::error_code error;
    std::string base = std::filesystem::temp_directory_path(error).string();
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/strenna-test-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code error;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, error);
}

bool writeBytesFile(const std::string& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing first makes errors of still buffered bytes count; a failed open also ends up false
    // here.
    return bool(stream.flush());
}

std::string readBytesFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

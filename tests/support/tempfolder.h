// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the test ends.
#pragma once

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing '/'.
    const std::string& path() const { return path_; }
    // path() + '/' + name.
    std::string file(const std::string& name) const { return path_ + '/' + name; }

private:
    std::string path_;
};

// Writes bytes to a file, creating or truncating it; false on failure.
bool writeBytesFile(const std::string& path, const std::string& bytes);
// The whole file, or empty when it cannot be read.
std::string readBytesFile(const std::string& path);

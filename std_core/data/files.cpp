// Path texts and file-system helpers on std::filesystem (error_code forms only, so nothing here
// throws) and POSIX calls where a save must be atomic.
#include "std_core/data/files.h"

#include "std_core/data/qmstring.h"
#include "std_core/platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Works on path texts, queries and lists the file system, and saves files so that a target is
// replaced whole or left as it was. The free functions keep no state and report failure through
// their result, be it false, an empty string or an empty list. AtomicFileWriter carries a save
// through open, write and commit: bytes go to a temporary file beside the target, and only commit
// renames it over the target.
std::string fileExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 == path.size()) return std::string();
    return path.substr(dot + 1);
}

std::string replaceAll(const std::string& text, const std::string& find,
                       const std::string& replace) {
    // An empty search text would match at every position, so the text comes back unchanged.
    if (find.empty()) return text;
    std::vector<std::size_t> positions;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + 1))
        positions.push_back(at);
    // Working from the last match to the first keeps the earlier offsets valid: in "a.b.c" the
    // dots are at 1 and 3, and a longer replacement at 3 does not move 1. Inserted text is not
    // searched again.
    std::string result = text;
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        result.replace(*it, find.size(), replace);
    return result;
}

void toForwardSlashes(std::string& path) {
    std::replace(path.begin(), path.end(), '\\', '/');
}

std::string directoryPart(const std::string& path) {
    if (path.empty()) return std::string();
    std::string text = path;
    toForwardSlashes(text);
    const std::size_t slash = text.rfind('/');
    const std::size_t dot = text.rfind('.');
    // A dot after the last slash marks the last part as a file name: "a/b.png" gives "a/", while
    // "a.d/b" counts as a folder and gives "a.d/b/".
    if (slash != std::string::npos && dot != std::string::npos && slash < dot)
        return text.substr(0, slash + 1);
    if (text.back() != '/') text += '/';
    return text;
}

bool stripPrefix(std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
    text.erase(0, prefix.size());
    return true;
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    // Only A to Z are folded, so the result does not depend on the locale and bytes of 0x80 and
    // above must match exactly.
    const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The extension is passed without its dot. "a.PNG" already satisfies "png"; "a.jpg" becomes
// "a.jpg.png" rather than losing its old ending.
void ensureExtension(std::string& path, const std::string& extension) {
    if (!equalsIgnoringAsciiCase(fileExtension(path), extension)) path += "." + extension;
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

bool deleteFileIfExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    // Looks at a link itself, not its target, so a dangling link can be deleted too. Folders are
    // refused here because fs::remove would delete an empty one.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status) || fs::is_directory(status)) return false;
    return fs::remove(path, error) && !error;
}

bool folderExists(const QMString& path) {
    std::error_code error;
    return path.length() > 0 && fs::is_directory(path.c_str(), error);
}

bool createFolderTree(const QMString& path) {
    return ensureDirectory(path.toStdString());
}

bool ensureDirectory(const std::string& path) {
    std::string folder = path;
    toForwardSlashes(folder);
    return createFolderPath(folder);
}

std::vector<std::string> listFilesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    const fs::directory_iterator end;
    while (!error && it != end) {
        // A separate error code lets an entry whose type cannot be read be skipped without ending
        // the listing.
        std::error_code statusError;
        if (it->is_regular_file(statusError)) names.push_back(it->path().filename().string());
        it.increment(error);
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void openInputFile(std::ifstream& stream, const QMString& path) {
    stream.open(path.c_str(), std::ios::in | std::ios::binary);
}

void openOutputFile(std::ofstream& stream, const QMString& path) {
    stream.open(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
}

// Normalises line ends to '\n' and drops the final one: "a\r\nb\r\n" gives "a\nb". A file that
// cannot be opened gives the same empty string as an empty file.
std::string readTextFile(const std::string& path) {
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream) return std::string();
    std::string result;
    std::string line;
    bool first = true;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!first) result += '\n';
        result += line;
        first = false;
    }
    return result;
}

void assignBytes(std::vector<unsigned char>& bytes, const char* source, std::size_t n) {
    // Grows but never shrinks: copying 3 bytes into a vector of 8 leaves the last 5 as they were.
    if (bytes.size() < n) bytes.resize(n, 0);
    if (n > 0) std::memcpy(bytes.data(), source, n);
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

// Drops any unfinished save first. The temporary file goes in the target's own folder because
// rename cannot cross file systems.
bool AtomicFileWriter::open(const std::string& targetPath) {
    discard();
    if (targetPath.empty()) return false;
    struct stat existing;
    const bool hasTarget = ::stat(targetPath.c_str(), &existing) == 0;
    if (hasTarget && S_ISDIR(existing.st_mode)) return false;
    // A short name of its own, so that a target name near the length limit still gets one.
    const std::size_t slash = targetPath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    // The process id separates running programs, the counter separates writers within one.
    static std::atomic<unsigned> sequence{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + ".strenna-save-" + std::to_string(::getpid()) + "-" +
                                std::to_string(sequence.fetch_add(1)) + ".tmp";
        // O_EXCL makes creation fail if the name is taken, so no existing file is overwritten; the
        // loop then tries the next number.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // A replaced file keeps who may read it; a new one gets the umask's permissions.
        if (hasTarget) (void)::fchmod(fd, existing.st_mode & 07777);
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            ::unlink(candidate.c_str());
            return false;
        }
        target_ = targetPath;
        temporary_ = std::move(candidate);
        return true;
    }
    return false;
}

// The stream buffers, so true does not yet mean the bytes reached the disk; commit reports late
// failures.
bool AtomicFileWriter::write(const void* data, std::size_t size) {
    if (!file_) return false;
    return size == 0 || std::fwrite(data, 1, size, file_) == size;
}

bool AtomicFileWriter::commit() {
    if (!file_) return false;
    // Checking ferror makes the commit fail after a failed write even if the caller ignored that
    // write's result.
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // The data must be on disk before the rename makes it the file, or a crash right after the
    // save could leave an empty project in place of the last good one.
    ok = ::fsync(::fileno(file_)) == 0 && ok;
    // Placed before "&& ok" so that the stream is closed even after an earlier failure.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok) ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    // On failure only the temporary file goes; the old target has not been touched.
    if (!ok) ::unlink(temporary_.c_str());
    temporary_.clear();
    target_.clear();
    return ok;
}

// Can be called repeatedly: after a commit or an earlier discard the stream and both names are
// empty, so nothing is removed.
void AtomicFileWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    target_.clear();
}

// Accepts a single path component only: "a..b" passes, "../a" does not. An embedded null is
// refused because C calls would cut the name there.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

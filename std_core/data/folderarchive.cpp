// Packing streams each sub-folder's archive straight into its record (the size is patched
// afterwards), so the source folder is only read. Unpacking extracts nested archives from
// their byte range in place, and every length and name is checked before it is used: an
// archive is outside input and must never write outside the target folder.
#include "std_core/data/folderarchive.h"

#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/data/qmstring.h"
#include "std_core/platform/folders.h"
#include "std_core/platform/parallel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kTag[4] = {'F', 'I', 'L', 'E'};
const char kNestedLine[] = "haven't tested folders on windows for deleteFileOrFolder\n";
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::uint64_t kMaxRecordSize = 0x7FFFFFFF;

// A record name that stays inside the target folder: one plain path element, with none of the
// forms a file system or a later path join could read as something else.
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '\0' || c == '/' || c == '\\') return false;
    return true;
}

// "x.qar" → "x": the text before the last '.', when the text after it is "qar".
bool nestedFolderName(std::string_view name, std::string& folder) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.substr(dot + 1) != "qar") return false;
    folder.assign(name.substr(0, dot));
    return true;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

// --- packing --------------------------------------------------------------------------------

struct Entry {
    std::string recordName;
    std::string path;
    bool folder = false;
    std::vector<Entry> entries;
};

// Lists folder into entries, sub-folders as nested entries, sorted by record name so that an
// archive does not depend on the order of the folder listing.
bool listTree(const std::string& folder, int depth, std::vector<Entry>& entries, int& folders) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return false;
        const std::string name = it->path().filename().string();
        // Links to folders are not followed: a link to a parent would never end.
        const fs::file_status own = it->symlink_status(error);
        if (error) return false;
        if (fs::is_directory(own)) {
            if (depth + 1 > FolderArchive::kMaxNesting) return false;
            Entry entry;
            entry.recordName = name + ".qar";
            entry.path = it->path().string();
            entry.folder = true;
            if (!listTree(entry.path, depth + 1, entry.entries, folders)) return false;
            entries.push_back(std::move(entry));
            ++folders;
            continue;
        }
        std::error_code statusError;
        if (!it->is_regular_file(statusError) || name == ".DS_Store") continue;
        if (!isPlainName(name)) return false;
        entries.push_back(Entry{name, it->path().string(), false, {}});
    }
    if (error) return false;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.recordName < b.recordName; });
    return true;
}

class ArchiveOutput {
public:
    explicit ArchiveOutput(std::FILE* file) : file_(file), buffer_(new char[kBlockSize]) {}

    std::uint64_t position() const { return position_; }

    bool write(const void* data, std::size_t size) {
        if (size == 0) return true;
        if (std::fwrite(data, 1, size, file_) != size) return false;
        position_ += size;
        return true;
    }

    bool writeInt32(std::uint32_t value) {
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        return write(bytes, 4);
    }

    bool seek(std::uint64_t at) {
        if (::fseeko(file_, off_t(at), SEEK_SET) != 0) return false;
        position_ = at;
        return true;
    }

    bool patchInt32(std::uint64_t at, std::uint32_t value) {
        const std::uint64_t back = position_;
        return seek(at) && writeInt32(value) && seek(back);
    }

    // The file's bytes; false when it cannot be read whole or outgrows the size field.
    bool copyFile(const std::string& path) {
        std::FILE* input = std::fopen(path.c_str(), "rb");
        if (!input) return false;
        std::uint64_t copied = 0;
        bool ok = true;
        std::size_t got;
        while ((got = std::fread(buffer_.get(), 1, kBlockSize, input)) > 0) {
            copied += got;
            if (copied > kMaxRecordSize || !write(buffer_.get(), got)) {
                ok = false;
                break;
            }
        }
        ok = ok && !std::ferror(input);
        std::fclose(input);
        return ok;
    }

    // Drops what was written after the logical end (records that turned out empty).
    bool finish() {
        return std::fflush(file_) == 0 && ::ftruncate(::fileno(file_), off_t(position_)) == 0;
    }

private:
    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t position_ = 0;
};

bool writeEntries(ArchiveOutput& out, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const std::uint64_t recordStart = out.position();
        if (!out.write(kTag, 4) || !out.writeInt32(std::uint32_t(entry.recordName.size())) ||
            !out.write(entry.recordName.data(), entry.recordName.size()) || !out.writeInt32(0))
            return false;
        const std::uint64_t sizeField = out.position() - 4;
        const bool ok = entry.folder ? writeEntries(out, entry.entries) : out.copyFile(entry.path);
        if (!ok) return false;
        const std::uint64_t size = out.position() - sizeField - 4;
        if (size > kMaxRecordSize) return false;
        if (size == 0) {
            if (!out.seek(recordStart)) return false;
        } else if (!out.patchInt32(sizeField, std::uint32_t(size))) {
            return false;
        }
    }
    return true;
}

// --- unpacking ------------------------------------------------------------------------------

class ArchiveInput {
public:
    ArchiveInput(std::FILE* file) : file_(file) {}

    bool seek(std::uint64_t at) { return ::fseeko(file_, off_t(at), SEEK_SET) == 0; }
    bool read(void* data, std::size_t size) { return std::fread(data, 1, size, file_) == size; }

    bool readInt32(std::int32_t& value) {
        unsigned char bytes[4];
        if (!read(bytes, 4)) return false;
        value = static_cast<std::int32_t>(std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) |
                                          (std::uint32_t(bytes[2]) << 16) |
                                          (std::uint32_t(bytes[3]) << 24));
        return true;
    }

private:
    std::FILE* file_;
};

// Copies size bytes at offset of the archive into a new file at path, replacing what is there;
// a link at path is never followed. Reads by position, so that several copies can run on one
// archive at once.
bool extractFile(int archive, std::uint64_t offset, std::uint64_t size, const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0666);
    // An existing file (or link) is replaced, not truncated: truncating and rewriting makes
    // the file system flush every such file, which a crafted archive could repeat without
    // end. Removing a link removes only the link.
    if (fd < 0 && errno == EEXIST) {
        struct stat existing;
        if (::lstat(path.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode) &&
            ::unlink(path.c_str()) == 0)
            fd = ::open(path.c_str(), flags, 0666);
    }
    if (fd < 0) return false;
    const std::unique_ptr<char[]> buffer(
        new char[std::size_t(std::clamp<std::uint64_t>(size, 1, kBlockSize))]);
    bool ok = true;
    while (ok && size > 0) {
        const std::size_t block = std::size_t(std::min<std::uint64_t>(size, kBlockSize));
        const ssize_t got = ::pread(archive, buffer.get(), block, off_t(offset));
        if (got <= 0) {
            ok = false;
            break;
        }
        for (std::size_t done = 0; ok && done < std::size_t(got);) {
            const ssize_t written = ::write(fd, buffer.get() + done, std::size_t(got) - done);
            if (written <= 0)
                ok = false;
            else
                done += std::size_t(written);
        }
        offset += std::uint64_t(got);
        size -= std::uint64_t(got);
    }
    return ::close(fd) == 0 && ok;
}

bool isLink(const std::string& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// Walks the records and extracts their files. The walk only reads the record heads, so it is
// quick; the copies are the cost. In parallel they are gathered into batches and a batch's files
// are written at once, records of one path one after another in file order. A folder record
// first waits for a pending file of its own path, so that the files and folders that come out
// are those of extracting each record in turn.
class Unpacker {
public:
    Unpacker(std::FILE* file, bool parallel)
        : in_(file), archive_(::fileno(file)), parallel_(parallel) {}

    // Extracts the records in [start, end) of the archive into folder; false when a record was
    // skipped or cut off. Files may still be pending: finish() writes them.
    bool unpackRange(std::uint64_t start, std::uint64_t end, const std::string& folder, int depth) {
        bool ok = true;
        bool folderReady = false;
        std::uint64_t at = start;
        if (!in_.seek(at)) return false;
        while (end - at >= 4) {
            char tag[4];
            if (!in_.read(tag, 4)) return false;
            at += 4;
            // Anything else is skipped four bytes at a time until a record begins again.
            if (std::memcmp(tag, kTag, 4) != 0) continue;

            std::int32_t field;
            if (end - at < 4 || !in_.readInt32(field)) return false;
            at += 4;
            const auto nameLength =
                checked::lengthWithin(field, 1, FolderArchive::kMaxNameLength, end - at);
            if (!nameLength) return false;
            std::string name(std::size_t(*nameLength), '\0');
            if (!in_.read(name.data(), name.size())) return false;
            at += *nameLength;
            if (end - at < 4 || !in_.readInt32(field)) return false;
            at += 4;
            const auto size = checked::lengthWithin(field, 0, INT32_MAX, end - at);
            if (!size) return false;
            const std::uint64_t dataStart = at;
            at += *size;

            std::string nested;
            if (!isPlainName(name)) {
                ok = false;
            } else if (nestedFolderName(name, nested)) {
                const std::string target = joinPath(folder, nested);
                if (pending_.count(target)) flush();
                if (!isPlainName(nested) || depth + 1 > FolderArchive::kMaxNesting ||
                    isLink(target) || !createFolderPath(target)) {
                    ok = false;
                } else {
                    ok = unpackRange(dataStart, dataStart + *size, target, depth + 1) && ok;
                    std::fputs(kNestedLine, stdout);
                }
            } else {
                if (!folderReady) folderReady = createFolderPath(folder);
                if (folderReady)
                    extract(joinPath(folder, name), dataStart, std::uint64_t(*size));
                else
                    ok = false;
            }
            if (!in_.seek(at)) return false;
        }
        return ok;
    }

    // Writes the pending files; false when any file could not be written.
    bool finish() {
        flush();
        return extracted_;
    }

private:
    struct Copy {
        std::uint64_t offset, size;
    };
    struct PendingFile {
        std::string path;
        std::vector<Copy> copies; // in file order: the last one is what stays
    };

    // A batch holds at most this many records, so that a file of many tiny records is
    // extracted in rounds instead of being listed whole first.
    static constexpr std::size_t kBatchRecords = 512;

    void extract(const std::string& path, std::uint64_t offset, std::uint64_t size) {
        if (!parallel_) {
            extracted_ = extractFile(archive_, offset, size, path) && extracted_;
            return;
        }
        const auto [found, added] = pending_.try_emplace(path, files_.size());
        if (added) files_.push_back({path, {}});
        files_[found->second].copies.push_back({offset, size});
        if (++records_ >= kBatchRecords) flush();
    }

    void flush() {
        if (files_.empty()) return;
        std::vector<char> written(files_.size(), 0);
        parallelFor(int(files_.size()), [&](int i) {
            const PendingFile& file = files_[std::size_t(i)];
            bool ok = true;
            for (const Copy& copy : file.copies)
                ok = extractFile(archive_, copy.offset, copy.size, file.path) && ok;
            written[std::size_t(i)] = ok;
        });
        extracted_ = extracted_ && std::find(written.begin(), written.end(), 0) == written.end();
        files_.clear();
        pending_.clear();
        records_ = 0;
    }

    ArchiveInput in_;
    int archive_;
    bool parallel_;
    bool extracted_ = true;
    std::vector<PendingFile> files_;
    std::unordered_map<std::string, std::size_t> pending_; // path → index in files_
    std::size_t records_ = 0;
};

} // namespace

bool FolderArchive::pack(const QMString& folder, const QMString& archivePath) {
    // The folder argument is a folder whatever its name looks like ("save.1234" included).
    const std::string source = folder.toStdString();
    const std::string target = archivePath.toStdString();
    if (source.empty() || target.empty()) return false;
    // The whole tree is listed before the temporary archive exists, so that an archive written
    // into the folder being packed does not pack itself.
    std::vector<Entry> entries;
    int folders = 0;
    if (!listTree(source, 0, entries, folders)) return false;

    AtomicFileWriter writer;
    if (!writer.open(target)) return false;
    ArchiveOutput out(writer.file());
    if (!writeEntries(out, entries) || !out.finish() || !writer.commit()) return false;
    for (int i = 0; i < folders; ++i) std::fputs(kNestedLine, stdout);
    return true;
}

bool FolderArchive::unpack(const QMString& archivePath, const QMString& folder) {
    return unpack(archivePath, folder, true);
}

bool FolderArchive::unpack(const QMString& archivePath, const QMString& folder, bool parallel) {
    const std::string target = folder.toStdString();
    if (archivePath.length() == 0 || target.empty()) return false;
    std::FILE* file = std::fopen(archivePath.c_str(), "rb");
    if (!file) return false;
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    Unpacker unpacker(file, parallel);
    const bool whole = unpacker.unpackRange(0, std::uint64_t(info.st_size), target, 0);
    // What came before a damaged record is extracted all the same.
    const bool extracted = unpacker.finish();
    std::fclose(file);
    return whole && extracted;
}

// Path texts, file and folder tests, folder listing and safe file output: the small file-system
// helpers every load and save of the editor goes through. Paths are UTF-8 with '/' separators.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

class QMString;

// The text after the last '.' of the whole path (a '.' in a folder element counts); empty when
// there is none or it is the last character.
std::string fileExtension(const std::string& path);
// A bare file name that files may name beside themselves: not empty, not "." or "..", and
// without '/', '\\' or NUL, so that joined to a folder it stays inside it.
bool isPlainFileName(const std::string& name);
// Every occurrence of find (overlapping ones too) replaced by replace; an empty find changes
// nothing.
std::string replaceAll(const std::string& text, const std::string& find,
                       const std::string& replace);
void toForwardSlashes(std::string& path);
// The folder part with a trailing '/', read as QMString::directory reads it, except that an
// empty path stays empty.
std::string directoryPart(const std::string& path);
// Removes prefix from the front of text when it is there.
bool stripPrefix(std::string& text, const std::string& prefix);
// Equal when only ASCII letter case differs; file kinds are told apart this way.
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b);
// Appends "." + extension unless the path already ends in it (ASCII case ignored).
void ensureExtension(std::string& path, const std::string& extension);

bool isRegularFile(const std::string& path);
// Removes an entry that is not a folder; false when there is none, it is a folder, or removal
// fails.
bool deleteFileIfExists(const std::string& path);
bool folderExists(const QMString& path);
// The folder and all its missing parents; backslashes count as separators. True when the folder
// exists afterwards.
bool createFolderTree(const QMString& path);
bool ensureDirectory(const std::string& path);
// Names of the regular files directly in folder, sorted bytewise. An unreadable folder gives the
// names read before the error, or nothing; it never throws.
std::vector<std::string> listFilesInFolder(const std::string& folder);

// Binary streams; failure shows in the stream's state.
void openInputFile(std::ifstream& stream, const QMString& path);
void openOutputFile(std::ofstream& stream, const QMString& path);
// The file's lines joined by '\n' without a final one, each trailing CR removed; empty when the
// file cannot be read.
std::string readTextFile(const std::string& path);
// Grows bytes with zeros to at least n, then copies n bytes of source to its front.
void assignBytes(std::vector<unsigned char>& bytes, const char* source, std::size_t n);

// Replaces a file only once its new content is complete: writes go to a temporary file beside
// the target, and commit renames it over the target after every write, the flush and the close
// succeeded. Without a successful commit the target keeps its last good content and the
// temporary file is removed.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the temporary file; false when the target's folder cannot take it.
    bool open(const std::string& targetPath);
    // The binary stream to write to while open.
    std::FILE* file() const { return file_; }
    bool write(const void* data, std::size_t size);
    // True only when the target now holds everything written.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void discard();

private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_;
};

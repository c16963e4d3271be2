// FolderArchive: a folder with its files and sub-folders packed into one file, the container of
// project and effect preset files.
#pragma once

class QMString;

// Format: a plain sequence of records, each "FILE", the name length (int32 LE), the name bytes,
// the data size (int32 LE) and the data. A sub-folder travels as a record named
// "<folder>.qar" whose data is that folder's archive. Empty files and ".DS_Store" are left out.
class FolderArchive {
public:
    // Nested archives deeper than this are neither written nor extracted.
    static constexpr int kMaxNesting = 4;
    static constexpr int kMaxNameLength = 4096;

    // Writes the archive of folder to archivePath, replacing an existing archive only when the
    // whole archive was written. False when the folder cannot be read entirely, a file is too
    // large for the format, a name could not be unpacked again, or a write fails.
    static bool pack(const QMString& folder, const QMString& archivePath);

    // Extracts the archive into folder, creating folders as needed and overwriting files of the
    // same names. Only whole records that name a plain file inside folder are extracted; others
    // are skipped. False when the archive cannot be opened, anything was skipped or cut off, or
    // a file could not be written; what could be extracted is extracted all the same.
    // The files are written on every core; the folder that comes out is the same as from
    // extracting the records one after another, as parallel = false does.
    static bool unpack(const QMString& archivePath, const QMString& folder);
    static bool unpack(const QMString& archivePath, const QMString& folder, bool parallel);
};

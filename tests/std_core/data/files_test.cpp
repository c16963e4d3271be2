/*
 * Exercises the file helpers: path and text edits, folder creation and listing, text and binary
 * reading, atomic replacement, data folders and file name checks. Tests that touch the disk each
 * work in a TempFolder of their own, so they share no files and can run in any order. The data
 * folder test also changes the process environment and puts it back at its end. Most failures are
 * expected as plain results, such as false, an empty list or an empty text.
 */
#include "std_core/data/files.h"

#include "std_core/data/qmstring.h"
#include "std_core/platform/folders.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(Files, PathTexts) {
    struct Case {
        const char* path;
        const char* extension;
        const char* directory;
    };
    // directoryPart cuts after the last slash when a dot follows it, so "a/b/c.png" gives "a/b/".
    // Otherwise it takes the whole text for a folder and adds a slash if none ends it, so "a/b/c"
    // gives "a/b/c/". Backslashes come back as forward slashes.
    const Case cases[] = {
        {"archive.snf", "snf", "archive.snf/"},
        {"a/b/c.png", "png", "a/b/"},
        {"a/b/c", "", "a/b/c/"},
        {"a/b/c/", "", "a/b/c/"},
        {"a.b/c", "b/c", "a.b/c/"}, // the last '.' may lie in a folder element
        {"name.", "", "name./"},    // a trailing dot gives no extension
        {"dots../x..", "", "dots../"},
        {"C:\\art\\sprite.png", "png", "C:/art/"},
        {"a\\b\\c", "", "a/b/c/"},
        {"/", "", "/"},
        {"", "", ""}, // unlike QMString::directory, empty stays empty
        {".hidden", "hidden", ".hidden/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
    }
}

TEST(Files, TextEdits) {
    EXPECT_EQ(replaceAll("a\\b\\\\c", "\\", "/"), "a/b//c");
    // An empty search text leaves the input as it is; it matches nowhere rather than between all
    // characters.
    EXPECT_EQ(replaceAll("xyz", "", "-"), "xyz");
    EXPECT_EQ(replaceAll("none", "q", "r"), "none");

    std::string path = "C:\\a\\b/c";
    toForwardSlashes(path);
    EXPECT_EQ(path, "C:/a/b/c");

    struct Strip {
        const char* text;
        const char* prefix;
        bool stripped;
        const char* rest;
    };
    // The text changes only when the prefix stands at its very start: "low" inside "glow" does not
    // count, while an empty prefix matches and removes nothing.
    const Strip strips[] = {{"preset:glow", "preset:", true, "glow"},
                            {"pre", "preset:", false, "pre"},
                            {"glow", "", true, "glow"},
                            {"glow", "low", false, "glow"}};
    for (const Strip& s : strips) {
        std::string text = s.text;
        EXPECT_EQ(stripPrefix(text, s.prefix), s.stripped) << s.text;
        EXPECT_EQ(text, s.rest) << s.text;
    }

    struct Extension {
        const char* path;
        const char* extension;
        const char* result;
    };
    // The comparison ignores case and needs the whole extension after a dot. "sprite." has none,
    // so ".png" is added and two dots remain; a different extension is kept and the new one
    // follows it.
    const Extension extensions[] = {{"sprite.PNG", "png", "sprite.PNG"},
                                    {"sprite", "png", "sprite.png"},
                                    {"sprite.", "png", "sprite..png"},
                                    {"sprite.pn", "png", "sprite.pn.png"},
                                    {"anim.gif", "png", "anim.gif.png"}};
    for (const Extension& e : extensions) {
        std::string text = e.path;
        ensureExtension(text, e.extension);
        EXPECT_EQ(text, e.result) << e.path;
    }

    std::vector<unsigned char> bytes = {9, 9, 9, 9};
    // assignBytes writes over the front and never shrinks the vector: 2 bytes into 4 leave the
    // last two at 9. An empty vector grows to fit.
    assignBytes(bytes, "ab", 2);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 'b', 9, 9}));
    bytes.clear();
    assignBytes(bytes, "abc", 3);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 'b', 'c'}));
}

TEST(Files, FoldersAndFiles) {
    TempFolder temp;
    // A deep path well past 256 bytes, with missing parents.
    std::string deep = temp.path();
    // Ten names of 8 characters and twenty of 9, slashes included, add 260 to the temporary path.
    for (int i = 0; i < 30; ++i) deep += "/folder" + std::to_string(i);
    EXPECT_FALSE(folderExists(QMString(deep.c_str())));
    EXPECT_TRUE(createFolderTree(QMString(deep.c_str())));
    EXPECT_TRUE(folderExists(QMString(deep.c_str())));
    EXPECT_TRUE(createFolderTree(QMString(deep.c_str()))); // already there
    // The backslashes must act as separators, giving a folder "back" with "slashes" inside, and
    // not one folder with backslashes in its name.
    EXPECT_TRUE(ensureDirectory(temp.path() + "\\back\\slashes"));
    EXPECT_TRUE(fs::is_directory(temp.file("back/slashes")));

    ASSERT_TRUE(writeBytesFile(temp.file("file"), "x"));
    // A regular file in the place of a parent folder makes the creation fail.
    EXPECT_FALSE(createFolderTree(QMString(temp.file("file/sub").c_str())));
    EXPECT_TRUE(isRegularFile(temp.file("file")));
    EXPECT_FALSE(isRegularFile(temp.path()));
    EXPECT_FALSE(isRegularFile(temp.file("missing")));
    EXPECT_FALSE(folderExists(QMString(temp.file("file").c_str())));

    EXPECT_FALSE(deleteFileIfExists(temp.file("back"))); // a folder stays
    EXPECT_TRUE(fs::is_directory(temp.file("back")));
    EXPECT_TRUE(deleteFileIfExists(temp.file("file")));
    EXPECT_FALSE(fs::exists(temp.file("file")));
    // The result tells whether a file was removed, so a second call on the same path gives false.
    EXPECT_FALSE(deleteFileIfExists(temp.file("file")));
}

TEST(Files, ListFilesInFolderListsFilesOnlySorted) {
    TempFolder temp;
    for (const char* name : {"zeta.png", "Alpha.png", "beta", "\xc3\xa9t\xc3\xa9.txt"})
        ASSERT_TRUE(writeBytesFile(temp.file(name), "x"));
    fs::create_directory(temp.file("sub"));
    ASSERT_TRUE(writeBytesFile(temp.file("sub/inner"), "x"));
    fs::create_symlink(temp.file("beta"), temp.file("link-to-beta"));
    // The order is by byte value: capitals come before small letters, and the name starting with
    // byte 0xC3 comes after "zeta.png". The link is listed because it leads to a file; "sub" and
    // the file inside it are left out.
    const std::vector<std::string> expected = {"Alpha.png", "beta", "link-to-beta", "zeta.png",
                                               "\xc3\xa9t\xc3\xa9.txt"};
    EXPECT_EQ(listFilesInFolder(temp.path()), expected);
    // A missing folder and a path that is a file both give an empty list, which a caller cannot
    // tell from an empty folder.
    EXPECT_TRUE(listFilesInFolder(temp.file("missing")).empty());
    EXPECT_TRUE(listFilesInFolder(temp.file("beta")).empty());
}

TEST(Files, ListFilesInUnreadableFolderIsEmpty) {
    // Permission bits do not stop root, so the listing would succeed and the check below would
    // fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempFolder temp;
    fs::create_directory(temp.file("locked"));
    ASSERT_TRUE(writeBytesFile(temp.file("locked/a"), "x"));
    fs::permissions(temp.file("locked"), fs::perms::none);
    EXPECT_TRUE(listFilesInFolder(temp.file("locked")).empty());
    // Gives the rights back so that the folder's contents can be removed again.
    fs::permissions(temp.file("locked"), fs::perms::owner_all);
}

TEST(Files, ReadTextFileJoinsLinesWithoutCarriageReturns) {
    TempFolder temp;
    struct Case {
        const char* bytes;
        const char* text;
    };
    // A carriage return is dropped only right before a line feed, so the one inside "x\ry" stays.
    // Exactly one final line feed goes: "a\n\n" keeps its first.
    const Case cases[] = {{"a\r\nb\r\n", "a\nb"}, {"a\nb", "a\nb"}, {"a\n\n", "a\n"}, {"", ""},
                          {"x\ry\r\n", "x\ry"},   {"\n", ""}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeBytesFile(temp.file("t.txt"), c.bytes));
        EXPECT_EQ(readTextFile(temp.file("t.txt")), c.text) << c.bytes;
    }
    EXPECT_EQ(readTextFile(temp.file("missing.txt")), "");
}

TEST(Files, BinaryStreams) {
    TempFolder temp;
    const QMString path(temp.file("bin").c_str());
    {
        // The inner block closes the stream, which writes out its buffer before the file is read
        // back.
        std::ofstream out;
        openOutputFile(out, path);
        ASSERT_TRUE(out.good());
        out << "a\nb\r\n";
    }
    std::ifstream in;
    openInputFile(in, path);
    ASSERT_TRUE(in.good());
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "a\nb\r\n");
    std::ifstream missing;
    openInputFile(missing, QMString(temp.file("none").c_str()));
    EXPECT_FALSE(missing.good());
}

TEST(Files, AtomicWriterReplacesOnlyOnCommit) {
    TempFolder temp;
    // Linux file systems commonly allow 255 bytes in a name, so a temporary name made by adding
    // more than 5 characters to this one could not be opened.
    const std::string target = temp.file(std::string(250, 'n')); // near the name length limit
    ASSERT_TRUE(writeBytesFile(target, "old"));
    {
        // This writer goes out of scope without a commit, which has to leave the old content in
        // place.
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.open(target));
        EXPECT_TRUE(writer.write("new", 3));
        EXPECT_EQ(readBytesFile(target), "old"); // untouched until the commit
    }
    EXPECT_EQ(readBytesFile(target), "old"); // dropped without a commit
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.open(target));
    EXPECT_TRUE(writer.write("new", 3));
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(readBytesFile(target), "new");
    // Only the target is left, so neither the dropped writer nor the committed one leaves a
    // temporary file behind.
    EXPECT_EQ(listFilesInFolder(temp.path()).size(), 1u);
    EXPECT_FALSE(writer.open(temp.path())); // a folder is no target
    // The writer does not create missing parent folders.
    EXPECT_FALSE(writer.open(temp.file("missing/file")));
}

TEST(Files, AppDataFoldersFollowXdg) {
    TempFolder temp;
    const char* oldHome = std::getenv("XDG_DATA_HOME");
    const char* oldDirs = std::getenv("XDG_DATA_DIRS");
    // Copied before setenv, which may invalidate the pointers from getenv. The pointers serve
    // later only to tell a variable that was unset from one that was empty.
    const std::string savedHome = oldHome ? oldHome : "";
    const std::string savedDirs = oldDirs ? oldDirs : "";
    setenv("XDG_DATA_HOME", temp.file("home-data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (temp.file("shared-a") + ":" + temp.file("shared-b")).c_str(), 1);
    EXPECT_EQ(appDataFolder("", false), temp.file("home-data"));
    EXPECT_EQ(appDataFolder("Strenna", false), temp.file("home-data/Strenna"));
    // Of the two shared folders in the list, the first one is used.
    EXPECT_EQ(appDataFolder("Strenna", true), temp.file("shared-a/Strenna"));
    EXPECT_EQ(sharedDataFolder("x"), temp.file("shared-a/x"));
    EXPECT_FALSE(fs::exists(temp.file("home-data/Strenna"))); // named, not created
    // An unset variable is removed again rather than left empty, so later tests in this process
    // see the environment they started with.
    if (oldHome)
        setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (oldDirs)
        setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
}

} // namespace

TEST(Files, PlainFileNames) {
    const struct {
        const char* name;
        // True when the name is a single path element that can be joined to a folder without
        // leaving it. Only "." and ".." themselves are refused, so "..x" passes; a backslash is
        // refused although Linux allows it in names.
        bool plain;
    } cases[] = {{"image_0.tsrz", true}, {"a b", true},   {"..x", true},   {"", false},
                 {".", false},           {"..", false},   {"../x", false}, {"a/b", false},
                 {"/etc/passwd", false}, {"a\\b", false}, {"..\\x", false}};
    for (const auto& c : cases) EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
    // The explicit length keeps the zero byte in the string; built from the literal alone it would
    // end at "a" and be plain.
    EXPECT_FALSE(isPlainFileName(std::string("a\0b", 3)));
}

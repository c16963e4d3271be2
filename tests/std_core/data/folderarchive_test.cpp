#include "std_core/data/folderarchive.h"

#include "std_core/data/qmstring.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string le32(std::int64_t value) {
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char((v >> 24) & 0xFF)};
}

std::string record(const std::string& name, const std::string& data) {
    return "FILE" + le32(std::int64_t(name.size())) + name + le32(std::int64_t(data.size())) + data;
}

// Every entry below root as relative path → content ("/" for folders), links included.
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            entries[relative] = "->";
        else if (it->is_directory())
            entries[relative] = "/";
        else
            entries[relative] = readBytesFile(it->path().string());
    }
    return entries;
}

bool pack(const std::string& folder, const std::string& archive) {
    return FolderArchive::pack(QMString(folder.c_str()), QMString(archive.c_str()));
}

bool unpack(const std::string& archive, const std::string& folder) {
    return FolderArchive::unpack(QMString(archive.c_str()), QMString(folder.c_str()));
}

TEST(FolderArchive, PackIsByteExact) {
    TempFolder temp;
    fs::create_directory(temp.file("src"));
    ASSERT_TRUE(writeBytesFile(temp.file("src/a.txt"), "abc"));
    ASSERT_TRUE(writeBytesFile(temp.file("src/b.txt"), ""));
    ASSERT_TRUE(pack(temp.file("src"), temp.file("out.qar")));
    // "FILE", 05 00 00 00, "a.txt", 03 00 00 00, "abc": 4 + 4 + 5 + 4 + 3 bytes.
    const std::string expected = std::string("FILE\x05\0\0\0a.txt\x03\0\0\0abc", 20);
    EXPECT_EQ(readBytesFile(temp.file("out.qar")), expected);
}

TEST(FolderArchive, RecordsAreSortedByName) {
    TempFolder temp;
    fs::create_directory(temp.file("src"));
    for (const char* name : {"z", "B", "a", "m"})
        ASSERT_TRUE(writeBytesFile(temp.file("src/") + name, name));
    fs::create_directory(temp.file("src/k"));
    ASSERT_TRUE(writeBytesFile(temp.file("src/k/x"), "x"));
    ASSERT_TRUE(pack(temp.file("src"), temp.file("out.qar")));
    EXPECT_EQ(readBytesFile(temp.file("out.qar")), record("B", "B") + record("a", "a") +
                                                       record("k.qar", record("x", "x")) +
                                                       record("m", "m") + record("z", "z"));
}

TEST(FolderArchive, NestedFoldersRoundTrip) {
    TempFolder temp;
    const std::string src = temp.file("src");
    fs::create_directories(src + "/images/deeper");
    fs::create_directories(src + "/empty");
    ASSERT_TRUE(writeBytesFile(src + "/Document.xml", "<document version=\"7\"></document>\r\n"));
    ASSERT_TRUE(writeBytesFile(src + "/binary", std::string("\0\xff\r\n\x1a", 5)));
    ASSERT_TRUE(writeBytesFile(src + "/.DS_Store", "finder"));
    ASSERT_TRUE(writeBytesFile(src + "/images/image_0.tsrz", std::string(70000, 'p')));
    ASSERT_TRUE(writeBytesFile(src + "/images/deeper/\xc3\xa9t\xc3\xa9 name.txt", "deep"));
    ASSERT_TRUE(writeBytesFile(src + "/images/nothing", ""));
    const auto before = tree(src);

    testing::internal::CaptureStdout();
    ASSERT_TRUE(pack(src, temp.file("project.snf")));
    const std::string packOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tree(src), before); // the source folder is left exactly as it was

    testing::internal::CaptureStdout();
    EXPECT_TRUE(unpack(temp.file("project.snf"), temp.file("dst")));
    const std::string unpackOutput = testing::internal::GetCapturedStdout();

    const std::map<std::string, std::string> expected = {
        {"Document.xml", "<document version=\"7\"></document>\r\n"},
        {"binary", std::string("\0\xff\r\n\x1a", 5)},
        {"images", "/"},
        {"images/image_0.tsrz", std::string(70000, 'p')},
        {"images/deeper", "/"},
        {"images/deeper/\xc3\xa9t\xc3\xa9 name.txt", "deep"},
    };
    EXPECT_EQ(tree(temp.file("dst")), expected);
    const std::string line = "haven't tested folders on windows for deleteFileOrFolder\n";
    EXPECT_EQ(packOutput, line + line + line); // images, images/deeper and empty
    EXPECT_EQ(unpackOutput, line + line);      // the empty folder made no record
}

TEST(FolderArchive, EmptyFolderGivesAnEmptyArchive) {
    TempFolder temp;
    fs::create_directory(temp.file("src"));
    ASSERT_TRUE(pack(temp.file("src"), temp.file("out.qar")));
    EXPECT_EQ(fs::file_size(temp.file("out.qar")), 0u);
    EXPECT_TRUE(unpack(temp.file("out.qar"), temp.file("dst")));
    EXPECT_FALSE(fs::exists(temp.file("dst")));
}

TEST(FolderArchive, ArchiveWrittenIntoTheFolderDoesNotPackItself) {
    TempFolder temp;
    ASSERT_TRUE(writeBytesFile(temp.file("a"), "1"));
    ASSERT_TRUE(pack(temp.path(), temp.file("self.snf")));
    EXPECT_EQ(readBytesFile(temp.file("self.snf")), record("a", "1"));
}

TEST(FolderArchive, HandWrittenArchivesReadAsTheFormatSays) {
    struct Case {
        const char* what;
        std::string archive;
        std::map<std::string, std::string> files;
        bool clean;
    };
    const std::string one = record("one.txt", "1");
    const Case cases[] = {
        {"two records", one + record("two", "22"), {{"one.txt", "1"}, {"two", "22"}}, true},
        {"four stray bytes first", "abcd" + one, {{"one.txt", "1"}}, true},
        {"three stray bytes shift the tags", "abc" + one, {}, true},
        {"stray tail shorter than a tag", one + "FIL", {{"one.txt", "1"}}, true},
        {"a later record overwrites", one + record("one.txt", "new"), {{"one.txt", "new"}}, true},
        {"zero-size record", record("zero", ""), {{"zero", ""}}, true},
        {"nested archive",
         record("images.qar", record("x.png", "px")),
         {{"images", "/"}, {"images/x.png", "px"}},
         true},
        {"nested archive of a dotted folder",
         record("a.b.qar", one),
         {{"a.b", "/"}, {"a.b/one.txt", "1"}},
         true},
        {"upper-case QAR is a plain file", record("x.QAR", "data"), {{"x.QAR", "data"}}, true},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        ASSERT_TRUE(writeBytesFile(temp.file("in.qar"), c.archive));
        testing::internal::CaptureStdout();
        EXPECT_EQ(unpack(temp.file("in.qar"), temp.file("dst")), c.clean) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(tree(temp.file("dst")), c.files) << c.what;
    }
}

TEST(FolderArchive, DamagedRecordsExtractOnlyWholeRecords) {
    const std::string one = record("one.txt", "1");
    const std::string cases[] = {
        one + "FILE",                                        // cut after the tag
        one + "FILE" + le32(3) + "ab",                       // cut inside the name
        one + "FILE" + le32(3) + "abc" + le32(10) + "short", // data shorter than its size
        one + "FILE" + le32(-1) + "abc",                     // negative name length
        one + "FILE" + le32(0) + le32(1) + "x",              // empty name
        one + "FILE" + le32(0x7FFFFFFF) + "abc",             // name length far past the end
        one + "FILE" + le32(4097) + std::string(4097, 'n') + le32(1) + "x", // too long a name
        one + "FILE" + le32(3) + "abc" + le32(-5) + "xxxxx",                // negative size
        one + "FILE" + le32(3) + "abc" + le32(0x7FFFFFFF) + "x",            // size far past the end
        one + record("n.qar", "FILE" + le32(2) + "zz" + le32(9) + "1"),     // inner record cut
    };
    for (const std::string& archive : cases) {
        TempFolder temp;
        ASSERT_TRUE(writeBytesFile(temp.file("in.qar"), archive));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(unpack(temp.file("in.qar"), temp.file("dst")));
        testing::internal::GetCapturedStdout();
        auto files = tree(temp.file("dst"));
        files.erase("n"); // the nested case may create its (empty) folder
        const std::map<std::string, std::string> expected = {{"one.txt", "1"}};
        EXPECT_EQ(files, expected) << archive.size();
    }
}

TEST(FolderArchive, HostileNamesNeverWriteOutsideTheTarget) {
    TempFolder temp;
    const std::string parent = temp.file("parent");
    fs::create_directories(parent + "/target");
    ASSERT_TRUE(writeBytesFile(parent + "/sentinel", "keep"));
    const std::string names[] = {
        "../x",
        "../../x",
        "/abs",
        parent + "/abs",
        "a/../../x",
        "a/b",
        "a\\..\\..\\x",
        "..\\x",
        std::string("x\0/../../y", 10),
        std::string("x\0", 2),
        ".",
        "..",
        "...qar",
        "..qar",
        ".qar",
        "../x.qar",
    };
    for (const std::string& name : names) {
        const std::string archive = temp.file("evil.qar");
        ASSERT_TRUE(writeBytesFile(archive, record(name, "evil") + record("ok", "fine")));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(unpack(archive, parent + "/target")) << name;
        testing::internal::GetCapturedStdout();
        const std::map<std::string, std::string> expected = {
            {"sentinel", "keep"}, {"target", "/"}, {"target/ok", "fine"}};
        EXPECT_EQ(tree(parent), expected) << name;
        fs::remove(parent + "/target/ok");
    }
    EXPECT_FALSE(fs::exists("/abs"));
}

TEST(FolderArchive, ExistingLinksInTheTargetAreNotFollowed) {
    TempFolder temp;
    fs::create_directory(temp.file("target"));
    ASSERT_TRUE(writeBytesFile(temp.file("outside"), "keep"));
    fs::create_directory(temp.file("outside-folder"));
    fs::create_symlink(temp.file("outside"), temp.file("target/link"));
    fs::create_directory_symlink(temp.file("outside-folder"), temp.file("target/sub"));
    ASSERT_TRUE(writeBytesFile(temp.file("in.qar"),
                               record("link", "evil") + record("sub.qar", record("f", "evil"))));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(unpack(temp.file("in.qar"), temp.file("target")));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readBytesFile(temp.file("outside")), "keep");
    EXPECT_TRUE(fs::is_empty(temp.file("outside-folder")));
    // The file link is replaced by the extracted file; the folder link is refused.
    EXPECT_FALSE(fs::is_symlink(temp.file("target/link")));
    EXPECT_EQ(readBytesFile(temp.file("target/link")), "evil");
    EXPECT_TRUE(fs::is_symlink(temp.file("target/sub")));
}

TEST(FolderArchive, NestingIsLimited) {
    // Archives nested one level deeper than the limit: the innermost is not extracted.
    std::string archive = record("leaf", "x");
    for (int i = FolderArchive::kMaxNesting + 1; i >= 1; --i)
        archive = record("d" + std::to_string(i) + ".qar", archive);
    TempFolder temp;
    ASSERT_TRUE(writeBytesFile(temp.file("in.qar"), archive));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(unpack(temp.file("in.qar"), temp.file("dst")));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_directory(temp.file("dst/d1/d2/d3/d4")));
    EXPECT_FALSE(fs::exists(temp.file("dst/d1/d2/d3/d4/d5")));

    // A folder tree the unpacker would refuse is not packed either.
    fs::create_directories(temp.file("src/1/2/3/4/5"));
    ASSERT_TRUE(writeBytesFile(temp.file("src/1/2/3/4/5/f"), "f"));
    EXPECT_FALSE(pack(temp.file("src"), temp.file("deep.qar")));
    fs::remove_all(temp.file("src/1/2/3/4/5"));
    ASSERT_TRUE(writeBytesFile(temp.file("src/1/2/3/4/f"), "f"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(pack(temp.file("src"), temp.file("deep.qar")));
    testing::internal::GetCapturedStdout();
}

TEST(FolderArchive, FailedPackKeepsTheOldArchive) {
    TempFolder temp;
    fs::create_directory(temp.file("src"));
    ASSERT_TRUE(writeBytesFile(temp.file("src/big"), std::string(100000, 'b')));
    ASSERT_TRUE(writeBytesFile(temp.file("old.snf"), "old archive"));

    EXPECT_FALSE(pack(temp.file("src"), temp.file("missing/old.snf")));
    EXPECT_FALSE(pack(temp.file("src"), temp.file("src")));
    EXPECT_FALSE(pack(temp.file("no-such-folder"), temp.file("old.snf")));
    EXPECT_EQ(readBytesFile(temp.file("old.snf")), "old archive");

    // A write that fails part-way (a full disk, here a file-size limit that binds root too).
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool packed = pack(temp.file("src"), temp.file("old.snf"));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(packed);
    EXPECT_EQ(readBytesFile(temp.file("old.snf")), "old archive");
    const std::map<std::string, std::string> expected = {
        {"old.snf", "old archive"}, {"src", "/"}, {"src/big", std::string(100000, 'b')}};
    EXPECT_EQ(tree(temp.path()), expected); // no temporary file left behind
}

TEST(FolderArchive, UnreadableSourceFileFailsThePack) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFolder temp;
    fs::create_directory(temp.file("src"));
    ASSERT_TRUE(writeBytesFile(temp.file("src/secret"), "x"));
    fs::permissions(temp.file("src/secret"), fs::perms::none);
    EXPECT_FALSE(pack(temp.file("src"), temp.file("out.snf")));
    EXPECT_FALSE(fs::exists(temp.file("out.snf")));
}

TEST(FolderArchive, MissingArchiveExtractsNothing) {
    TempFolder temp;
    EXPECT_FALSE(unpack(temp.file("none.snf"), temp.file("dst")));
    EXPECT_FALSE(unpack(temp.path(), temp.file("dst")));
    EXPECT_FALSE(fs::exists(temp.file("dst")));
}

// The parallel unpack writes the files of a batch at once; what comes out must be what
// extracting each record in turn gives, for damaged and colliding records too.
TEST(FolderArchive, ParallelUnpackMatchesTheSerialOne) {
    std::vector<std::pair<std::string, std::string>> archives;
    const fs::path corpus = fs::path(STRENNA_TEST_DATA) / "archive";
    for (const auto& entry : fs::directory_iterator(corpus))
        archives.emplace_back(entry.path().filename().string(),
                              readBytesFile(entry.path().string()));
    const std::string x = record("x", "file");
    const std::string folder = record("x.qar", record("f", "in"));
    archives.emplace_back("file, then a folder of its name", x + folder + record("y", "y"));
    archives.emplace_back("folder, then a file of its name", folder + x);
    archives.emplace_back("file, folder, file", x + folder + record("x", "again"));
    std::string many, repeats;
    for (int i = 0; i < 1500; ++i) {
        many += record("f" + std::to_string(i % 700), std::string(std::size_t(i % 37), char(i)));
        repeats += record("same", std::to_string(i));
    }
    archives.emplace_back("batches with names met again", many);
    archives.emplace_back("one name over and over", repeats);
    archives.emplace_back("cut after many records", many + "FILE" + le32(3) + "ab");
    std::string nested = record("d.qar", many.substr(0, many.size() / 2)) + many;
    archives.emplace_back("nested", nested + record("d.qar", record("f1", "late")));
    archives.emplace_back("large file", record("big", std::string(3 << 20, 'b')) + x);

    for (const auto& [what, bytes] : archives) {
        TempFolder temp;
        ASSERT_TRUE(writeBytesFile(temp.file("in.qar"), bytes));
        testing::internal::CaptureStdout();
        const bool serial = FolderArchive::unpack(QMString(temp.file("in.qar").c_str()),
                                                  QMString(temp.file("serial").c_str()), false);
        const std::string serialOutput = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        const bool parallel = FolderArchive::unpack(QMString(temp.file("in.qar").c_str()),
                                                    QMString(temp.file("parallel").c_str()), true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), serialOutput) << what;
        EXPECT_EQ(parallel, serial) << what;
        EXPECT_EQ(tree(temp.file("parallel")), tree(temp.file("serial"))) << what;
    }
}

TEST(FolderArchive, HostileCorpusStaysInsideTheTarget) {
    const fs::path corpus = fs::path(STRENNA_TEST_DATA) / "archive";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        TempFolder temp;
        const std::string target = temp.file("target");
        fs::create_directory(target);
        testing::internal::CaptureStdout();
        unpack(entry.path().string(), target);
        testing::internal::GetCapturedStdout();
        for (const auto& item : fs::directory_iterator(temp.path()))
            EXPECT_EQ(item.path().filename(), "target") << entry.path();
        EXPECT_FALSE(fs::exists("/tmp/strenna-archive-escape")) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace

/*
 * Checks the preferences store from its file to its typed values and back. A test writes or copies
 * a file into a temporary folder, a store loads it into its tree of entries, and getters and
 * setters then read or change that tree. The tree reaches the file through a call that asks for an
 * immediate write or through the store's destructor, so several tests put a store in a block of
 * its own and look at the file only after the block has ended. The helpers at the top turn arrays
 * into comparable vectors and capture an entry's type, text and child count straight from the
 * tree, because a getter would create an entry that is missing.
 */
#include "interface/app/preferences.h"

#include "std_core/data/numbertext.h"
#include "std_core/platform/folders.h"
#include "support/commalocale.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Holds no trailing slash, so the names appended to it start with one, as in "/seeded.xml" or
// "/hostile/tags.xml".
const std::string kFixtures = std::string(STRENNA_TEST_DATA) + "/preferences";

// An empty brace list gives an array without elements, which is how the tests write both an empty
// stored list and an empty default.
QMArray<QMString> strings(std::initializer_list<const char*> texts) {
    QMArray<QMString> out;
    for (const char* text : texts) out.append(QMString(text));
    return out;
}

// A standard vector gives the assertions an element by element comparison and a readable failure
// message. The strings are copies, so the result does not depend on the store that the array came
// from.
std::vector<std::string> toVector(const QMArray<QMString>& array) {
    std::vector<std::string> out;
    for (const QMString& s : array) out.push_back(s.toStdString());
    return out;
}

// A fixture copied into the test's folder: the store writes its file back when it goes.
std::string copyFixture(const TempFolder& folder, const std::string& fixture) {
    // The copy gets the same name whatever the fixture is called, so a later copy into the same
    // folder replaces the earlier one. The store must be opened on this copy, since its closing
    // write would otherwise change the fixture itself.
    const std::string path = folder.file("Preferences.xml");
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(writeBytesFile(path, readBytesFile(fixture))) << fixture;
    return path;
}

// What a test compares to show that an entry was left alone or was converted. The child count is
// part of it because the items of a list are children: a list of two items has an empty text and
// would otherwise look the same as an empty list.
struct EntryState {
    std::string type;
    std::string text;
    int children;
    bool operator==(const EntryState&) const = default;
};

// Looks at the tree directly and so never adds an entry, unlike the getters. The two texts in
// brackets keep apart an entry that is absent, "(missing)", and one that is there without a type
// attribute, "(none)".
EntryState entryState(const Preferences& prefs, const char* key) {
    const QMXmlNode* entry = prefs.tree.findChild(key);
    if (!entry) return {"(missing)", "", 0};
    return {entry->getAttribute("type", "(none)"), entry->text, entry->childCount()};
}

// A getter returns the stored value only if the type attribute is exactly its own and the text
// starts with a usable number; otherwise the caller's default comes back. So "12px" reads as 12,
// while "abc", an empty text and the out-of-range 99999999999 give 100. A float 5.0 is not
// converted for getInt, and "String" with a capital does not count as "string".
TEST(Preferences, TypedReadsFollowTheStoredTypeAndText) {
    enum Getter { INT, FLOAT, BOOL, STRING };
    struct Case {
        const char* type;
        const char* text;
        Getter getter;
        const char* expected; // the value read, as text
    };
    // Defaults: int 100, float 0.75, bool false, string "dflt".
    const Case cases[] = {
        {"int", "42", INT, "42"},
        {"int", "-3", INT, "-3"},
        {"int", "12px", INT, "12"},
        {"int", "  7", INT, "7"},
        {"int", "abc", INT, "100"},
        {"int", "", INT, "100"},
        {"int", "99999999999", INT, "100"},
        {"int", "-2147483648", INT, "-2147483648"},
        {"float", "5.0", INT, "100"},
        {"bool", "1", INT, "100"},
        {"float", "0.500000", FLOAT, "0.500000"},
        {"float", "2.5cm", FLOAT, "2.500000"},
        {"float", "-1e3", FLOAT, "-1000.000000"},
        {"float", "nan", FLOAT, "0.750000"},
        {"float", "inf", FLOAT, "0.750000"},
        {"float", "1e39", FLOAT, "0.750000"},
        {"float", "x1", FLOAT, "0.750000"},
        {"int", "3", FLOAT, "0.750000"},
        {"bool", "1", BOOL, "true"},
        {"bool", "0", BOOL, "false"},
        {"bool", "2", BOOL, "true"},
        {"bool", "-1", BOOL, "true"},
        {"bool", "yes", BOOL, "false"},
        {"bool", "99999999999", BOOL, "false"},
        {"int", "1", BOOL, "false"},
        {"string", "a  b ", STRING, "a  b "},
        // The XML reader skips the blanks that open an element's text.
        {"string", "  a", STRING, "a"},
        {"string", "", STRING, ""},
        {"int", "12", STRING, "dflt"},
        {"string array", "", STRING, "dflt"},
        {"String", "x", STRING, "dflt"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.type) + " '" + c.text + "' getter " + std::to_string(int(c.getter));
        const std::string path = folder.file("Preferences.xml");
        // The same file is rewritten for each case. That works because the store of the previous
        // case was destroyed at the end of its loop pass, so its closing write came before this
        // one and cannot overwrite the new text.
        ASSERT_TRUE(writeBytesFile(path, std::string("<Key type=\"") + c.type + "\">" + c.text +
                                             "</Key>\n"));
        Preferences prefs(QMString(path.c_str()));
        // Taken before the getter runs and compared after it, so that a read which replaces an
        // unusable entry by its default makes the test fail.
        const EntryState before = entryState(prefs, "Key");
        std::string value;
        switch (c.getter) {
        case INT:
            // The last argument asks for a write when the entry is missing. It is true here to
            // show that even then an existing entry of the wrong type or with unreadable text
            // stays as it is.
            value = std::to_string(prefs.getInt("Key", 100, true));
            break;
        case FLOAT:
            // Comparing as text with six decimals lets all four getters share one expected column.
            // The default 0.75 has an exact binary form, so it prints as 0.750000 without
            // rounding.
            value = formatFixed6(prefs.getFloat("Key", 0.75f, true));
            break;
        case BOOL:
            value = prefs.getBool("Key", false, true) ? "true" : "false";
            break;
        case STRING:
            value = prefs.getString("Key", "dflt", true).toStdString();
            break;
        }
        EXPECT_EQ(value, c.expected) << label;
        EXPECT_EQ(entryState(prefs, "Key"), before) << label;
        // A read with the wrong type must not add a second entry named Key beside the first one.
        EXPECT_EQ(prefs.tree.childCount(), 1) << label;
    }
}

// Setters look an entry up by name alone and then give it their own type, so a key keeps its
// single entry and its place in the file even when its type changes.
TEST(Preferences, AWriteTurnsAnEntryOfAnotherTypeIntoItsOwnInPlace) {
    TempFolder folder;
    const std::string path = folder.file("Preferences.xml");
    ASSERT_TRUE(writeBytesFile(path, "<A type=\"int\">1</A>\n"
                                     "<WindowX type=\"float\">5.0</WindowX>\n"
                                     "<List type=\"string array\">\n  <Item>x</Item>\n</List>\n"
                                     "<B type=\"int\">2</B>\n"));
    Preferences prefs(QMString(path.c_str()));
    // Reading WindowX as an int gives the default because the entry is still a float at this
    // point. The setInt that follows is what converts it.
    EXPECT_EQ(prefs.getInt("WindowX", 100), 100);
    prefs.setInt("WindowX", 7);
    prefs.setInt("List", 3);
    EXPECT_EQ(prefs.getInt("WindowX", 100), 7);
    EXPECT_EQ((entryState(prefs, "WindowX")), (EntryState{"int", "7", 0}));
    // A list that becomes a number loses its items.
    EXPECT_EQ((entryState(prefs, "List")), (EntryState{"int", "3", 0}));
    // Two of the four entries were rewritten and none was added. This is an ASSERT because the
    // lines below index the children directly and need them to exist.
    ASSERT_EQ(prefs.tree.childCount(), 4);
    EXPECT_EQ(prefs.tree.children[1].name, "WindowX");
    EXPECT_EQ(prefs.tree.children[2].name, "List");
}

// The writer's form, byte for byte: insertion order, one entry per line, two blanks per level,
// items as children, no root and no declaration, LF line ends; numbers in the C locale also
// while the process runs in a comma-decimal one.
TEST(Preferences, FileHasTheWritersExactForm) {
    // Declared before the store and therefore destroyed after it, so the comma locale is still in
    // force while the destructor writes the file. A writer that followed the process locale would
    // give 0,500000 for GridLineAlpha.
    CommaLocale comma;
    TempFolder folder;
    const std::string path = folder.file("Preferences.xml");
    {
        Preferences prefs(QMString(path.c_str()));
        prefs.setInt("WindowX", 100);
        prefs.setFloat("GridLineAlpha", 0.5f);
        prefs.setBool("ShowTimeline", true);
        prefs.setStringArray("RecentLoadedFiles", strings({"/a/b.snf", "/c d.snf"}));
        prefs.setString("PaintColor", "255 208 0");
        prefs.setInt("WindowX", -5); // replaced in place
        prefs.setBool("DrawGrids", false);
        prefs.setStringArray("shortcutOverrides", strings({}));
    }
    // No call above asked for a write, so these bytes come from the destructor at the end of the
    // block. WindowX was set twice and appears once, in first place and with the later value -5.
    EXPECT_EQ(readBytesFile(path),
              "<WindowX type=\"int\">-5</WindowX>\n"
              "<GridLineAlpha type=\"float\">0.500000</GridLineAlpha>\n"
              "<ShowTimeline type=\"bool\">1</ShowTimeline>\n"
              "<RecentLoadedFiles type=\"string array\">\n"
              "  <Item>/a/b.snf</Item>\n"
              "  <Item>/c d.snf</Item>\n"
              "</RecentLoadedFiles>\n"
              "<PaintColor type=\"string\">255 208 0</PaintColor>\n"
              "<DrawGrids type=\"bool\">0</DrawGrids>\n"
              "<shortcutOverrides type=\"string array\"></shortcutOverrides>\n");
    Preferences back(QMString(path.c_str()));
    // The default 0.0 differs from the stored value, so a failed read cannot pass unnoticed. An
    // exact comparison is fine because 0.5 survives six decimals unchanged.
    EXPECT_EQ(back.getFloat("GridLineAlpha", 0.0f), 0.5f);
    EXPECT_EQ(toVector(back.getStringArray("RecentLoadedFiles", strings({"x"}))),
              (std::vector<std::string>{"/a/b.snf", "/c d.snf"}));
    // A stored empty list is a value of its own: the result is empty and not the default holding
    // "x".
    EXPECT_TRUE(toVector(back.getStringArray("shortcutOverrides", strings({"x"}))).empty());
}

TEST(Preferences, HandWrittenFileReadsAsStored) {
    TempFolder folder;
    const std::string path = copyFixture(folder, kFixtures + "/seeded.xml");
    Preferences prefs(QMString(path.c_str()));
    // The expected values differ from the defaults that other tests here show, such as 100 for
    // WindowX and 0.5 for GridLineAlpha, so a file that was not read at all would be noticed.
    EXPECT_EQ(prefs.get(prefkeys::kWindowX), 240);
    EXPECT_EQ(prefs.get(prefkeys::kWindowY), -20);
    EXPECT_EQ(prefs.get(prefkeys::kGridLineAlpha), 0.25f);
    EXPECT_FALSE(prefs.get(prefkeys::kDrawGrids));
    EXPECT_EQ(prefs.getColor(prefkeys::kBackgroundColor), QMRGBColor(12, 34, 56, 255));
    // The characters & and < > arrive decoded, as the user's path had them, and not as XML
    // entities.
    EXPECT_EQ(prefs.get(prefkeys::kLastLoadDirectory).toStdString(),
              "/home/ann/Pixel & Art/<old>/");
    // The second literal is split before its last "e.snf" because a hex escape takes every hex
    // digit that follows it: written in one piece, the e would become part of the escape \x9f.
    EXPECT_EQ(toVector(prefs.get(prefkeys::kRecentLoadedFiles)),
              (std::vector<std::string>{"/home/ann/hero.snf", "/home/ann/gr\xc3\xb6\xc3\x9f"
                                                              "e.snf"}));
    // Keys the editor does not know are kept.
    EXPECT_EQ(prefs.getInt("UnknownKey", 0), 7);
}

// A getter that finds no entry creates one from its default, and from then on that entry decides.
// The first caller asks with 32 and the second with 64, yet both get 32.
TEST(Preferences, MissingEntriesAreCreatedWithTheFirstReadersDefault) {
    TempFolder folder;
    const std::string path = folder.file("Preferences.xml");
    Preferences prefs(QMString(path.c_str()));

    EXPECT_EQ(prefs.getInt("LastNewDocWidth", 32), 32);
    EXPECT_EQ(prefs.getInt("LastNewDocWidth", 64), 32);
    EXPECT_EQ((entryState(prefs, "LastNewDocWidth")), (EntryState{"int", "32", 0}));
    // 0.95 has no exact binary form, but the getter returns the caller's default on this first
    // read, so the comparison holds while the tree keeps the text 0.950000.
    EXPECT_EQ(prefs.getFloat("timelapseQuality", 0.95f), 0.95f);
    EXPECT_EQ((entryState(prefs, "timelapseQuality")), (EntryState{"float", "0.950000", 0}));
    EXPECT_TRUE(prefs.getBool("ShowTimeline", true));
    EXPECT_TRUE(prefs.getBool("ShowTimeline", false));
    EXPECT_EQ(prefs.getString("timelapseFileType", "mov").toStdString(), "mov");
    EXPECT_EQ(toVector(prefs.getStringArray("RecentLoadedFiles", strings({"/a", "/b"}))),
              (std::vector<std::string>{"/a", "/b"}));
    // Creating a list from its default adds one child per item and leaves the entry's own text
    // empty.
    EXPECT_EQ((entryState(prefs, "RecentLoadedFiles")), (EntryState{"string array", "", 2}));
    EXPECT_EQ(toVector(prefs.getStringArray("RecentLoadedFiles", strings({}))),
              (std::vector<std::string>{"/a", "/b"}));
    // None of these reads wrote the file.
    EXPECT_FALSE(std::filesystem::exists(path));

    // This entry is missing and the last argument is true, so creating it writes the file at once.
    // The write covers the whole tree, which is why the items of RecentLoadedFiles, created
    // earlier without a write, are expected in the file too.
    EXPECT_EQ(prefs.getInt("timelapseFileTypeIndex", 0, true), 0);
    const std::string written = readBytesFile(path);
    EXPECT_NE(written.find("<timelapseFileTypeIndex type=\"int\">0</timelapseFileTypeIndex>\n"),
              std::string::npos);
    EXPECT_NE(written.find("<Item>/b</Item>"), std::string::npos);
    // A read of an existing entry does not write, even when asked to.
    ASSERT_TRUE(writeBytesFile(path, "untouched"));
    EXPECT_EQ(prefs.getInt("timelapseFileTypeIndex", 5, true), 0);
    EXPECT_EQ(readBytesFile(path), "untouched");
}

TEST(Preferences, ColoursAreReadTokenByToken) {
    struct Case {
        const char* text;
        QMRGBColor color;
    };
    // Each blank-separated token gives one channel. Missing or unreadable tokens give 0, a
    // trailing unit is dropped as in 12abc, values are limited to 0 to 255 so that 300 becomes 255
    // and -5 becomes 0, and nan gives 0. A fourth token is ignored, since alpha is always 255.
    const Case cases[] = {
        {"255 208 0", {255, 208, 0, 255}},
        {"70.000000 70.000000 70.000000", {70, 70, 70, 255}},
        {"1 2", {1, 2, 0, 255}},
        {"x 2 3", {0, 2, 3, 255}},
        {"", {0, 0, 0, 255}},
        {"1.5 2 3 4", {1.5f, 2, 3, 255}},
        {"300 -5 nan", {255, 0, 0, 255}},
        {"1e999 inf 12abc", {255, 255, 12, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(colorFromPreferenceText(c.text), c.color) << c.text;

    CommaLocale comma;
    // A store without a path works in memory only, which is enough to look at its entries.
    Preferences prefs;
    EXPECT_EQ(prefs.getColor(prefkeys::kPaintColor), QMRGBColor(255, 208, 0, 255));
    // The missing colour was created from the key's default text as it stands, "255 208 0". Only
    // setColor produces the form with six decimals.
    EXPECT_EQ((entryState(prefs, "PaintColor")), (EntryState{"string", "255 208 0", 0}));
    prefs.setColor(prefkeys::kBackgroundColor, QMRGBColor(1, 2.5f, 3, 128));
    EXPECT_EQ((entryState(prefs, "BackgroundColor")),
              (EntryState{"string", "1.000000 2.500000 3.000000", 0}));
    // The alpha of 128 given to setColor is not part of the stored text, so the colour comes back
    // opaque.
    EXPECT_EQ(prefs.getColor(prefkeys::kBackgroundColor), QMRGBColor(1, 2.5f, 3, 255));
}

// Paths may hold the XML characters and any UTF-8; both the stored values and the file's own
// path survive a save and a read.
TEST(Preferences, OddPathsRoundTrip) {
    TempFolder folder;
    // Holds the text &amp; literally. It must come back as those five characters, so the writer
    // has to escape its ampersand and the reader must decode it only once.
    const std::string odd = "/home/\xc3\xa9l\xc3\xa8ve/<a & \"b\">/&amp;/\xe2\x98\x83.snf";
    const std::string dir = folder.file("d\xc3\xa9j\xc3\xa0 <&\">");
    ASSERT_TRUE(createFolderPath(dir));
    const QMString path = preferencesFilePath(dir);
    {
        Preferences prefs(path);
        prefs.setString("LastSaveDirectory", odd.c_str());
        // The true flag writes the whole tree now, including LastSaveDirectory set just before
        // without a flag. The check on the next line runs while the store is alive, so the
        // destructor cannot be what made the file.
        prefs.setStringArray("RecentLoadedFiles", strings({odd.c_str(), "/plain"}), true);
        EXPECT_TRUE(std::filesystem::exists(path.toStdString()));
    }
    Preferences back(path);
    EXPECT_EQ(back.getString("LastSaveDirectory", "").toStdString(), odd);
    EXPECT_EQ(toVector(back.getStringArray("RecentLoadedFiles", strings({}))),
              (std::vector<std::string>{odd, "/plain"}));
}

TEST(Preferences, AStoreThatCannotWriteKeepsItsValuesSilently) {
    TempFolder folder;
    {
        // The folder "missing" does not exist. Neither the failed writes nor the destructor may
        // create it, as the check after the block shows.
        Preferences prefs(QMString(folder.file("missing/Preferences.xml").c_str()));
        prefs.setInt("WindowX", 12, true);
        // save reports the failure through its result, while the setter above gave no sign of it.
        // The value 12 stays in the tree and is still read on the next line.
        EXPECT_FALSE(prefs.save());
        EXPECT_EQ(prefs.getInt("WindowX", 100, true), 12);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));

    // A folder in the file's place: nothing reads, nothing is written, the folder stays.
    const std::string blocked = folder.file("Preferences.xml");
    ASSERT_TRUE(createFolderPath(blocked));
    {
        Preferences prefs(QMString(blocked.c_str()));
        EXPECT_EQ(prefs.tree.childCount(), 0);
        prefs.setBool("ShowTimeline", false, true);
        EXPECT_FALSE(prefs.get(prefkeys::kShowTimeline));
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked));

    // With no path there is nowhere to save to: save returns false, and the entries keep working
    // in memory.
    Preferences unnamed;
    unnamed.setInt("WindowX", 1, true);
    EXPECT_FALSE(unnamed.save());
    EXPECT_EQ(unnamed.get(prefkeys::kWindowX), 1);
}

// The start of the main window: an empty store, then the store of the real file assigned to it
// (whose temporary writes the file), then the format version written at once.
TEST(Preferences, LoadingSequenceWritesTheFileAndTheDestructorWritesItAgain) {
    TempFolder folder;
    // A null array stands for a variable that was not set and differs from one set to an empty
    // value. The end of the test relies on this to choose between removing the variable and
    // restoring its value.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(qputenv("XDG_DATA_HOME", QByteArray(folder.path().c_str())));
    const std::string dataFolder = appDataFolder("org.strenna.Strenna", false);
    // An ASSERT, so that the test stops before it creates or writes anything if the data folder
    // does not resolve inside the temporary folder.
    ASSERT_EQ(dataFolder, folder.file("org.strenna.Strenna"));
    ASSERT_TRUE(createFolderPath(dataFolder));
    const QMString path = preferencesFilePath(dataFolder);
    EXPECT_EQ(path.toStdString(), dataFolder + "/Preferences.xml");
    {
        Preferences prefs;
        // The temporary store lives only to the end of this statement. Its destructor then writes
        // its empty tree, so the file is empty on the next check although nothing has been set
        // yet.
        prefs = Preferences(path);
        EXPECT_EQ(prefs.filePath.toStdString(), path.toStdString());
        EXPECT_EQ(readBytesFile(path.toStdString()), "");
        prefs.set(prefkeys::kPreferencesVersion, 1, true);
        EXPECT_EQ(readBytesFile(path.toStdString()),
                  "<PreferencesVersion type=\"int\">1</PreferencesVersion>\n");
        EXPECT_EQ(prefs.get(prefkeys::kWindowWidth), 1100);
        prefs.set(prefkeys::kGridLineAlpha, 0.25f);
        EXPECT_EQ(prefs.get(prefkeys::kRecentLoadedFiles).count, 0);
    }
    // The order is that of first use, whether by set or get: the version, the width that was only
    // read, the alpha, then the recent files. Reads with a default therefore leave entries in the
    // file as well.
    EXPECT_EQ(readBytesFile(path.toStdString()),
              "<PreferencesVersion type=\"int\">1</PreferencesVersion>\n"
              "<WindowWidth type=\"int\">1100</WindowWidth>\n"
              "<GridLineAlpha type=\"float\">0.250000</GridLineAlpha>\n"
              "<RecentLoadedFiles type=\"string array\"></RecentLoadedFiles>\n");
    if (oldHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldHome);
}

TEST(Preferences, HostileFilesGiveDefaultsOrTheirValues) {
    TempFolder folder;
    {
        Preferences prefs(
            QMString(copyFixture(folder, kFixtures + "/hostile/wrongtypes.xml").c_str()));
        // The fixture holds entries under these names that do not fit their keys, so the getters
        // fall back to the defaults: 100, 100, 1100 and 750.
        EXPECT_EQ(prefs.get(prefkeys::kWindowX), 100);
        EXPECT_EQ(prefs.get(prefkeys::kWindowY), 100);
        EXPECT_EQ(prefs.get(prefkeys::kWindowWidth), 1100);
        EXPECT_EQ(prefs.get(prefkeys::kWindowHeight), 750);
        EXPECT_TRUE(prefs.get(prefkeys::kShowTimeline));
        EXPECT_EQ(prefs.get(prefkeys::kGridLineAlpha), 0.5f);
        EXPECT_EQ(prefs.get(prefkeys::kLastNewDocScale), 10.0f);
        EXPECT_EQ(prefs.get(prefkeys::kTimelapseQuality), 0.95f);
        EXPECT_EQ(prefs.get(prefkeys::kRecentLoadedFiles).count, 0);
        // Not the default 255 208 0: the entry is a string, so its text goes through the token
        // rules, where tokens without a usable number count as 0.
        EXPECT_EQ(prefs.getColor(prefkeys::kPaintColor), QMRGBColor(255, 0, 0, 255));
        // The first of two entries of one key counts; it has no type.
        EXPECT_EQ(prefs.get(prefkeys::kPanelWidth), 270);
        EXPECT_EQ(prefs.get(prefkeys::kLayersHeight), 170);
        // Even after the failed read of WindowX above, the entry keeps its foreign type and its
        // one child.
        EXPECT_EQ((entryState(prefs, "WindowX")), (EntryState{"string array", "", 1}));
    }
    {
        Preferences prefs(
            QMString(copyFixture(folder, kFixtures + "/hostile/unclosed.xml").c_str()));
        EXPECT_EQ(prefs.get(prefkeys::kWindowX), 12);
        EXPECT_EQ(prefs.get(prefkeys::kWindowY), 100); // nested inside WindowX, not an entry
        EXPECT_TRUE(prefs.get(prefkeys::kShowTimeline));
    }
    {
        Preferences prefs(QMString(copyFixture(folder, kFixtures + "/hostile/tags.xml").c_str()));
        EXPECT_EQ(prefs.get(prefkeys::kWindowX), 1);
        // One item with an empty text, which is not the same as an empty list.
        EXPECT_EQ(toVector(prefs.get(prefkeys::kRecentLoadedFiles)),
                  (std::vector<std::string>{""}));
    }
}

// The values of a few keys of every type, as text.
std::string valuesOf(Preferences& prefs) {
    // These are ordinary getters, so a key missing from the store is created with its default.
    // That is why the store is not const, and why the file written afterwards may hold more
    // entries than the one that was read.
    const QMRGBColor paint = prefs.getColor(prefkeys::kPaintColor);
    std::string out = std::to_string(prefs.get(prefkeys::kWindowX)) + ' ' +
                      formatFixed6(prefs.get(prefkeys::kGridLineAlpha)) + ' ' +
                      std::to_string(prefs.get(prefkeys::kDrawGrids)) + ' ' +
                      prefs.get(prefkeys::kLastLoadDirectory).toStdString() + ' ' +
                      formatFixed6(paint.r) + ',' + formatFixed6(paint.g) + ',' +
                      formatFixed6(paint.b);
    // The brackets keep item boundaries visible: the lists {"a b"} and {"a", "b"} give " [a b]"
    // and " [a] [b]".
    for (const std::string& item : toVector(prefs.get(prefkeys::kRecentLoadedFiles)))
        out += " [" + item + ']';
    return out;
}

// Whatever a file holds, the store reads it in bounded time and memory, and what it writes
// back reads as the values it held.
TEST(Preferences, AnyFileReadsAndIsWrittenBackReadably) {
    std::vector<std::string> fixtures = {kFixtures + "/seeded.xml"};
    for (const char* dir : {"/preferences/hostile", "/xml"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(STRENNA_TEST_DATA) + dir))
            fixtures.push_back(entry.path().string());
    // Guards against an empty or wrong folder, with which the loop below would pass after checking
    // almost nothing.
    ASSERT_GE(fixtures.size(), 5u);
    TempFolder folder;
    for (const std::string& fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const std::string path = copyFixture(folder, fixture);
        std::string held;
        {
            Preferences prefs(QMString(path.c_str()));
            // Read before the block ends, because the destructor then overwrites the fixture's
            // copy. The second store sees only what the first one wrote.
            held = valuesOf(prefs);
        }
        Preferences back(QMString(path.c_str()));
        EXPECT_EQ(valuesOf(back), held);
    }
}

TEST(Preferences, OversizedAndDeepFilesAreBounded) {
    TempFolder folder;
    const std::string path = folder.file("Preferences.xml");
    std::string big;
    // One line is 32 bytes, so the text ends at most 32 bytes above the limit. The test thus
    // checks the limit closely and not just a file that is far too large.
    while (big.size() <= std::size_t(Preferences::kMaxFileBytes))
        big += "<WindowX type=\"int\">5</WindowX>\n";
    ASSERT_TRUE(writeBytesFile(path, big));
    {
        Preferences prefs(QMString(path.c_str()));
        // A file above the limit is not read in part: no entry is loaded and WindowX falls back to
        // 100, although each line of the file says 5.
        EXPECT_EQ(prefs.tree.childCount(), 0);
        EXPECT_EQ(prefs.get(prefkeys::kWindowX), 100);
    }
    // The getter created WindowX from its default, and the closing write replaced the oversized
    // file with that single entry.
    EXPECT_EQ(readBytesFile(path), "<WindowX type=\"int\">100</WindowX>\n");

    std::string deep;
    // None of these elements is closed. A reader that went one call deeper for each level without
    // a limit could run out of stack here.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    deep += "<WindowX type=\"int\">5</WindowX>";
    ASSERT_TRUE(writeBytesFile(path, deep));
    Preferences prefs(QMString(path.c_str()));
    // The outermost element is the only top-level child. The WindowX at the innermost level is not
    // an entry, so the default 100 is expected and not 5.
    EXPECT_EQ(prefs.tree.childCount(), 1);
    EXPECT_EQ(prefs.get(prefkeys::kWindowX), 100);
}

} // namespace

/*
 * Runs the font listing against real DejaVu files. One test builds a temporary tree of copies and
 * compares the whole result, one passes in paths that yield no font, and one checks the shared
 * installed list for order, names and caching. That last test passes only where DejaVu Sans is
 * itself among the installed fonts.
 */
#include "std_core/platform/fonts.h"

#include "support/fontfixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Orders by family, then style, then path. std::string compares bytes without regard to locale, so
// upper case sorts before lower case. Equal neighbours still count as sorted.
bool sortedAsBytes(const std::vector<FontRecord>& fonts) {
    return std::is_sorted(fonts.begin(), fonts.end(), [](const FontRecord& a, const FontRecord& b) {
        if (a.family != b.family) return a.family < b.family;
        if (a.style != b.style) return a.style < b.style;
        return a.path < b.path;
    });
}

} // namespace

TEST(Fonts, FolderListingTable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Resolved first because the expected paths below are built from root and must hold no
    // symbolic links.
    const fs::path root = fs::canonical(dir.path().toStdString());
    fs::create_directories(root / "b" / "nested");
    fs::create_directories(root / "a");
    const std::string sans = testfonts::dejaVu("DejaVuSans.ttf");
    fs::copy_file(sans, root / "b" / "nested" / "UPPER.TTF");
    fs::copy_file(sans, root / "a" / "lower.ttf");
    // The data is a valid font, yet no expected record names this file: the extension alone keeps
    // it out.
    fs::copy_file(sans, root / "web.woff");
    fs::copy_file(testfonts::dejaVu("DejaVuSans-Bold.ttf"), root / "a" / "bold.OtF");
    std::ofstream(root / "broken.ttf") << "not a font";
    std::ofstream(root / "noextension") << "x";
    // A link back into the tree: the files it reaches are listed once.
    fs::create_directory_symlink(root / "a", root / "b" / "link");
    // The three faces in this one file must each give a record of their own, all with the same
    // path.
    ASSERT_TRUE(testfonts::writeCollection(
        (root / "pair.ttc").string(),
        {sans, testfonts::dejaVu("DejaVuSerif.ttf"), testfonts::dejaVu("DejaVuSans-Bold.ttf")}));

    const std::vector<FontRecord> fonts = listFontsInFolders({root.string()});
    const std::string ttc = (root / "pair.ttc").string();
    // "Bold" comes before "Book" because 'l' is less than 'o'; within one style the path decides,
    // so files under a/ come before b/ and pair.ttc.
    const std::vector<FontRecord> expected = {
        {"DejaVu Sans", "Bold", (root / "a" / "bold.OtF").string()},
        {"DejaVu Sans", "Bold", ttc},
        {"DejaVu Sans", "Book", (root / "a" / "lower.ttf").string()},
        {"DejaVu Sans", "Book", (root / "b" / "nested" / "UPPER.TTF").string()},
        {"DejaVu Sans", "Book", ttc},
        {"DejaVu Serif", "Book", ttc},
    };
    // Must stop the test on a mismatch, since the loop indexes expected by the size of fonts.
    ASSERT_EQ(fonts.size(), expected.size());
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_EQ(fonts[i].family, expected[i].family) << i;
        EXPECT_EQ(fonts[i].style, expected[i].style) << i;
        EXPECT_EQ(fonts[i].path, expected[i].path) << i;
    }
    EXPECT_EQ(fontDisplayName(fonts[0]), "DejaVu Sans Bold");
}

TEST(Fonts, MissingFoldersAndFilesGiveNothing) {
    EXPECT_TRUE(listFontsInFolders({"/nonexistent/fonts"}).empty());
    EXPECT_TRUE(readFontFiles({"/nonexistent/a.ttf", "", "/etc/hostname"}).empty());
}

TEST(Fonts, InstalledListIsSortedNamedAndCached) {
    const auto first = installedFonts();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->fonts.size(), first->names.size());
    EXPECT_TRUE(sortedAsBytes(first->fonts));
    bool dejaVuSans = false;
    for (std::size_t i = 0; i < first->fonts.size(); ++i) {
        EXPECT_EQ(first->names[i], first->fonts[i].family + " " + first->fonts[i].style);
        dejaVuSans = dejaVuSans || (first->names[i] == "DejaVu Sans Book" &&
                                    first->fonts[i].path == testfonts::dejaVu("DejaVuSans.ttf"));
    }
    EXPECT_TRUE(dejaVuSans);
    // One scan serves every caller until a rescan is asked for; the old list stays valid.
    EXPECT_EQ(installedFonts().get(), first.get());
    const auto again = rescanInstalledFonts();
    // first still holds the old list, so its address can't have been reused and a different
    // pointer proves that a new list was built.
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(installedFonts().get(), again.get());
    EXPECT_EQ(again->fonts, first->fonts);
}

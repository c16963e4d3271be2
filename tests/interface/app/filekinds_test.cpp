// The file kinds by extension, the base names Save As proposes, the recent-files list and its
// menu, New Project's sizes and New Window's set-up.
#include "interface/app/filekinds.h"

#include "interface/app/filecommands.h"
#include "tests/interface/app/filetesthost.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

QMArray<QMString> listOf(std::initializer_list<const char*> items) {
    QMArray<QMString> list;
    for (const char* item : items) list.append(QMString(item));
    return list;
}

std::vector<std::string> texts(const QMArray<QMString>& list) {
    std::vector<std::string> out;
    for (const QMString& s : list) out.push_back(s.toStdString());
    return out;
}

TEST(FileKinds, ByTheTextAfterTheLastDotIgnoringCase) {
    struct Case {
        const char* path;
        FileKind kind;
    };
    const Case cases[] = {
        {"/a/art.snf", FILE_KIND_PROJECT}, {"/a/art.PAD", FILE_KIND_PROJECT},
        {"/a/x.PNG", FILE_KIND_IMAGE},     {"x.jpeg", FILE_KIND_IMAGE},
        {"x.Tiff", FILE_KIND_IMAGE},       {"x.gif", FILE_KIND_IMAGE},
        {"d.svg", FILE_KIND_SVG},          {"notes.txt", FILE_KIND_NONE},
        {"noextension", FILE_KIND_NONE},   {"trailing.", FILE_KIND_NONE},
        {"/a.png/file", FILE_KIND_NONE},   {"two.png.snf", FILE_KIND_PROJECT},
    };
    for (const Case& c : cases) EXPECT_EQ(fileKindOf(c.path), c.kind) << c.path;
    EXPECT_EQ(extensionWordLists(
                  {nativeProjectExtensions(), importImageExtensions(), vectorImportExtensions()}),
              (std::vector<std::string>{"snf pad", "jpg jpeg png tif tiff gif", "svg"}));
}

TEST(FileKinds, BaseNames) {
    struct Case {
        const char* name;
        const char* base;
    };
    const Case cases[] = {{"a.b.snf", "a.b"},     {"x.", "x"},        {".hidden", ".hidden"},
                          {"Image.snf", "Image"}, {"plain", "plain"}, {"", ""}};
    for (const Case& c : cases) EXPECT_STREQ(projectBaseName(c.name).c_str(), c.base) << c.name;
}

TEST(RecentFiles, NewestFirstWithoutDuplicatesOrEmptiesAndAtMostTen) {
    struct Case {
        std::initializer_list<const char*> before;
        const char* path;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{}, "/a.snf", {"/a.snf"}},
        {{"/b.snf", "/a.snf", "/c.snf"}, "/a.snf", {"/a.snf", "/b.snf", "/c.snf"}},
        {{"/b.snf", "", "/c.snf"}, "/a.snf", {"/a.snf", "/b.snf", "/c.snf"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         "new",
         {"new", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "new"},
         "new",
         {"new", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(recentFilesWith(listOf(c.before), c.path)), c.after) << c.path;
}

TEST(RecentFiles, TheMenuListsTheEntriesAndOpensThemAfterTheQuestion) {
    FileTestHost t;
    QMenu menu;
    buildRecentFilesMenu(t.host, &menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_FALSE(menu.actions()[0]->isSeparator());

    addRecentFile(t.preferences, "/x/first.snf");
    addRecentFile(t.preferences, "/x/second.snf");
    addRecentFile(t.preferences, "");
    buildRecentFilesMenu(t.host, &menu);
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "/x/second.snf");
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
    EXPECT_TRUE(actions[2]->isSeparator());

    int asked = 0;
    t.ask = [&] { return ++asked, 0; };
    actions[1]->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(t.refreshes, 0);

    actions[3]->trigger();
    EXPECT_EQ(t.preferences.get(prefkeys::kRecentLoadedFiles).count, 0);
    Preferences reread(t.preferences.filePath);
    EXPECT_EQ(reread.get(prefkeys::kRecentLoadedFiles).count, 0);
}

TEST(NewProjectSizes, CanvasFromFieldsAndRatio) {
    struct Case {
        int width, height;
        float scale;
        int canvasW, canvasH, pixelW, pixelH;
        bool valid;
    };
    const Case cases[] = {
        {40, 30, 2.5f, 100, 75, 40, 30, true},
        {40, 30, 1.0f, 40, 30, 40, 30, true},
        {40, 30, 0.5f, 20, 15, 20, 15, true},
        {32, 32, 10.0f, 320, 320, 32, 32, true},
        {40, 30, 0.0f, 0, 0, 1, 1, false},
        {2048, 2048, 100.0f, 204800, 204800, 2048, 2048, false},
    };
    for (const Case& c : cases) {
        const NewProjectSize s = newProjectSize(c.width, c.height, c.scale);
        EXPECT_EQ(s.canvasWidth, c.canvasW) << c.scale;
        EXPECT_EQ(s.canvasHeight, c.canvasH) << c.scale;
        EXPECT_EQ(s.pixelWidth, c.pixelW) << c.scale;
        EXPECT_EQ(s.pixelHeight, c.pixelH) << c.scale;
        EXPECT_EQ(s.valid, c.valid) << c.scale;
    }
}

TEST(NewWindow, OurOwnProgramWithoutArgumentsAndTheProbesScaleLeftOut) {
    QProcessEnvironment environment;
    environment.insert("QT_SCALE_FACTOR", "1.5");
    environment.insert("HOME", "/home/u");
    const ProcessLaunch probed = newWindowLaunch("/opt/strenna/bin/strenna", environment, true);
    EXPECT_EQ(probed.program.toStdString(), "/opt/strenna/bin/strenna");
    EXPECT_TRUE(probed.arguments.isEmpty());
    EXPECT_EQ(probed.workingDirectory.toStdString(), "/opt/strenna/bin");
    EXPECT_FALSE(probed.environment.contains("QT_SCALE_FACTOR"));
    EXPECT_EQ(probed.environment.value("HOME").toStdString(), "/home/u");

    const ProcessLaunch user = newWindowLaunch("/opt/strenna/bin/strenna", environment, false);
    EXPECT_EQ(user.environment.value("QT_SCALE_FACTOR").toStdString(), "1.5");
}

} // namespace

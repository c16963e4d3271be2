// The bundled plug-in folder rule over a real folder tree, and the adapter that gives start-up a
// main window's calls.
#include "interface/app/startup.h"

#include "support/tempfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The tree grows in two stages: first only bin, where there is no folder to find, then PlugIns
// beside it. For the prefix /t, the executable /t/bin/strenna leads to /t/PlugIns.
TEST(BundledPluginFolder, IsPlugInsTwoLevelsAboveTheExecutableWhenItExists) {
    TempFolder root;
    const QString prefix = QString::fromStdString(root.path());
    ASSERT_TRUE(QDir().mkpath(prefix + "/bin"));
    const QString executable = prefix + "/bin/strenna";
    const QString system = QLibraryInfo::location(QLibraryInfo::PluginsPath);

    EXPECT_EQ(bundledPluginFolder(QString()), QString());
    EXPECT_EQ(bundledPluginFolder(executable), QString());
    // With no PlugIns folder, neither the prefix nor bin may slip into the library paths in its
    // place.
    addBundledPluginFolder(executable);
    EXPECT_TRUE(QCoreApplication::libraryPaths().contains(system));
    EXPECT_FALSE(QCoreApplication::libraryPaths().contains(prefix));
    EXPECT_FALSE(QCoreApplication::libraryPaths().contains(prefix + "/bin"));

    ASSERT_TRUE(QDir().mkpath(prefix + "/PlugIns"));
    // A file of that name is no plug-in folder.
    ASSERT_TRUE(writeBytesFile(root.file("bin/PlugIns"), "x"));
    EXPECT_EQ(bundledPluginFolder(executable), prefix + "/PlugIns");
    // The way through .. must lead to the same folder, written without the detour.
    EXPECT_EQ(bundledPluginFolder(prefix + "/bin/../bin/strenna"), prefix + "/PlugIns");
    addBundledPluginFolder(executable);
    const QStringList paths = QCoreApplication::libraryPaths();
    // Qt keeps library paths in canonical form, so the text must be made canonical before it is
    // looked up.
    const QString added = QDir(prefix + "/PlugIns").canonicalPath();
    EXPECT_TRUE(paths.contains(added));
    EXPECT_TRUE(paths.contains(system)) << paths.join(' ').toStdString();
    // The list belongs to the whole process, while the folder goes with this test.
    QCoreApplication::removeLibraryPath(added);
}

namespace {

// Logs each call with its arguments. The 2 is there to show that the answer is handed through
// unchanged.
struct FakeMainWindow : QWidget {
    std::vector<std::string> calls;
    int askToSaveChanges() {
        calls.push_back("ask");
        return 2;
    }
    void openFile(const QMString& path, bool addToCurrent) {
        calls.push_back("open " + path.toStdString() + (addToCurrent ? " add" : " replace"));
    }
    void openDroppedFile(const QMString& path) { calls.push_back("drop " + path.toStdString()); }
};

} // namespace

TEST(StartedMainWindow, ForwardsToTheWindowAndReplacesTheDocuments) {
    auto owned = std::make_unique<FakeMainWindow>();
    // Taken before the move, which empties owned. The window lives on inside started.
    FakeMainWindow* window = owned.get();
    StartedMainWindow started = startedMainWindow(std::move(owned));
    EXPECT_EQ(started.window.get(), window);
    EXPECT_EQ(started.askToSaveChanges(), 2);
    started.openFile("/a.snf");
    started.openDroppedFile("/b.png");
    EXPECT_FALSE(started.shutDown);
    EXPECT_EQ(window->calls,
              (std::vector<std::string>{"ask", "open /a.snf replace", "drop /b.png"}));
}

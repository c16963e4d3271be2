// The executable's own path from the kernel.
#include "std_core/platform/folders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Folders, ExecutablePathIsThisTestProgram) {
    const std::string path = executablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Both sides go through canonicalFilePath, so a link or a dot segment in either spelling of
    // the path can't make the same file compare unequal.
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

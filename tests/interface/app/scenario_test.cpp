// The whole scenario on the offscreen platform. The interface tests also run under a
// comma-decimal locale, where the saved project must still hold '.' decimals.
#include "scenario/exportcheck.h"
#include "scenario/scenario.h"

#include "core/document.h"
#include "std_core/data/files.h"
#include "std_core/data/folderarchive.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

TEST(Scenario, FirstHourOfANewUser) {
    Scenario scenario;
    scenario.runAll();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(scenario.answerer().requests().size() > 0);

    // 11. The four exports of the reopened document, read back by other programs.
    const std::string exports = scenario.home().temp().file("exports");
    ASSERT_TRUE(std::filesystem::create_directory(exports));
    scenario::runExportStep(scenario.window(), scenario.answerer(), exports,
                            {Scenario::kGlowPixelX, Scenario::kGlowPixelY, {0, 0, 0, 0}, {}});
    ASSERT_FALSE(HasFatalFailure());

    // Reals in the project text use '.', whatever the locale: no digit-comma-digit anywhere,
    // and at least one decimal written with a point.
    TempFolder unpacked;
    ASSERT_TRUE(FolderArchive::unpack(scenario.savedPath().c_str(),
                                      QMString((unpacked.path() + "/").c_str())));
    const std::string xml = readTextFile(unpacked.file("Document.xml"));
    ASSERT_FALSE(xml.empty());
    EXPECT_FALSE(std::regex_search(xml, std::regex("[0-9],[0-9]")));
    EXPECT_TRUE(std::regex_search(xml, std::regex("[0-9]\\.[0-9]")));
}

// Test entry point: every suite runs inside a QApplication on the offscreen platform, as the
// editor does, so that Qt's setlocale and widget code behave as they will for users.
#include "std_core/qt/leaksuppressions.h"
#include "std_core/qt/process.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" const char* __lsan_default_suppressions() {
    return kLeakSuppressions;
}

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    initProcess();
    return RUN_ALL_TESTS();
}

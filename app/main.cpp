// The strenna executable: the start-up steps with the editor's main window.
#include "interface/app/qtmainappwindow.h"
#include "interface/app/startup.h"
#include "std_core/qt/leaksuppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kLeakSuppressions;
}

int main(int argc, char** argv) {
    return runApplication(argc, argv, [] {
        auto window = std::make_unique<qtMainAppWindow>();
        qtMainAppWindow* w = window.get();
        StartedMainWindow started = startedMainWindow(std::move(window));
        started.shutDown = [w] { w->shutDown(); };
        return started;
    });
}

// The scale probe: the arithmetic as plain functions, and the throw-away application that
// gives them the primary screen's figures.
#include "interface/app/scaleprobe.h"

#include "std_core/data/numbertext.h"
#include "std_core/platform/desktopscale.h"
#include "std_core/qt/process.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kBaseDpi = 96.0;
constexpr double kMinDpi = 24.0;
constexpr double kMaxDpi = 960.0;

std::atomic<bool> probeSetScaleFactor{false};

// The DPI the desktop set, in the platform's own terms. On X11 it is a resource of the display;
// Qt would fall back to the screen's physical size without it. Wayland's Qt reports the logical
// DPI divided by the share it moved into the device pixel ratio, so that share is multiplied
// back. Headless and framebuffer platforms derive theirs from a physical size, if at all, which
// is no setting of anyone's.
std::optional<double> platformDesktopDpi(const QScreen* screen, double ratio) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return readDesktopDpi();
    if (platform.startsWith(QLatin1String("wayland")) && screen)
        return screen->logicalDotsPerInchY() * ratio;
    return std::nullopt;
}

} // namespace

double desktopScaleFromDpi(std::optional<double> dpi) {
    if (!dpi || !std::isfinite(*dpi) || *dpi < kMinDpi || *dpi > kMaxDpi) return 1.0;
    return *dpi / kBaseDpi;
}

float interfaceScaleFactor(int logicalHeight, int physicalHeight, double ratio) {
    const float scale = float(physicalHeight) / (float(logicalHeight) * float(ratio));
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

ScaleProbe scaleProbeFor(int deviceHeight, double desktopScale, double ratio) {
    ScaleProbe probe;
    probe.physicalHeight = deviceHeight;
    probe.logicalHeight = int(std::lround(deviceHeight / desktopScale));
    probe.ratio = ratio;
    probe.scale = interfaceScaleFactor(probe.logicalHeight, probe.physicalHeight, ratio);
    return probe;
}

QString scaleFactorText(float scale) {
    return QString::number(scale, 'g', 6);
}

std::string scaleProbeLine(const ScaleProbe& probe) {
    return "resolution numbers are " + std::to_string(probe.logicalHeight) + ' ' +
           std::to_string(probe.physicalHeight) + ' ' + formatFixed6(probe.scale) + ' ' +
           formatFixed6(probe.ratio) + '\n';
}

void probeInterfaceScale(int argc, char** argv) {
    // Qt takes the options it knows out of the list it is given; the real application object
    // must still find them in argv.
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    int probeArgc = argc;
    ScaleProbe probe;
    {
        QGuiApplication probeApplication(probeArgc, arguments.data());
        initProcess();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double ratio = screen ? screen->devicePixelRatio() : 1.0;
        const int deviceHeight = screen ? int(std::lround(screen->geometry().height() * ratio)) : 0;
        probe = scaleProbeFor(deviceHeight, desktopScaleFromDpi(platformDesktopDpi(screen, ratio)),
                              ratio);
    }
    const std::string line = scaleProbeLine(probe);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    qputenv("QT_SCALE_FACTOR", scaleFactorText(probe.scale).toUtf8());
    probeSetScaleFactor = true;
}

bool scaleFactorSetByProbe() {
    return probeSetScaleFactor;
}

// The interface scale fixed before the application object exists: Qt's per-screen device pixel
// ratio r is whole, so the share of the desktop's scale s that r leaves over goes into
// "QT_SCALE_FACTOR", and the interface is drawn at s in total.
#pragma once

#include <QString>

#include <optional>
#include <string>

// What the probe measured and chose: the screen height in device pixels divided by s (logical)
// and as it is (physical), the factor for QT_SCALE_FACTOR and the device pixel ratio.
struct ScaleProbe {
    int logicalHeight = 0;
    int physicalHeight = 0;
    float scale = 1.0f;
    double ratio = 1.0;
};

// s = dpi ÷ 96, unrounded; 1 when the desktop sets no DPI or one outside 24 to 960, which no
// desktop means as a scale.
double desktopScaleFromDpi(std::optional<double> dpi);

// physical ÷ (logical × ratio) in single precision; 1 when that is not a finite positive number.
float interfaceScaleFactor(int logicalHeight, int physicalHeight, double ratio);

// The probe's figures for a screen deviceHeight device pixels high, at desktop scale s and device
// pixel ratio ratio.
ScaleProbe scaleProbeFor(int deviceHeight, double desktopScale, double ratio);

// The text QT_SCALE_FACTOR receives: QString::number(scale, 'g', 6).
QString scaleFactorText(float scale);

// "resolution numbers are <logical> <physical> <scale> <ratio>\n", reals as "%f" in the C locale.
std::string scaleProbeLine(const ScaleProbe& probe);

// Runs the probe in a throw-away QGuiApplication (argv is left as it was for the real one),
// prints its line, sets QT_SCALE_FACTOR and records that it did. Call before any application
// object exists, with Qt::AA_EnableHighDpiScaling already set.
void probeInterfaceScale(int argc, char** argv);

// Whether this process's probe set QT_SCALE_FACTOR (and not the user): a child process started
// by the program must then not inherit it, since it probes for itself.
bool scaleFactorSetByProbe();

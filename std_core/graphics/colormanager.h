// Colour management: a working ICC profile, the monitor's profile and the Little CMS transforms
// between them, converting IntImage buffers in place; and the bridges between IntImage and
// QImage that every display path goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IntImage;
class QImage;

// Selects the working profile. 1 is not a scheme; unknown values have no profile.
enum ColorScheme : int {
    COLOR_SCHEME_NONE = 0,      // no conversion
    COLOR_SCHEME_MONITOR = 2,   // the monitor profile itself: no conversion
    COLOR_SCHEME_SRGB = 3,      // sRGB
    COLOR_SCHEME_ADOBE_RGB = 4, // Adobe RGB (1998)
    COLOR_SCHEME_BT709 = 5,     // ITU-R BT.709 reference display
};

// Owns its transforms, so it moves but never copies. The fields are public because the canvas,
// the colour chooser and the dropper apply workingToMonitor8 with cmsDoTransform to single
// pixels when valid is 1 and scheme is neither 0 nor 2. Configuration and destruction must not
// overlap a conversion through the same manager; conversions may run concurrently.
class ColorManager {
public:
    ColorManager() = default;
    ColorManager(const ColorManager&) = delete;
    ColorManager& operator=(const ColorManager&) = delete;
    ColorManager(ColorManager&& other) noexcept;
    ColorManager& operator=(ColorManager&& other) noexcept;
    ~ColorManager();

    // configure with the profile colorSchemeProfile gives for scheme.
    void setScheme(int scheme);
    // Drops the current transforms, stores scheme and the working profile, reads the monitor
    // profile afresh and, unless scheme is COLOR_SCHEME_MONITOR or a profile is empty, builds
    // the four transforms (perceptual, no flags). valid is 1 only when all four exist.
    void configure(int scheme, const std::vector<std::uint8_t>& workingProfileBytes);

    // In place, working to monitor and back, with the transforms of the image's depth. Nothing
    // happens for schemes 0 and 2, without transforms, or for MONO images (one sample per pixel);
    // alpha is never touched. Rows run through parallelFor.
    static void convertToMonitor(IntImage& image, const ColorManager& manager);
    static void convertToWorking(IntImage& image, const ColorManager& manager);
    static void convertToMonitor(IntImage* image, const ColorManager& manager) {
        if (image) convertToMonitor(*image, manager);
    }
    static void convertToWorking(IntImage* image, const ColorManager& manager) {
        if (image) convertToWorking(*image, manager);
    }
    // One 8-bit RGB colour (a background, a swatch) to the monitor in place, under the same
    // rule as the images: unchanged for schemes 0 and 2 or without transforms.
    void colorToMonitor8(std::uint8_t rgb[3]) const;

    // Whether colours shown on the monitor go through workingToMonitor8: the transforms exist
    // and the scheme is neither none nor the monitor's own.
    bool convertsForDisplay() const;
    // count packed 8-bit RGB pixels in place, working to monitor, in one Little CMS call; nothing
    // unless convertsForDisplay(). For the colour widgets' few pixels and small images.
    void rgb8ToMonitor(std::uint8_t* rgb, std::size_t count) const;

    // Little CMS handles (cmsHTRANSFORM), null when not built.
    int valid = 0;
    void* workingToMonitor8 = nullptr;  // TYPE_RGB_8 to TYPE_RGB_8
    void* workingToMonitor16 = nullptr; // TYPE_RGB_16 to TYPE_RGB_16
    void* monitorToWorking8 = nullptr;
    void* monitorToWorking16 = nullptr;
    std::vector<std::uint8_t> monitorProfile;
    std::vector<std::uint8_t> workingProfile;
    int scheme = COLOR_SCHEME_NONE;

private:
    void releaseTransforms();
};

// ICC bytes for a scheme: the embedded sRGB, Adobe RGB (1998) and BT.709 profiles for 3, 4 and
// 5 (decoded on every call), readMonitorProfile() for 2, empty for anything else.
std::vector<std::uint8_t> colorSchemeProfile(int scheme);

// The primary monitor's profile from the display system, or the embedded sRGB profile when the
// display offers none (offscreen, Xvfb, Wayland). Never empty.
std::vector<std::uint8_t> readMonitorProfile();

// The image becomes an 8-bit RGBA image of the QImage's size and pixels (any QImage format,
// premultiplied ones unpremultiplied). False, with an empty image, for a null QImage or when
// the buffer cannot be created.
bool qImageToIntImage(IntImage& image, const QImage& qimage);
inline bool qImageToIntImage(IntImage* image, const QImage& qimage) {
    return image && qImageToIntImage(*image, qimage);
}

// The QImage becomes the image's pixels at its size: ARGB32, or RGB32 (alpha dropped) when it
// already is RGB32. 16-bit samples give their high byte, MONO its grey. An empty image gives a
// null QImage. False when the QImage cannot be allocated.
bool intImageToQImage(QImage& qimage, const IntImage& image);
inline bool intImageToQImage(QImage* qimage, const IntImage& image) {
    return qimage && intImageToQImage(*qimage, image);
}

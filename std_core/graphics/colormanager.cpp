// ColorManager on Little CMS 2, the embedded working profiles, and the IntImage/QImage bridges.
#include "std_core/graphics/colormanager.h"

#include "std_core/data/base64.h"
#include "std_core/graphics/colormanager_p.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/monitorprofile.h"
#include "std_core/platform/parallel.h"

#include <QImage>
#include <lcms2.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

// Conversion happens in two stages. Configuring turns a working and a monitor ICC buffer into four
// Little CMS transforms, one for each direction and sample depth, and the convert functions later
// run pixels through them in place. A manager must be configured before it converts anything:
// until then its state says there are no transforms and pixels pass through unchanged. The profile
// lookups feed configuration, with sRGB standing in when the display has no profile. The last two
// functions use no transforms; they only repack pixels between RGBA bytes and 32-bit ARGB words.
cmsHPROFILE openProfile(const std::vector<std::uint8_t>& bytes) {
    // Little CMS takes the length as a 32-bit number, so a longer buffer would be cut to a wrong
    // size by the cast below. Both cases give null, like a profile that cannot be opened.
    if (bytes.empty() || bytes.size() > std::numeric_limits<cmsUInt32Number>::max()) return nullptr;
    return cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
}

// Takes the handle by reference so that it can null it, which makes a second release of the same
// field harmless.
void deleteTransform(void*& transform) {
    if (transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
    transform = nullptr;
}

// Every row is converted by one call. RGB rows are contiguous; RGBA rows are handed to Little
// CMS as `width` lines of one pixel each, one pixel size apart, so the transform reads and
// writes the three colour samples of every pixel and never touches alpha. Little CMS keeps its
// one-pixel cache per call, which lets every row worker share the transform.
void convertRows(IntImage& image, int scheme, int valid, void* transform8, void* transform16) {
    // The scheme is tested as well as valid because configure can build transforms for scheme 0
    // when its caller supplies profile bytes.
    if (scheme == COLOR_SCHEME_NONE || scheme == COLOR_SCHEME_MONITOR || !valid) return;
    // The transforms read three samples per pixel, so rows with fewer channels would be overrun.
    if (image.isEmpty() || image.getChannels() < 3) return;
    const int depth = image.getBitDepth();
    // The choice below treats everything that is not 8-bit as 16-bit, so other depths have to
    // leave here.
    if (depth != IntImage::INT_IMG_8 && depth != IntImage::INT_IMG_16) return;
    const auto transform =
        static_cast<cmsHTRANSFORM>(depth == IntImage::INT_IMG_8 ? transform8 : transform16);
    if (!transform) return;

    const int width = image.getWidth();
    const int channels = image.getChannels();
    // A 16-bit RGBA pixel takes 4 × 2 = 8 bytes, so a row of 100 such pixels takes 800. Rows
    // follow each other without padding.
    const cmsUInt32Number pixelBytes =
        cmsUInt32Number(channels) * (depth == IntImage::INT_IMG_8 ? 1u : 2u);
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    std::uint8_t* base = static_cast<std::uint8_t*>(image.getData());
    // Pointers and sizes are captured by value, and each call writes only its own row, so the
    // workers need no locking.
    parallelFor(image.getHeight(), [=](int y) {
        std::uint8_t* row = base + std::size_t(y) * rowBytes;
        if (channels == 3)
            cmsDoTransform(transform, row, row, cmsUInt32Number(width));
        else
            cmsDoTransformLineStride(transform, row, row, 1, cmsUInt32Number(width), pixelBytes,
                                     pixelBytes, 0, 0);
    });
}

// Each argument must fit in 8 bits, or it spills into its neighbour. For r 0x11, g 0x22, b 0x33
// and a 0x44 the result is 0x44112233.
inline std::uint32_t packArgb(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

// The default member initialisers run first, so the assignment finds null handles to release
// rather than garbage.
ColorManager::ColorManager(ColorManager&& other) noexcept {
    *this = std::move(other);
}

ColorManager& ColorManager::operator=(ColorManager&& other) noexcept {
    // Without this test a self-move would delete the transforms it is about to keep.
    if (this == &other) return *this;
    releaseTransforms();
    // Taking each handle and leaving null behind keeps ownership single: the destructor of other
    // then has nothing to delete.
    valid = std::exchange(other.valid, 0);
    workingToMonitor8 = std::exchange(other.workingToMonitor8, nullptr);
    workingToMonitor16 = std::exchange(other.workingToMonitor16, nullptr);
    monitorToWorking8 = std::exchange(other.monitorToWorking8, nullptr);
    monitorToWorking16 = std::exchange(other.monitorToWorking16, nullptr);
    monitorProfile = std::move(other.monitorProfile);
    workingProfile = std::move(other.workingProfile);
    // A moved-from vector has unspecified contents, so it is cleared to leave other in the same
    // state as a new manager.
    other.monitorProfile.clear();
    other.workingProfile.clear();
    scheme = std::exchange(other.scheme, int(COLOR_SCHEME_NONE));
    return *this;
}

ColorManager::~ColorManager() {
    releaseTransforms();
}

// Scheme and profile bytes stay as they are, so after a failed configure the manager still holds
// the scheme it was asked for.
void ColorManager::releaseTransforms() {
    valid = 0;
    deleteTransform(workingToMonitor8);
    deleteTransform(workingToMonitor16);
    deleteTransform(monitorToWorking8);
    deleteTransform(monitorToWorking16);
}

void ColorManager::setScheme(int newScheme) {
    configure(newScheme, colorSchemeProfile(newScheme));
}

void ColorManager::configure(int newScheme, const std::vector<std::uint8_t>& workingProfileBytes) {
    // Old transforms would convert from the previous working space under the new scheme.
    releaseTransforms();
    scheme = newScheme;
    workingProfile = workingProfileBytes;
    monitorProfile = readMonitorProfile();
    // valid is still 0 here, so a manager that leaves early passes images through unchanged.
    if (scheme == COLOR_SCHEME_MONITOR || workingProfile.empty() || monitorProfile.empty()) return;

    cmsHPROFILE working = openProfile(workingProfile);
    cmsHPROFILE monitor = openProfile(monitorProfile);
    if (working && monitor) {
        // The pixel layout is given when a transform is created, hence one pair per depth.
        workingToMonitor8 =
            cmsCreateTransform(working, TYPE_RGB_8, monitor, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        monitorToWorking8 =
            cmsCreateTransform(monitor, TYPE_RGB_8, working, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        workingToMonitor16 =
            cmsCreateTransform(working, TYPE_RGB_16, monitor, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
        monitorToWorking16 =
            cmsCreateTransform(monitor, TYPE_RGB_16, working, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    }
    // A finished transform no longer needs its profiles. Each is tested alone because one may have
    // opened while the other failed.
    if (working) cmsCloseProfile(working);
    if (monitor) cmsCloseProfile(monitor);

    // All or nothing: a profile that is not RGB, for example, makes creation return null, and the
    // transforms that did succeed are then deleted.
    if (workingToMonitor8 && monitorToWorking8 && workingToMonitor16 && monitorToWorking16)
        valid = 1;
    else
        releaseTransforms();
}

void ColorManager::convertToMonitor(IntImage& image, const ColorManager& manager) {
    convertRows(image, manager.scheme, manager.valid, manager.workingToMonitor8,
                manager.workingToMonitor16);
}

// Follows the same conditions as convertsForDisplay. Exactly three bytes are read, converted as
// one pixel and written back.
void ColorManager::colorToMonitor8(std::uint8_t rgb[3]) const {
    if (valid != 1 || scheme == COLOR_SCHEME_NONE || scheme == COLOR_SCHEME_MONITOR ||
        !workingToMonitor8)
        return;
    std::uint8_t out[3];
    cmsDoTransform(static_cast<cmsHTRANSFORM>(workingToMonitor8), rgb, out, 1);
    std::memcpy(rgb, out, sizeof out);
}

void ColorManager::convertToWorking(IntImage& image, const ColorManager& manager) {
    convertRows(image, manager.scheme, manager.valid, manager.monitorToWorking8,
                manager.monitorToWorking16);
}

bool ColorManager::convertsForDisplay() const {
    return valid == 1 && scheme != COLOR_SCHEME_NONE && scheme != COLOR_SCHEME_MONITOR &&
           workingToMonitor8;
}

void ColorManager::rgb8ToMonitor(std::uint8_t* rgb, std::size_t count) const {
    if (!rgb || !convertsForDisplay()) return;
    // Little CMS counts pixels in 32 bits; larger buffers go in pieces.
    constexpr std::size_t kMaxPixels = 0x7fffffff;
    while (count > 0) {
        // A count of 0x80000000 is split into 0x7fffffff pixels and then 1.
        const std::size_t part = count < kMaxPixels ? count : kMaxPixels;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(workingToMonitor8), rgb, rgb,
                       cmsUInt32Number(part));
        rgb += part * 3;
        count -= part;
    }
}

// This function and readMonitorProfile call each other. The recursion ends because the fallback
// there asks for sRGB, which takes the embedded branch here.
std::vector<std::uint8_t> colorSchemeProfile(int scheme) {
    if (scheme == COLOR_SCHEME_MONITOR) return readMonitorProfile();
    const char* text = embeddedProfileBase64(scheme);
    std::vector<std::uint8_t> bytes;
    if (text) base64Decode(std::string(text), bytes);
    return bytes;
}

std::vector<std::uint8_t> readMonitorProfile() {
    std::vector<std::uint8_t> bytes = readDisplayMonitorProfile();
    if (bytes.empty()) bytes = colorSchemeProfile(COLOR_SCHEME_SRGB);
    return bytes;
}

bool qImageToIntImage(IntImage& image, const QImage& qimage) {
    // One known layout for every source: palettes, 24-bit, 64-bit and premultiplied pixels
    // arrive here from the clipboard.
    const QImage source = qimage.format() == QImage::Format_ARGB32
                              ? qimage
                              : qimage.convertToFormat(QImage::Format_ARGB32);
    // A null source is caught before its zero size reaches reallocate. On failure the target is
    // emptied so that no old pixels remain in it.
    if (source.isNull() || !image.reallocate(source.width(), source.height(),
                                             IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) {
        image = IntImage();
        return false;
    }
    const int width = source.width();
    std::uint8_t* target = image.getData8();
    parallelFor(source.height(), [&](int y) {
        // constScanLine never detaches the shared pixel data, so the workers can read the one
        // source at the same time.
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        std::uint8_t* out = target + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            // QRgb is a number, 0xAARRGGBB, so the accessors work for either byte order:
            // 0x80FF0000 is stored as 255, 0, 0, 128.
            const QRgb p = in[x];
            out[0] = std::uint8_t(qRed(p));
            out[1] = std::uint8_t(qGreen(p));
            out[2] = std::uint8_t(qBlue(p));
            out[3] = std::uint8_t(qAlpha(p));
        }
    });
    return true;
}

bool intImageToQImage(QImage& qimage, const IntImage& image) {
    if (image.isEmpty()) {
        qimage = QImage();
        return true;
    }
    const int width = image.getWidth();
    const int height = image.getHeight();
    // Only an RGB32 target keeps its format; everything else, a null QImage included, becomes
    // ARGB32.
    const QImage::Format format =
        qimage.format() == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    if (qimage.width() != width || qimage.height() != height || qimage.format() != format) {
        qimage = QImage(width, height, format);
        if (qimage.isNull()) return false;
    }
    // bits() detaches from other QImages that share this data, so their pixels stay as they were.
    // It is called once, before any worker writes through the pointer.
    uchar* bits = qimage.bits();
    if (!bits) return false;
    const std::size_t bytesPerLine = std::size_t(qimage.bytesPerLine());
    // RGB32 must hold 0xFF in its top byte.
    const std::uint32_t opaque = format == QImage::Format_RGB32 ? 0xFF000000u : 0u;

    if (image.getBitDepth() == IntImage::INT_IMG_8 &&
        image.getPixelFormat() != IntImage::INT_IMG_MONO) {
        const int channels = image.getChannels();
        const std::uint8_t* data = image.getData8();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = data + image.sampleIndex(0, y);
            std::uint32_t* out =
                reinterpret_cast<std::uint32_t*>(bits + std::size_t(y) * bytesPerLine);
            if (channels == 4) {
                // For RGB32 the OR turns an alpha of 0x40 into 0xFF; for ARGB32 it adds 0 and
                // alpha survives.
                for (int x = 0; x < width; ++x, in += 4)
                    out[x] = packArgb(in[0], in[1], in[2], in[3]) | opaque;
            } else {
                for (int x = 0; x < width; ++x, in += 3)
                    out[x] = packArgb(in[0], in[1], in[2], 0xFF);
            }
        }
        return true;
    }
    // 16-bit and MONO images take this slower path, where getPixel8 supplies four 8-bit values per
    // pixel. The buffer p is local to the call, so rows do not share it.
    parallelFor(height, [&](int y) {
        std::uint32_t* out = reinterpret_cast<std::uint32_t*>(bits + std::size_t(y) * bytesPerLine);
        std::uint8_t p[4];
        for (int x = 0; x < width; ++x) {
            image.getPixel8(x, y, p);
            out[x] = packArgb(p[0], p[1], p[2], p[3]) | opaque;
        }
    });
    return true;
}

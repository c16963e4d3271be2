// GIF files opened as single pictures: the first composed frame from the project's own GIF
// reader, which handles transparency and disposal the way the animation import does.
#include "std_core/graphics/gifreader.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/imaging_p.h"

namespace imaging_detail {

ImagingResult decodeGif(const std::string& path, RawDecode& raw) {
    IntImage frame;
    if (!loadGifFirstFrame(path, frame)) return {false, "cannot decode " + path};
    const std::size_t w = std::size_t(frame.getWidth()), h = std::size_t(frame.getHeight());
    raw.rgba.resize(w * h * 4);
    const std::uint8_t* in = frame.getData8();
    for (std::size_t i = 0; i < w * h * 4; ++i) raw.rgba[i] = std::uint16_t(in[i] * 257u);
    raw.width = int(w);
    raw.height = int(h);
    raw.bits = 8;
    raw.orientation = 1;
    return {true, {}};
}

} // namespace imaging_detail

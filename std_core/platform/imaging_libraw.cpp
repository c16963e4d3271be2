// Camera raw decoding through LibRaw: the camera's white balance, demosaicing and the sRGB
// output at 16 bits, with the camera's orientation applied by the library.
#include "std_core/data/checked.h"
#include "std_core/platform/imaging_p.h"

#include <libraw/libraw.h>

#include <cstring>
#include <memory>
#include <new>

namespace imaging_detail {

namespace {

// The image comes from LibRaw's own allocator and must go back through LibRaw, not delete.
struct ProcessedFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

ImagingResult rawFailure(const std::string& path, int code) {
    return {false, "cannot decode " + path + ": " + libraw_strerror(code)};
}

} // namespace

// LibRaw works in a fixed order: open_file reads the metadata, unpack loads the sensor data,
// dcraw_process develops it and dcraw_make_mem_image copies out the result. The parameters are set
// before any of these.
ImagingResult decodeCameraRaw(const std::string& path, RawDecode& raw) {
    std::unique_ptr<LibRaw> processor(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
    if (!processor) return {false, "out of memory while decoding " + path};
    libraw_output_params_t& params = processor->imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB
    params.output_bps = 16;
    // What the raw data of a 2^28-pixel sensor needs, with room for the library's work buffers.
    params.max_raw_memory_mb = 2048;

    int code = processor->open_file(path.c_str());
    if (code != LIBRAW_SUCCESS) return rawFailure(path, code);
    const libraw_image_sizes_t& sizes = processor->imgdata.sizes;
    // Tested before unpack allocates for the sensor data. The raw size includes the masked
    // borders, so it can exceed the visible one.
    if (!checked::fileImageBytes(sizes.raw_width, sizes.raw_height, 4, 2) ||
        !checked::fileImageBytes(sizes.width, sizes.height, 4, 2))
        return {false, "image too large: " + path};
    if ((code = processor->unpack()) != LIBRAW_SUCCESS) return rawFailure(path, code);
    if ((code = processor->dcraw_process()) != LIBRAW_SUCCESS) return rawFailure(path, code);
    std::unique_ptr<libraw_processed_image_t, ProcessedFree> image(
        processor->dcraw_make_mem_image(&code));
    if (!image || code != LIBRAW_SUCCESS) return rawFailure(path, code);
    const std::size_t w = image->width, h = image->height, colors = image->colors;
    // The finished size is checked again because processing can change it, for instance by a
    // quarter turn. The data_size test keeps the loop below inside the image's buffer.
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 16 || (colors != 3 && colors != 1) ||
        !checked::fileImageBytes(std::int64_t(w), std::int64_t(h), 4, 2) ||
        std::size_t(image->data_size) < w * h * colors * 2)
        return {false, "cannot decode " + path};

    raw.rgba.resize(w * h * 4);
    const unsigned char* in = image->data;
    std::uint16_t* out = raw.rgba.data();
    for (std::size_t i = 0; i < w * h; ++i, in += colors * 2, out += 4) {
        // For a grey image the copy fills only s[0], and the other two entries are not read.
        // memcpy avoids assuming that the byte array is aligned for 16-bit access.
        std::uint16_t s[3];
        std::memcpy(s, in, colors * 2);
        out[0] = s[0];
        out[1] = colors == 3 ? s[1] : s[0];
        out[2] = colors == 3 ? s[2] : s[0];
        out[3] = 65535;
    }
    raw.width = int(w);
    raw.height = int(h);
    // Grey is marked as 8-bit, as the other decoders do for 16-bit grey without alpha.
    raw.bits = colors == 3 ? 16 : 8;
    // The pixels are already upright, so any other value would make the normaliser turn them a
    // second time.
    raw.orientation = 1;
    return {true, {}};
}

} // namespace imaging_detail

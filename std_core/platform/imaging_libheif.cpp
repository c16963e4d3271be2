// HEIF and HEIC decoding through libheif: the primary image with the file's rotation, mirror
// and crop applied (those are part of the image in HEIF, not metadata), as interleaved RGB(A).
#include "std_core/data/checked.h"
#include "std_core/platform/imaging_p.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

namespace imaging_detail {

namespace {

// The four deleters let every early return below release what was obtained so far. The objects are
// freed in reverse order of declaration, the context last.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// Copies the library's message text into the result while the context is still alive.
ImagingResult heifFailure(const std::string& path, const heif_error& error) {
    return {false, "cannot decode " + path + ": " + error.message};
}

} // namespace

ImagingResult decodeHeif(const std::string& path, RawDecode& raw) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return {false, "out of memory while decoding " + path};
    // The library's own limit is on width × width pixels.
    heif_context_set_maximum_image_size_limit(context.get(), int(checked::kMaxFileImageSide));
    heif_error error = heif_context_read_from_file(context.get(), path.c_str(), nullptr);
    if (error.code != heif_error_Ok) return heifFailure(path, error);
    // The library hands the object out through a raw pointer. It goes into its owner before the
    // error check, so no return path can miss it; after a failure without an object the pointer
    // stays null and nothing is released.
    heif_image_handle* handlePointer = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &handlePointer);
    std::unique_ptr<heif_image_handle, HandleFree> handle(handlePointer);
    if (error.code != heif_error_Ok) return heifFailure(path, error);
    // Tests the declared size before the costly decode. The 4 and 2 stand for four samples of two
    // bytes, the output layout even for 8-bit files.
    if (!checked::fileImageBytes(heif_image_handle_get_width(handle.get()),
                                 heif_image_handle_get_height(handle.get()), 4, 2))
        return {false, "image too large: " + path};

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // Anything deeper than 8 bits is requested as two bytes a sample, low byte first; the reading
    // loop below relies on that layout.
    const bool wide = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    const heif_chroma chroma =
        wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) return {false, "out of memory while decoding " + path};
    // Zero lets the library apply rotation, mirror and crop, which is why orientation is reported
    // as 1 at the end. Another value there would turn the picture twice.
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 0;
    heif_image* decodedPointer = nullptr;
    error = heif_decode_image(handle.get(), &decodedPointer, heif_colorspace_RGB, chroma,
                              options.get());
    std::unique_ptr<heif_image, ImageFree> decoded(decodedPointer);
    if (error.code != heif_error_Ok) return heifFailure(path, error);

    // Crops and rotations may change the size; the decoded image is the one to trust.
    const int w = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!checked::fileImageBytes(w, h, 4, 2)) return {false, "image too large: " + path};
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr || stride <= 0) return {false, "cannot decode " + path};
    // The range call gives the significant bits of a sample, 10 for a 10-bit image, not the bits
    // it occupies in storage. A negative answer for a missing channel is refused by the next test.
    const int bits =
        wide ? heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) : 8;
    if (bits < 8 || bits > 16) return {false, "unsupported sample depth in " + path};
    const std::uint32_t maxValue = (1u << bits) - 1;
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t sw = std::size_t(w);
    // A row may be padded but must hold all the samples read from it: 100 pixels of 16-bit RGBA
    // need a stride of at least 800 bytes.
    if ((wide ? 2 : 1) * channels * sw > std::size_t(stride))
        return {false, "cannot decode " + path};

    raw.rgba.resize(sw * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
        std::uint16_t* out = raw.rgba.data() + std::size_t(y) * sw * 4;
        for (std::size_t x = 0; x < sw; ++x, out += 4) {
            for (std::size_t c = 0; c < 4; ++c) {
                // Reached only with three channels: the image has no alpha, so the fourth sample
                // is opaque.
                if (c == channels) {
                    out[c] = 65535;
                } else if (wide) {
                    // Joining the bytes by hand works on any host byte order. The cap at maxValue
                    // keeps the scaled result within 16 bits.
                    const std::uint8_t* s = in + (x * channels + c) * 2;
                    const std::uint32_t v = std::min<std::uint32_t>(
                        std::uint32_t(s[0]) | std::uint32_t(s[1]) << 8, maxValue);
                    // Scales to the full range with rounding: at 10 bits 1023 gives 65535 and 512
                    // gives 32800. Even at 16 bits the largest sum, 65535 × 65535 + 32767, fits in
                    // 32 bits.
                    out[c] = std::uint16_t((v * 65535u + maxValue / 2) / maxValue);
                } else {
                    out[c] = std::uint16_t(in[x * channels + c] * 257u);
                }
            }
        }
    }
    raw.width = w;
    raw.height = h;
    raw.bits = wide ? 16 : 8;
    raw.orientation = 1;
    return {true, {}};
}

} // namespace imaging_detail

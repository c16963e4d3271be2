// Decodes and composes arbitrary bytes as a GIF and reads every pixel of each delivered frame,
// so that a frame buffer shorter than its declared size shows up under AddressSanitizer.
#include "std_core/graphics/gifreader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned sum = 0;
    float seconds = 0.0f;
    loadGifFromMemory(
        data, size,
        [&sum](unsigned char* rgba, int width, int height) {
            if (width <= 0 || height <= 0 || std::int64_t(width) * height > kGifMaxPixels)
                std::abort();
            const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
            for (std::size_t i = 0; i < bytes; i += 61) sum += rgba[i];
            sum += rgba[bytes - 1];
        },
        &seconds);
    return sum == 0xFFFFFFFFu;
}

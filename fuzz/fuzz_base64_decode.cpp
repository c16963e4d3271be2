// Decodes arbitrary text and checks that valid text encodes back to the same characters.
#include "std_core/data/base64.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<unsigned char> bytes;
    const bool valid = base64Decode(text, bytes);
    if (valid && text.find('=') == std::string::npos && text.size() % 4 == 0) {
        std::string again;
        base64Encode(bytes, again);
        if (again != text) std::abort();
    }
    return 0;
}

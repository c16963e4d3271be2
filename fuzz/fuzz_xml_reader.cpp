// Feeds arbitrary bytes to the lenient XML reader and writes the tree back out.
#include "std_core/data/qmxmlnode.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QMXmlNode root;
    root.readText(reinterpret_cast<const char*>(data), size);
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    for (const QMXmlNode& child : root.children) child.write(sink, 0);
    return 0;
}

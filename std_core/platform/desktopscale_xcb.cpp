// The desktop scale on X11: the "Xft.dpi" resource that desktops and xrdb publish in the root
// window's RESOURCE_MANAGER property. Without it Qt would fall back to the screen's physical size,
// which is no setting of the user's, so "none" is reported instead.
#include "std_core/platform/desktopscale.h"

#include "std_core/data/numbertext.h"
#include "std_core/platform/xcbproperty_p.h"

#include <cmath>
#include <string>

namespace {

// Resource databases are a few kilobytes; the property is written by anyone on the display.
constexpr std::uint64_t kMaxResourceBytes = std::uint64_t(4) << 20;

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<double> xResourceDpi(std::string_view resources) {
    std::optional<double> dpi;
    while (!resources.empty()) {
        const std::size_t lineEnd = resources.find('\n');
        const std::string_view line = resources.substr(0, lineEnd);
        resources.remove_prefix(lineEnd == std::string_view::npos ? resources.size() : lineEnd + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "Xft.dpi")
            continue;
        const std::string value(trimmed(line.substr(colon + 1)));
        const char* end = nullptr;
        const double number = parseDouble(value.c_str(), &end);
        if (end != value.c_str() + value.size() || value.empty() || !std::isfinite(number) ||
            number <= 0.0)
            continue;
        dpi = number;
    }
    return dpi;
}

std::optional<double> readDesktopDpi() {
    const std::vector<std::uint8_t> bytes =
        readRootWindowProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, kMaxResourceBytes);
    return xResourceDpi(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

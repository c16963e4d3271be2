// The parsed form of an SVG file and of a shape to be filled: an image of shapes, each with its
// paints and paths of cubic segments. The SVG reader fills these records; the coverage filler and
// the vector shape code read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum SvgPaintType {
    SVG_PAINT_NONE = 0,
    SVG_PAINT_COLOR = 1,
    SVG_PAINT_LINEAR_GRADIENT = 2,
    SVG_PAINT_RADIAL_GRADIENT = 3,
};

enum SvgFillRule {
    SVG_FILLRULE_NONZERO = 0,
    SVG_FILLRULE_EVENODD = 1,
};

// Colours are packed red in the low byte, then green, blue and alpha.
inline constexpr std::uint32_t svgPackColor(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                            std::uint32_t a) {
    return (r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16) | ((a & 0xff) << 24);
}

struct SvgPaintRec {
    SvgPaintType type = SVG_PAINT_NONE;
    std::uint32_t color = 0;               // SVG_PAINT_COLOR
    std::vector<std::uint32_t> stopColors; // gradients: every stop, in document order
};

// A start point followed by three points per cubic segment (first control point, second control
// point, end point), as x, y pairs.
struct SvgPathRec {
    std::vector<float> pts;
    bool closed = false;

    int pointCount() const { return int(pts.size() / 2); }
    float x(int i) const { return pts[std::size_t(i) * 2]; }
    float y(int i) const { return pts[std::size_t(i) * 2 + 1]; }
};

struct SvgShapeRec {
    SvgPaintRec fill;
    SvgPaintRec stroke;
    float opacity = 1.0f;
    float strokeWidth = 1.0f;
    float miterLimit = 4.0f;
    int fillRule = SVG_FILLRULE_NONZERO;
    bool visible = true;
    std::vector<SvgPathRec> paths;
};

struct SvgImageRec {
    float width = 0.0f; // user units at 1 dot per inch
    float height = 0.0f;
    std::vector<SvgShapeRec> shapes;
};

// Limits on what one file may produce; a file beyond them fails to load.
namespace svglimits {
inline constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
inline constexpr std::size_t kMaxShapes = 250000;
inline constexpr std::size_t kMaxPoints = 4000000;
inline constexpr int kMaxDepth = 128;
inline constexpr std::size_t kMaxXmlNodes = 2000000;
} // namespace svglimits

// Parses SVG text (no entity expansion, nothing fetched) into records in user units at 1 dot per
// inch. Nothing when the text is not well-formed XML with an svg root or exceeds the limits.
std::optional<SvgImageRec> parseSvgToRecords(std::string_view bytes);

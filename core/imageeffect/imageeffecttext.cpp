// The text effect: settings kept outside the keyframes, the text box from the layer matrix, the
// wrapping and the nine alignments. Glyphs are set by QMTypeEngine.
#include "core/imageeffect/imageeffecttext.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/data/checked.h"
#include "std_core/graphics/qmtypeengine.h"
#include "std_core/platform/fonts.h"

#include <algorithm>
#include <cmath>
#include <vector>

using effectutil::clampedUnitColor;
using effectutil::finiteOr;

namespace {

// Lays out a block of text in an 8-bit RGBA image and hands it to the type engine. apply()
// validates the settings, prepares the engine's font and size, maps two document corners through
// the layer matrix to get a box, wraps the text to its width and computes one pen position per
// line. The engine is kept between calls, while the font list is shared with copies of the effect.
// The order of these names is the meaning of the alignment number: columns first, then top to
// bottom.
const char* const kAlignmentNames[9] = {"Top Left",   "Middle Left",  "Bottom Left",
                                        "Top Center", "Center",       "Bottom Center",
                                        "Top Right",  "Middle Right", "Bottom Right"};

} // namespace

ImageEffectText::ImageEffectText(bool enabled) : ImageEffect(enabled), fonts(installedFonts()) {}

// Defined here because destroying the engine pointer needs the complete QMTypeEngine type, which
// the header only declares.
ImageEffectText::~ImageEffectText() = default;

int ImageEffectText::getType() const {
    return EFFECT_TEXT;
}

ImageEffect* ImageEffectText::createNew() const {
    return new ImageEffectText(isEnabledAtFrame(0));
}

// The cast requires the copy to be an ImageEffectText. The engine is left out, so each effect
// creates its own when it first draws.
void ImageEffectText::copySettingsTo(ImageEffect& copy) const {
    ImageEffectText& text = static_cast<ImageEffectText&>(copy);
    text.fontSize = fontSize;
    text.displayText = displayText;
    text.alignment = alignment;
    text.color = color;
    text.opacity = opacity;
    text.fontIndex = fontIndex;
    text.lineHeight = lineHeight;
    text.antiAliasing = antiAliasing;
    // The index means the same font only in the same list.
    text.fonts = fonts;
}

QMArray<QMString> ImageEffectText::getFontNames() const {
    QMArray<QMString> names;
    if (fonts)
        for (const std::string& name : fonts->names) names.append(QMString(name.c_str()));
    return names;
}

QMArray<QMString> ImageEffectText::getAlignmentNames() const {
    QMArray<QMString> names;
    for (const char* name : kAlignmentNames) names.append(QMString(name));
    return names;
}

std::string ImageEffectText::getFontName() const {
    if (!fonts || fontIndex < 0 || fontIndex >= int(fonts->names.size())) return std::string();
    return fonts->names[std::size_t(fontIndex)];
}

bool ImageEffectText::setFontByName(const std::string& name) {
    if (!fonts) return false;
    for (std::size_t i = 0; i < fonts->names.size(); ++i) {
        if (fonts->names[i] == name) {
            fontIndex = int(i);
            return true;
        }
    }
    return false;
}

// Alpha is fixed at 255 because opacity is a separate setting. The components are scaled without
// clamping, unlike in apply().
QMRGBColor ImageEffectText::getColor255() const {
    return QMRGBColor(float(color.r * 255.0), float(color.g * 255.0), float(color.b * 255.0),
                      255.0f);
}

void ImageEffectText::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame)) return;
    if (image.isEmpty() || image.getBitDepth() != IntImage::INT_IMG_8 ||
        image.getPixelFormat() != IntImage::INT_IMG_RGBA)
        return;
    // The division and remainder by 3 further down rely on this range.
    if (alignment < 0 || alignment > 8) return;
    if (!fonts || fontIndex < 0 || fontIndex >= int(fonts->fonts.size())) return;
    const FontRecord& font = fonts->fonts[std::size_t(fontIndex)];

    // The members come from files: unusable values take their defaults.
    const float sizeSetting = std::max(0.0f, float(finiteOr(fontSize, 64.0)));
    const float alpha = float(checked::clamp(finiteOr(opacity, 1.0), 0.0, 1.0));
    const float spacing = float(finiteOr(lineHeight, 1.0));
    const QMDoubleColor rgb = clampedUnitColor(color);

    const int width = image.getWidth();
    const int height = image.getHeight();
    const int docW = ctx.documentWidth;
    const int docH = ctx.documentHeight;
    // Summed in 64 bits, as two large int sizes could overflow; a zero sum is refused because it
    // becomes a divisor.
    const long long docSum = (long long)docW + docH;
    if (docW < 0 || docH < 0 || docSum <= 0) return;
    // The document sum cancels out apart from rounding, leaving the setting times the image's mean
    // side over 1000. For a 1920 by 1080 image and size 64 that is 64 × 1500 / 1000 = 96.
    const float s =
        float(docSum) * sizeSetting * 0.5f * (float(width + height) / float(docSum)) * 0.001f;

    if (!engine) engine = std::make_unique<QMTypeEngine>();
    // Reopening an unchanged face would only discard the transform of the last drawing, which
    // measuring resets and drawing sets anew.
    if (engine->getFontPath() != font.path || engine->getFamilyName() != font.family ||
        engine->getStyleName() != font.style)
        engine->setFont(font.path, font.family, font.style);
    engine->setSize(s);
    engine->setColor(QMDoubleColor(rgb.r, rgb.g, rgb.b, alpha));
    // The size has to be applied before line height and text widths are measured; if that fails,
    // nothing is drawn.
    if (!engine->applyCharSize()) return;
    const float step = engine->lineHeight() * spacing;

    // The document's origin and its far corner go through the matrix, each divided by its own
    // perspective term. With an identity matrix and a 1920 by 1080 document the box runs from (0,
    // 0) to (1920, 1080). Only these two points shape the box, so a rotation moves its corners but
    // does not turn the text.
    const float* m = ctx.layerMatrix.m;
    const float ox = m[12] / m[15];
    const float oy = m[13] / m[15];
    const float w = float(docW);
    const float h = float(docH);
    const float divisor = w * m[3] + h * m[7] + m[15];
    const float fx = (w * m[0] + h * m[4] + m[12]) / divisor;
    const float fy = (w * m[1] + h * m[5] + m[13]) / divisor;
    // A perspective term of zero makes the divisions above infinite or NaN, and this stops such a
    // box before wrapping.
    if (!std::isfinite(ox) || !std::isfinite(oy) || !std::isfinite(fx) || !std::isfinite(fy))
        return;
    const float boxWidth = fx - ox;

    std::vector<float> lineWidths;
    const std::vector<std::string> lines = engine->wrapText(displayText, boxWidth, &lineWidths);
    const int n = int(lines.size());

    // The first pen sits one font size below the box's top edge. For bottom alignment it is raised
    // so that the last line lands on the lower edge: with fy = 1080, three lines and a step of
    // 100, it starts at 880. Middle alignment takes the midpoint of both starts, here 488 for a
    // top of 96.
    const float top = oy + s;
    const float bottom = fy - float(n - 1) * step;
    float y = top;
    if (alignment % 3 == 2)
        y = bottom;
    else if (alignment % 3 == 1)
        y = top + (bottom - top) * 0.5f;
    // Alignment 7, for example, gives 7 / 3 = 2 for right and 7 % 3 = 1 for middle.
    const int horizontal = alignment / 3;
    std::vector<Point2f> pens(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float x = ox;
        // Each line is shifted by its own measured width: a 400 wide line in a 1000 wide box moves
        // by 300 when centred and by 600 when right-aligned.
        if (horizontal == 1)
            x += (boxWidth - lineWidths[std::size_t(i)]) * 0.5f;
        else if (horizontal == 2)
            x += boxWidth - lineWidths[std::size_t(i)];
        pens[std::size_t(i)] = Point2f{x, y};
        y += step;
    }
    engine->drawLines8(image.getData8(), width, height, image.getChannels(), lines, pens,
                       antiAliasing);
}

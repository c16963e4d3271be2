// Dither: per-pixel pattern weights (a tiled grid anchored at an origin, or the position hash)
// mixing an on and an off colour that is blended onto the pixel; version 1 paints the older
// three cases instead. Custom patterns are loaded from image files chosen in the effects panel.
#include "core/imageeffect/imageeffectdither2.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/positionhash.h"
#include "std_core/data/imagefiletypes.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/platform/parallel.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr int kStyleCount = 8;
constexpr int kBlendModeCount = 12;

// The cells are one string without row separators, indexed as y * width + x, so its length must be
// width × height.
struct GridPattern {
    int width;
    int height;
    const char* cells; // row by row from the top, '1' on
};

// The built-in ordered patterns, DITHER_25 to DITHER_75.
constexpr GridPattern kGrids[5] = {
    {4, 2,
     "0010"
     "1000"},
    {4, 4,
     "1010"
     "0100"
     "1010"
     "0001"},
    {2, 2,
     "10"
     "01"},
    {4, 4,
     "0101"
     "1011"
     "0101"
     "1110"},
    {4, 2,
     "1101"
     "0111"},
};

// A built-in pattern as the small 8-bit RGBA image it is held as: black, alpha 255 where on.
IntImage gridImage(const GridPattern& grid) {
    IntImage image(grid.width, grid.height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            const std::uint8_t on = grid.cells[y * grid.width + x] == '1' ? 255 : 0;
            const std::uint8_t rgba[4] = {0, 0, 0, on};
            image.setPixel(x, y, rgba);
        }
    return image;
}

// The images are built on the first call and live until the program ends, so the returned
// reference stays valid. The index is unchecked: style must be 0 to 4, and callers have to sort
// out the random, custom and choose-file styles first.
const IntImage& builtInPattern(int style) {
    static const std::array<IntImage, 5> patterns = {gridImage(kGrids[0]), gridImage(kGrids[1]),
                                                     gridImage(kGrids[2]), gridImage(kGrids[3]),
                                                     gridImage(kGrids[4])};
    return patterns[std::size_t(style)];
}

// pattern weight = alpha × (1 / 255), in double precision kept in single.
const std::array<float, 256>& weightOfAlpha() {
    // Alpha 0 maps to exactly 0.0f and alpha 255 to exactly 1.0f after rounding to single
    // precision. applyVersion1() depends on this, as it compares weights with both values for
    // equality.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int a = 0; a < 256; ++a) t[std::size_t(a)] = float(double(a) * (1.0 / 255.0));
        return t;
    }();
    return table;
}

// The alpha of every pattern pixel as 8-bit RGBA would hold it, whatever the pattern's format
// (a pattern from a file may be RGB, grey or 16-bit: opaque pixels then weigh 1).
struct PatternAlpha {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;

    // Returns false for an empty pattern, and the callers then leave the image untouched. Success
    // guarantees a width and height of at least 1, which wrapped() needs as its divisor.
    bool load(const IntImage& pattern) {
        if (pattern.isEmpty() || pattern.getWidth() <= 0 || pattern.getHeight() <= 0) return false;
        width = pattern.getWidth();
        height = pattern.getHeight();
        alpha.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t rgba[4];
                pattern.getPixel8(x, y, rgba);
                alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = rgba[3];
            }
        return true;
    }
};

// (v - o) mod m in 0 .. m - 1.
int wrapped(int v, int o, int m) {
    // The remainder of a negative number is negative in C++, so m is added back: v = 0, o = 3, m =
    // 4 gives -3, then 1. The subtraction is done in long long so that it can't overflow int.
    const long long r = (static_cast<long long>(v) - o) % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// The weights of one row, 0 or 1 for the random style, from the tiled pattern otherwise.
void rowWeights(float* weights, int y, int width, const PatternAlpha* pattern, int ox, int oy) {
    // A null pattern selects the random style. The hash takes the plain pixel position and ignores
    // ox and oy, so "isrelative" doesn't move the random pattern.
    if (!pattern) {
        for (int x = 0; x < width; ++x)
            weights[x] = positionHash(positionHashIndex(x, y)) > 0.5f ? 1.0f : 0.0f;
        return;
    }
    const std::array<float, 256>& weightOf = weightOfAlpha();
    const std::uint8_t* row =
        pattern->alpha.data() + std::size_t(wrapped(y, oy, pattern->height)) * pattern->width;
    // The starting column carries the origin's offset, and the loop then steps and wraps instead
    // of dividing per pixel. With ox = 3 and a pattern 4 wide, x = 0 reads column 1 and x = 3
    // reads column 0, so the pattern starts afresh at the origin.
    int px = wrapped(0, ox, pattern->width);
    for (int x = 0; x < width; ++x) {
        weights[x] = weightOf[row[px]];
        if (++px == pattern->width) px = 0;
    }
}

// The pixel origin the pattern is anchored at: (0, 0), or with "isrelative" the smallest
// visible column and row taken separately (the image's size when nothing is visible).
void patternOrigin(const IntImage& image, bool relative, int& ox, int& oy) {
    ox = oy = 0;
    if (!relative) return;
    const PixelRect b = image.getOpaqueBounds();
    if (b.width <= 0 || b.height <= 0) {
        ox = image.getWidth();
        oy = image.getHeight();
        return;
    }
    ox = b.x;
    oy = b.y;
}

// The file as 8-bit RGBA pixel by pixel: files without alpha load as RGB and deep ones as
// 16-bit, and reading them as 8-bit RGBA gives their opaque pixels weight 1 (a format copy would
// leave the added alpha undefined).
bool loadPattern(const std::string& path, IntImage& out) {
    IntImage file;
    if (!loadImageFile(path, &file) || file.isEmpty()) return false;
    IntImage image(file.getWidth(), file.getHeight(), IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    if (image.isEmpty()) return false;
    for (int y = 0; y < file.getHeight(); ++y)
        for (int x = 0; x < file.getWidth(); ++x) {
            std::uint8_t rgba[4];
            file.getPixel8(x, y, rgba);
            image.setPixel(x, y, rgba);
        }
    // The output is replaced only once the whole file has been converted, so a failed load leaves
    // it as it was.
    out = std::move(image);
    return true;
}

// The list starts empty, which is a case of its own in applyVersion1(): with no first colour,
// pixels lose alpha where they would otherwise be painted.
QMParameter version1ColorList() {
    QMParameter color("color", "Color");
    color.initColorList({}, true, 0, 2);
    return color;
}

} // namespace

ImageEffectDither2::ImageEffectDither2(bool enabled) : ImageEffect(enabled) {
    // The ids run from 0 without gaps and also supply the labels below, so the index of a choice
    // equals the mode number that apply() hands to the blend code.
    for (int m = 0; m < kBlendModeCount; ++m) blendModeIds.push_back(m);
    // The labels must keep the order of the Style enum, because the stored choice index is
    // compared directly with its values.
    styleLabels = {"25%", "37%", "50%", "63%", "75%", "Random", "Custom", "Choose Custom File..."};

    QMParameter color("color", "Color");
    color.initColorList({QMDoubleColor{1.0, 1.0, 1.0, 1.0}}, true, 1, 2);
    declared().push_back(color);
    QMParameter style("style", "Dither Style");
    style.initChoice(styleLabels, DITHER_25);
    declared().push_back(style);
    std::vector<std::string> blendLabels;
    for (int m : blendModeIds) blendLabels.emplace_back(blendModeName(m));
    QMParameter blend("blend", "Color Blend Mode");
    blend.initChoice(blendLabels, BLEND_OPACITY_MASK);
    declared().push_back(blend);
    QMParameter amount("amount", "Amount");
    amount.initDouble(1.0, true, true, 0.0, 1.0);
    amount.displayHint = QMParameter::HINT_SLIDER;
    declared().push_back(amount);
    QMParameter relative("isrelative", "Relative Position");
    relative.initBool();
    declared().push_back(relative);
    QMParameter custom("customimage", "customimage");
    custom.initImage();
    declared().push_back(custom);
    // Inside the constructor this runs the override of this class; with a version other than 1 it
    // leaves the colour list declared above alone.
    setVersion(2);
}

int ImageEffectDither2::getType() const {
    return EFFECT_DITHER2;
}

// Only the enabled state at frame 0 is carried over; the parameters of the new effect start at
// their defaults.
ImageEffect* ImageEffectDither2::createNew() const {
    return new ImageEffectDither2(isEnabledAtFrame(0));
}

// Switching to version 1 discards the colours held in the keyframes, so colours meant to be kept
// must be set after this call. Going back to version 2 doesn't bring the earlier ones back.
void ImageEffectDither2::setVersion(int v) {
    ImageEffect::setVersion(v);
    if (v != 1) return;
    std::printf("set dither version to 1\n");
    std::fflush(stdout);
    for (EffectKeyframe& keyframe : keyframes)
        for (QMParameter& p : keyframe.params)
            if (p.key == "color") p = version1ColorList();
}

// The last style entry acts as a command rather than a lasting style: it raises the file request,
// and the choice is set to the custom style at once. The frame noted here tells loadPatternFile()
// later which keyframe receives the image.
void ImageEffectDither2::parameterChanged(QMParameter* edited) {
    if (!edited || edited->key != "style" || edited->myType != QMParameter::TYPE_CHOICE) return;
    if (edited->getChoiceIndex() != DITHER_CHOOSE_FILE) return;
    needsFileFlag = true;
    edited->setChoiceIndex(DITHER_CUSTOM);
    fileFrame = 0;
    // Tests the indices from size - 1 down to 1; with three keyframes that is 2, then 1. The first
    // keyframe needs no test, since frame 0 is already the fallback, and an empty list ends the
    // loop at once.
    for (std::size_t k = keyframes.size(); k-- > 1;) {
        const std::vector<QMParameter>& params = keyframes[k].params;
        // Ownership is decided by address, so the caller has to pass the parameter stored in the
        // keyframe. A copy would match nothing and the image would go to frame 0.
        if (!params.empty() && edited >= params.data() && edited < params.data() + params.size()) {
            fileFrame = keyframes[k].frame;
            break;
        }
    }
}

// Asking doesn't consume the request: the flag stays set until loadPatternFile() runs. The filters
// are optional and, when given, are replaced rather than appended to.
bool ImageEffectDither2::needsFile(std::vector<std::string>* filters) {
    if (needsFileFlag && filters) {
        filters->clear();
        std::vector<std::string> labels;
        imageFileTypes(*filters, labels);
    }
    return needsFileFlag;
}

void ImageEffectDither2::setFile(const std::string& path) {
    loadPatternFile(path);
}

bool ImageEffectDither2::loadPatternFile(const std::string& path) {
    // Cleared before anything can fail, so that an unreadable file doesn't leave the request
    // pending.
    needsFileFlag = false;
    QMParameter* custom = findParameter("customimage", fileFrame);
    if (!custom || custom->myType != QMParameter::TYPE_IMAGE) return false;
    if (path.empty()) {
        custom->setImage(IntImage());
        return true;
    }
    // Loading goes through a local image, so the pattern in the keyframe is touched only after
    // success.
    IntImage loaded;
    if (!loadPattern(path, loaded)) return false;
    custom->getImage() = std::move(loaded);
    return true;
}

void ImageEffectDither2::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (getVersion() == 1) {
        applyVersion1(image, ctx);
        return;
    }
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int frame = ctx.frame;
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, "color", frame);
    const bool relative = effectutil::boolAt(*this, "isrelative", frame);
    const std::optional<int> style = effectutil::choiceAt(*this, "style", frame);
    const std::optional<int> blendMode = effectutil::choiceAt(*this, "blend", frame);
    const double amount = effectutil::doubleAt(*this, "amount", frame, 1.0);
    // The choose-file entry has no pattern behind it and would index past the five built-in ones.
    if (!style || !blendMode || *style == DITHER_CHOOSE_FILE) return;

    PatternAlpha pattern;
    if (*style != DITHER_RANDOM) {
        // The custom image is taken straight from the keyframe in force rather than from an
        // interpolated parameter. The pattern then keeps its own copy of the alphas, which the row
        // loop reads.
        const EffectKeyframe& keyframe = keyframes[std::size_t(keyframeIndexAt(frame))];
        const int customIndex = indexOfParameter("customimage");
        const IntImage& source = *style == DITHER_CUSTOM
                                     ? keyframe.params[std::size_t(customIndex)].getImage()
                                     : builtInPattern(*style);
        if (!pattern.load(source)) return;
    }

    const QMDoubleColor on = colors.size() >= 1 ? colors[0] : QMDoubleColor{1.0, 1.0, 1.0, 1.0};
    // With a single colour in the list, the off colour becomes white with alpha 0.
    const QMDoubleColor off = colors.size() >= 2 ? colors[1] : QMDoubleColor{1.0, 1.0, 1.0, 0.0};
    int ox, oy;
    // The origin has to be found before the loop below, since it depends on which pixels are
    // visible and blending may change their alpha.
    patternOrigin(image, relative, ox, oy);

    const int width = image.getWidth();
    std::uint8_t* const data = image.getData8();
    const PatternAlpha* tiles = *style == DITHER_RANDOM ? nullptr : &pattern;
    const bool mixAmount = amount < 1.0;
    // The mode reaches the lambda as a type whose value is a template argument, so it is selected
    // once here and not again for each pixel.
    blend::withMode(*blendMode, [&](auto mode) {
        parallelFor(image.getHeight(), [&](int y) {
            // Each row has its own buffer because rows may run at the same time.
            std::vector<float> weights(static_cast<std::size_t>(width));
            rowWeights(weights.data(), y, width, tiles, ox, oy);
            std::uint8_t* p = data + std::size_t(y) * std::size_t(width) * 4;
            for (int x = 0; x < width; ++x, p += 4) {
                const double w = weights[std::size_t(x)];
                const double rest = 1.0 - w;
                // Colour and alpha are both mixed by the weight: 1 gives the on colour, 0 the off
                // colour, and a custom pattern alpha of 51 gives w = 0.2, one fifth on and four
                // fifths off.
                QMDoubleColor c{on.r * w + off.r * rest, on.g * w + off.g * rest,
                                on.b * w + off.b * rest, on.a * w + off.a * rest};
                // The pixel's own alpha scales the strength of the colour, and must be read here,
                // before the blend writes to the pixel.
                c.a *= blend::unit(p[3]);
                std::uint8_t remembered[4];
                // The blend overwrites the pixel in place, so the amount needs the old bytes: at
                // 0.25, a byte going from 200 to 100 ends at 200 × 0.75 + 100 × 0.25 = 175. At
                // full amount the copy is spared.
                if (mixAmount) std::memcpy(remembered, p, 4);
                blend::apply<decltype(mode)::value>(p, c);
                if (mixAmount)
                    for (int i = 0; i < 4; ++i)
                        p[i] = effectutil::saturateByte(remembered[i] * (1.0 - amount) +
                                                        p[i] * amount);
            }
        });
    });
}

// This path reads neither "blend" nor "amount" and writes colours straight into the bytes. For
// patterns the roles are the reverse of apply(): the first colour paints the off cells and the
// second the on cells, whereas the random style gives the first colour to the on pixels.
void ImageEffectDither2::applyVersion1(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int frame = ctx.frame;
    const std::vector<QMDoubleColor> colors = effectutil::colorsAt(*this, "color", frame);
    const bool relative = effectutil::boolAt(*this, "isrelative", frame);
    const std::optional<int> style = effectutil::choiceAt(*this, "style", frame);
    if (!style || *style == DITHER_CHOOSE_FILE) return;

    PatternAlpha pattern;
    if (*style != DITHER_RANDOM) {
        const EffectKeyframe& keyframe = keyframes[std::size_t(keyframeIndexAt(frame))];
        const int customIndex = indexOfParameter("customimage");
        const IntImage& source = *style == DITHER_CUSTOM
                                     ? keyframe.params[std::size_t(customIndex)].getImage()
                                     : builtInPattern(*style);
        if (!pattern.load(source)) return;
    }

    // The colours on the 0..255 scale in single precision, each only when present.
    const bool has1 = colors.size() >= 1, has2 = colors.size() >= 2;
    // The zeros never reach a pixel: a second colour implies a first, so the branch that mixes
    // both finds both filled in.
    float c1[3] = {0, 0, 0}, c2[3] = {0, 0, 0};
    if (has1) {
        c1[0] = float(colors[0].r * 255.0), c1[1] = float(colors[0].g * 255.0);
        c1[2] = float(colors[0].b * 255.0);
    }
    if (has2) {
        c2[0] = float(colors[1].r * 255.0), c2[1] = float(colors[1].g * 255.0);
        c2[2] = float(colors[1].b * 255.0);
    }
    // Writes the three colour bytes and leaves the alpha, so painting keeps the pixel's
    // transparency.
    const auto paint = [](std::uint8_t* p, const float* c) {
        for (int i = 0; i < 3; ++i) p[i] = effectutil::saturateByte(c[i]);
    };
    int ox, oy;
    patternOrigin(image, relative, ox, oy);

    const int width = image.getWidth();
    std::uint8_t* const data = image.getData8();
    const bool random = *style == DITHER_RANDOM;
    parallelFor(image.getHeight(), [&](int y) {
        std::vector<float> weights(static_cast<std::size_t>(width));
        rowWeights(weights.data(), y, width, random ? nullptr : &pattern, ox, oy);
        std::uint8_t* p = data + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            const float w = weights[std::size_t(x)];
            if (random) {
                if (p[3] == 0) continue;
                // Random weights are exactly 0 or 1, so this test and its else cover them all. An
                // off pixel without a second colour stays unchanged.
                if (w == 1.0f) {
                    if (has1)
                        paint(p, c1);
                    else
                        p[3] = 0;
                } else if (has2) {
                    paint(p, c2);
                }
                continue;
            }
            // A transparent pixel with weight 0 fails this test and falls through to the branches
            // below. There its colour bytes may take the first colour, but its alpha remains 0.
            if (p[3] != 0 && w == 0.0f) {
                if (has1)
                    paint(p, c1);
                else
                    p[3] = 0;
            } else if (w == 1.0f) {
                if (has2) paint(p, c2);
            } else if (has2) {
                // Reached mostly by partial weights of a custom pattern: with w = 0.2, a first
                // colour value of 200 and a second of 100 give 160 + 20 = 180.
                for (int i = 0; i < 3; ++i)
                    p[i] = effectutil::saturateByte((1.0f - w) * c1[i] + w * c2[i]);
            } else if (has1) {
                // With one colour, the pixel itself stands in for the second and keeps the share
                // w.
                for (int i = 0; i < 3; ++i)
                    p[i] = effectutil::saturateByte(float(p[i]) * w + (1.0f - w) * c1[i]);
            } else if (p[3] != 0) {
                // With no colours at all the pattern works as a mask: alpha 200 at weight 0.2
                // drops to about 40.
                p[3] = effectutil::saturateByte(float(p[3]) * w);
            }
        }
    });
}

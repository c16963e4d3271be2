// Gradient: the ramp of flat steps, the directional level of each content pixel, the level's
// ramp entry through the bias curve, and a blend. Entries depend on the level alone, so they are
// looked up per level and the blend runs row-parallel.
#include "core/imageeffect/imageeffectgradient.h"

#include "core/imageeffect/directionallevels.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <math.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct RampColor {
    float r, g, b;
};

// A raw version-1 count beyond the slider's range would give a ramp no image can show.
constexpr double kMaxRawCount = 1000.0;

} // namespace

ImageEffectGradient::ImageEffectGradient(bool enabled) : ImageEffect(enabled) {
    QMParameter colors("colors", "Colors");
    colors.initColorList({QMDoubleColor{1.0, 0.0, 0.0, 1.0}, QMDoubleColor{0.0, 0.0, 0.0, 1.0}},
                         true, -1, -1);
    declared().push_back(colors);
    colorsIndex = int(declared().size()) - 1;

    QMParameter angle("angle", "Angle");
    angle.initPoint2D(Point2f{0.70710677f, -0.70710677f});
    angle.displayHint = QMParameter::HINT_DIRECTION;
    declared().push_back(angle);
    angleIndex = int(declared().size()) - 1;

    auto slider = [this](const char* key, const char* label, double value, double max) {
        QMParameter p(key, label);
        p.initDouble(value, true, true, 0.0, max);
        p.displayHint = QMParameter::HINT_SLIDER;
        declared().push_back(p);
        return int(declared().size()) - 1;
    };
    const double defaultSteps =
        double(float(std::pow(5.0 / double(stepsScale), 1.0 / double(stepsPower))));
    stepsIndex = slider("steps", "Steps", defaultSteps, 1.0);
    biasIndex = slider("bias", "Bias", 1.0, 2.0);
    blendIndex = slider("blend", "Blend Amount", 1.0, 1.0);

    std::vector<std::string> modes;
    for (int m = 0; m < 12; ++m) modes.push_back(blendModeName(m));
    QMParameter mode("blendmode", "Blend Mode");
    mode.initChoice(modes, 0);
    declared().push_back(mode);
    blendModeIndex = int(declared().size()) - 1;

    setVersion(2);
}

int ImageEffectGradient::getType() const {
    return EFFECT_GRADIENT;
}

void ImageEffectGradient::upgradeParameters() {
    if (getVersion() >= 2) return;
    for (QMParameter* p : getParameterInAllKeyframes(stepsIndex)) {
        if (!p || p->myType != QMParameter::TYPE_DOUBLE) continue;
        // A negative count would give NaN and a huge one an unbounded ramp; a NaN stays and
        // renders with the default.
        double count = p->getDouble();
        if (count < 0.0) count = 0.0;
        if (count > kMaxRawCount) count = kMaxRawCount;
        p->setDouble(std::pow(count / double(stepsScale), 1.0 / double(stepsPower)));
    }
    setVersion(2);
}

void ImageEffectGradient::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int frame = ctx.frame;
    // Clamped here as well as by the declared bounds: the ramp's size follows from steps.
    const float steps =
        float(std::clamp(effectutil::sanitizedDouble(*this, stepsIndex, frame), 0.0, 1.0));
    const int count = effectutil::saturateInt(double(powf(steps, stepsPower) * stepsScale));
    const QMParameter colorList = getInterpolatedParameter(colorsIndex, frame);
    std::vector<QMDoubleColor> colors;
    for (const QMDoubleColor& c : colorList.getColorList().colors)
        colors.push_back(effectutil::sanitizedColor(c));
    const Point2f angle = effectutil::sanitizedPoint(*this, angleIndex, frame);
    const float bias =
        float(std::clamp(effectutil::sanitizedDouble(*this, biasIndex, frame), 0.0, 2.0));
    const float amount =
        float(std::clamp(effectutil::sanitizedDouble(*this, blendIndex, frame), 0.0, 1.0));
    const std::optional<int> mode = effectutil::sanitizedChoice(*this, blendModeIndex, frame);
    if (colors.empty() || !mode || count < 0) return;

    // The ramp: each list colour, then `count` steps towards the next, and the last colour.
    auto scaled = [](const QMDoubleColor& c) {
        return RampColor{float(c.r * 255.0), float(c.g * 255.0), float(c.b * 255.0)};
    };
    std::vector<RampColor> ramp;
    ramp.reserve((colors.size() - 1) * (std::size_t(count) + 1) + 1);
    const float stepFactor = 1.0f / float(count + 1);
    for (std::size_t i = 0; i + 1 < colors.size(); ++i) {
        const RampColor current = scaled(colors[i]);
        const RampColor next = scaled(colors[i + 1]);
        ramp.push_back(current);
        for (int j = 1; j <= count; ++j) {
            const float t = float(j) * stepFactor;
            ramp.push_back(RampColor{(next.r - current.r) * t + current.r,
                                     (next.g - current.g) * t + current.g,
                                     (next.b - current.b) * t + current.b});
        }
    }
    ramp.push_back(scaled(colors.back()));
    const std::int64_t g = std::int64_t(ramp.size());

    std::vector<std::uint32_t> levels;
    const int top = directionalLevels(image, angle, levels);
    if (top <= 1) return; // one level: the position along the ramp is undefined

    // The blend colour of every level.
    std::vector<QMDoubleColor> levelColor(std::size_t(top) + 1);
    for (int v = 1; v <= top; ++v) {
        const float t = float(v - 1) / (float(top) - 1.0f);
        double shaped = t;
        if (bias < 1.0f)
            shaped = std::pow(double(t), double(bias));
        else if (bias > 1.0f)
            shaped = 1.0 - std::pow(1.0 - double(t), 2.0 - double(bias));
        const std::int64_t G =
            std::clamp<std::int64_t>(effectutil::saturateInt(double(g) * shaped + 1.0), 1, g + 1);
        const RampColor& e = ramp[std::size_t(g - std::min(G, g))];
        levelColor[std::size_t(v)] = QMDoubleColor{double(e.r) / 255.0, double(e.g) / 255.0,
                                                   double(e.b) / 255.0, double(amount)};
    }

    const int width = image.getWidth();
    std::uint8_t* pixels = image.getData8();
    blend::withMode(*mode, [&](auto m) {
        parallelFor(image.getHeight(), [&](int y) {
            const std::size_t row = std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = levels[row + std::size_t(x)];
                if (v == 0) continue;
                blend::apply<decltype(m)::value>(pixels + (row + std::size_t(x)) * 4,
                                                 levelColor[v]);
            }
        });
    });
}

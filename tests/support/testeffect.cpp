// The deterministic test effect.
#include "support/testeffect.h"

#include "core/imageeffect/effectregistry.h"

#include <algorithm>
#include <cstdint>

// The order of the declarations matters: makeTestEffect sets "amount" as values[0] and params[0],
// so it has to stay first.
TestEffect::TestEffect(bool enabled) : ImageEffect(enabled) {
    QMParameter amount("amount", "Amount");
    amount.initInt(10, true, true, 0, 255);
    declared().push_back(amount);
    QMParameter strength("strength", "Strength");
    strength.initDouble(0.5, true, false, 0.0, 0.0);
    declared().push_back(strength);
    QMParameter flag("flag", "Flag");
    flag.initBool();
    declared().push_back(flag);
    QMParameter tint("tint", "Tint");
    tint.initColor(QMDoubleColor(0.25, 0.5, 0.75, 1.0));
    declared().push_back(tint);
}

void TestEffect::apply(IntImage& image, const EffectRenderContext& ctx) {
    if (!isEnabledAtFrame(ctx.frame)) return;
    // Images of another depth or channel count are left untouched, since the loop below steps
    // through four one-byte channels per pixel.
    if (image.getBitDepth() != IntImage::INT_IMG_8 || image.getChannels() != 4) return;
    const int amount = getParameter("amount", ctx.frame).getInt();
    std::uint8_t* p = image.getData8();
    const std::size_t n = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    // Pixels whose fourth byte is 0 keep their red. The sum is an int capped before narrowing: red
    // 250 with amount 10 gives 255, where a plain byte would wrap to 4.
    for (std::size_t i = 0; i < n; ++i, p += 4)
        if (p[3]) p[0] = std::uint8_t(std::min(255, p[0] + amount));
}

void registerTestEffect() {
    // The static's initialiser runs on the first call only, so later calls add no second
    // prototype.
    static const bool registered = [] {
        addEffectPrototypeForTesting(new TestEffect(false));
        return true;
    }();
    (void)registered;
}

// Frames {0, 5} give amounts 10 and 20. The caller receives a raw pointer from new.
TestEffect* makeTestEffect(std::initializer_list<int> frames) {
    TestEffect* effect = new TestEffect(true);
    int index = 0;
    for (int frame : frames) {
        std::vector<QMParameter> values = effect->getParametersAtFrame(frame);
        values[0].setInt(10 * (index + 1));
        if (frame == 0)
            effect->keyframes[0].params[0].setInt(10 * (index + 1));
        else
            effect->setKeyframe(frame, true, values);
        ++index;
    }
    return effect;
}

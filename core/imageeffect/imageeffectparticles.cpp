// Particles: the per-particle state in closed form from the frame's time and one sequential
// random chain, drawn particle after particle through the transformed image drawing. The order
// and number of draws per particle depend on the settings only, so a particle keeps its random
// values from frame to frame.
#include "core/imageeffect/imageeffectparticles.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"
#include "core/imageeffect/positionhash.h"
#include "std_core/data/checked.h"
#include "std_core/graphics/matrix4d.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Degree and radian factors and the full turn as the stored animations were made with; they
// differ from 180/pi, pi/180 and 2 pi in their last digits.
constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kRadiansPerDegree = 0.017453292519943334;
constexpr double kFullTurn = 6.2831853071796;

// The settings as read from a file may hold any float: a non-finite one takes its default.
ParticleSettings sanitized(const ParticleSettings& stored) {
    static constexpr float ParticleSettings::*kReals[] = {&ParticleSettings::pLifetime,
                                                          &ParticleSettings::pStartTime,
                                                          &ParticleSettings::pEmitterRandomness,
                                                          &ParticleSettings::pDirectionRange,
                                                          &ParticleSettings::pSpeed,
                                                          &ParticleSettings::pSpeedRange,
                                                          &ParticleSettings::pScaleStartRange,
                                                          &ParticleSettings::pScaleSpeed,
                                                          &ParticleSettings::pScaleSpeedRange,
                                                          &ParticleSettings::pRotationStartRange,
                                                          &ParticleSettings::pRotationSpeed,
                                                          &ParticleSettings::pRotationSpeedRange,
                                                          &ParticleSettings::pWobbleWidth,
                                                          &ParticleSettings::pWobbleSpeed,
                                                          &ParticleSettings::pWobbleRandomness,
                                                          &ParticleSettings::pFlickerOnTime,
                                                          &ParticleSettings::pFlickerOffTime,
                                                          &ParticleSettings::pFlickerRandomness,
                                                          &ParticleSettings::pOpacitySpeed,
                                                          &ParticleSettings::pOpacityStartAmt,
                                                          &ParticleSettings::pOpacityStartAmtRange,
                                                          &ParticleSettings::pOpacityDelayTime,
                                                          &ParticleSettings::pOpacityDelayRange};
    const ParticleSettings defaults;
    ParticleSettings s = stored;
    for (float ParticleSettings::*real : kReals)
        if (!std::isfinite(s.*real)) s.*real = defaults.*real;
    if (!std::isfinite(s.pDirection.x) || !std::isfinite(s.pDirection.y))
        s.pDirection = defaults.pDirection;
    return s;
}

// v spread by s: v - |s| / 2 + |s| * r.
float spread(float v, float s, float r) {
    const float a = std::fabs(s);
    return v - a / 2.0f + a * r;
}

float clampUnit(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// The unit vector at an angle in degrees, from single-precision sine and cosine.
Point2f unitAt(float degrees) {
    const float radians = float(double(degrees) * kRadiansPerDegree);
    return normalized(Point2f{std::cos(radians), std::sin(radians)});
}

// A field coordinate wrapped into the emission area. Integer remainders taken on doubles give
// the same values for every position an int holds, and stay defined for the others.
float wrapped(float v, float area, float margin) {
    const double wa = std::trunc(double(area));
    const double t = std::trunc(double(v));
    if (wa == 0.0) return float(t) - margin;
    return float(std::fmod(std::fmod(t, wa) + wa, wa)) - margin;
}

} // namespace

ParticleRandomChain::ParticleRandomChain(int seed)
    : base(static_cast<std::uint32_t>(seed) * 2939u),
      state(positionHash(static_cast<std::int32_t>(base))) {}

ImageEffectParticles::ImageEffectParticles(bool enabled) : ImageEffect(enabled) {}

int ImageEffectParticles::getType() const {
    return EFFECT_PARTICLES;
}

void ImageEffectParticles::copySettingsTo(ImageEffect& copy) const {
    if (auto* particles = dynamic_cast<ImageEffectParticles*>(&copy))
        static_cast<ParticleSettings&>(*particles) = *this;
}

void ImageEffectParticles::apply(IntImage& image, const EffectRenderContext& ctx) {
    const ParticleSettings s = sanitized(*this);
    ParticleRandomChain random(s.pRandomSeed);
    if (s.pNumParticles <= 0 || !isEnabledAtFrame(ctx.frame) || !effectutil::isRgba8(image)) return;
    const int kind = s.pParticleType;
    if (kind != PARTICLES_FIELD && kind != PARTICLES_STREAM && kind != PARTICLES_BURST) return;
    const int width = image.getWidth();
    const int height = image.getHeight();
    const PixelRect b = image.getOpaqueBounds();
    if (b.width <= 0 || b.height <= 0) return;

    IntImage sprite(b.width, b.height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    if (sprite.isEmpty()) return;
    // The content moves into the sprite and leaves the layer: it exists only as particles.
    const std::size_t spriteRowBytes = std::size_t(b.width) * 4;
    parallelFor(b.height, [&](int row) {
        std::uint8_t* from = image.getData8() + image.sampleIndex(b.x, b.y + row);
        std::memcpy(sprite.getData8() + sprite.sampleIndex(0, row), from, spriteRowBytes);
        std::memset(from, 0, spriteRowBytes);
    });

    // A stored speed of 0 frames per second gives an infinite time: it counts as 0.
    const float time = std::isfinite(ctx.time) ? ctx.time : 0.0f;
    const float tx = float(b.x) - float(width * 0.5);
    const float ty = float(b.y) - float(height * 0.5);
    Matrix4d toCentre, fromCentre;
    toCentre.makeTranslation(tx, ty, 0.0);
    fromCentre.makeTranslation(-tx, -ty, 0.0);

    const float k = s.pScaleStartRange + 1.0f;
    const float marginX = 2.0f * k * float(b.width);
    const float marginY = 2.0f * k * float(b.height);
    const float areaW = 2.0f * marginX + float(width);
    const float areaH = 2.0f * marginY + float(height);

    // The field grid, point by point as needed. A degenerate area gives one column.
    const int count = s.pNumParticles;
    const float cell = std::sqrt(areaH * areaW / float(count));
    const double across = areaW / cell;
    const int cols = across > 1.0 ? checked::truncToInt(across) : 1;
    const int rows = std::max(count / cols, 1);
    const int numRows = count % cols != 0 ? rows + 1 : rows;
    const float rowStep = areaH / float(numRows);
    const float startX = ((areaW - float(cols) * cell) + float(b.width) + cell) * 0.5f - marginX;
    const float startY =
        ((areaH - float(numRows) * rowStep) + float(b.height) + rowStep) * 0.5f - marginY;

    std::int64_t n = count;
    if (kind == PARTICLES_STREAM) {
        const double emitted = double((time - s.pStartTime) * float(count)) + 1.0;
        n = emitted > 0.0 ? std::int64_t(std::min(emitted, double(kMaxParticles))) : 0;
    }
    n = std::min<std::int64_t>(n, kMaxParticles);

    const bool turned = s.pDirectionRange != 0.0f;
    const bool wobbles = s.pWobbleWidth > 0.0f && s.pWobbleSpeed > 0.0f;
    const bool scattered = kind == PARTICLES_BURST && s.pEmitterRandomness > 0.0f;
    // Draws a hidden particle still takes after its flicker draw.
    const int drawsAfterFlicker = 2 + (turned ? 1 : 0) + 2 +
                                  (kind == PARTICLES_FIELD ? 4 : (scattered ? 2 : 0)) + 1 +
                                  (wobbles ? 1 : 0) + 2;
    const float period = s.pFlickerOnTime + s.pFlickerOffTime;
    const float baseAngle =
        float(std::atan2(double(s.pDirection.y), double(s.pDirection.x)) * kDegreesPerRadian);
    const Point2f straight = normalized(s.pDirection);
    const double perParticle = 1.0 / double(count);
    const float fw = float(width);
    const float fh = float(height);
    const float spriteW = float(b.width);
    const float spriteH = float(b.height);
    // How far the drawn box of the sprite reaches from the point the turn and scale keep.
    double reach = 0.0;
    for (double cornerX : {-1.0, double(spriteW) + 5.0})
        for (double cornerY : {-1.0, double(spriteH) + 3.0})
            reach = std::max(reach, std::hypot(cornerX + tx, cornerY + ty));
    const std::int64_t pixelBudget = std::int64_t(kMaxDrawnImageAreas) * width * height;
    std::int64_t pixelsDrawn = 0;
    int draws = 0;

    for (std::int64_t j = 0; j < n; ++j) {
        float birth = s.pStartTime;
        if (kind == PARTICLES_STREAM) {
            const float r = random.next();
            birth =
                float(double(j) * perParticle -
                      double(r * s.pEmitterRandomness) * perParticle * 5.0 + double(s.pStartTime));
        }
        const float age = time - birth;
        const bool alive =
            kind == PARTICLES_FIELD || !(age < 0.0f || (s.pLifetime != 0.0f && age > s.pLifetime));
        const float flicker = random.next();
        bool shown = alive;
        // Without a flicker period there is no flicker.
        if (shown && period != 0.0f)
            shown = std::fmod(flicker * s.pFlickerRandomness * period + (time - s.pStartTime),
                              period) < s.pFlickerOnTime;
        if (!shown) {
            for (int d = 0; d < drawsAfterFlicker; ++d) random.next();
            continue;
        }

        const float startLevel = spread(s.pOpacityStartAmt, s.pOpacityStartAmtRange, random.next());
        const float delay = spread(s.pOpacityDelayTime, s.pOpacityDelayRange, random.next());
        float opacity = clampUnit(startLevel);
        if (age - delay > 0.0f) opacity = clampUnit((age - delay) * s.pOpacitySpeed + startLevel);

        Point2f dir = straight;
        if (turned) {
            const float r = random.next();
            dir = unitAt(baseAngle - s.pDirectionRange / 2.0f + r * s.pDirectionRange);
        }

        const float scaleSpeed = spread(s.pScaleSpeed, s.pScaleSpeedRange, random.next());
        const float startScale =
            1.0f - s.pScaleStartRange / 2.0f + s.pScaleStartRange * random.next();
        float scale = scaleSpeed * age + startScale;
        if (!(scale > 0.0f)) scale = 0.0f;

        float x = float(b.x);
        float y = float(b.y);
        if (kind == PARTICLES_FIELD) {
            random.next();
            random.next();
            const Point2f c = unitAt(random.next() * 360.0f);
            const float length =
                std::max(areaW, areaH) * 0.5f * random.next() * (1.0f - s.pEmitterRandomness);
            const int column = int(j % cols);
            const int row = int(j / cols);
            x = startX + float(column) * cell + c.x * length;
            y = startY + float(row) * rowStep + c.y * length;
        } else if (scattered) {
            const Point2f c = unitAt(random.next() * 360.0f);
            const float length =
                random.next() * std::max(float(width), float(height)) * s.pEmitterRandomness;
            x += c.x * length;
            y += c.y * length;
        }

        const float speed = spread(s.pSpeed, s.pSpeedRange, random.next());
        x += dir.x * speed * age;
        y -= dir.y * speed * age;

        float phase = s.pWobbleSpeed * age * 0.1f;
        if (wobbles)
            phase += (s.pWobbleWidth / s.pWobbleSpeed) * s.pWobbleRandomness * random.next();
        const float w = float(std::sin(double(phase) * kFullTurn)) - 0.5f;
        const Point2f side = normalized(dir);
        x += side.y * w * s.pWobbleWidth;
        y += -side.x * w * s.pWobbleWidth;

        if (kind == PARTICLES_FIELD) {
            x = wrapped(x, areaW, marginX);
            y = wrapped(y, areaH, marginY);
        }
        x = std::trunc(x + 0.5f);
        y = std::trunc(y + 0.5f);

        const float turn = random.next();
        const float rotationSpeed = spread(s.pRotationSpeed, s.pRotationSpeedRange, random.next());
        const float angle = float(
            std::fmod(double(rotationSpeed * time + (turn - 0.5f) * s.pRotationStartRange), 360.0));

        if (opacity <= 0.0f || scale <= 0.0f) continue;
        // A quick look before the matrices: the sprite turns and scales about the point that
        // ends at (x, y) - (tx, ty), within scale * reach of it. The slack covers the float
        // rounding of the matrix products.
        const double cx = double(x) - tx;
        const double cy = double(y) - ty;
        const double radius = double(scale) * reach;
        const double slack = 2.0 + 1e-5 * (std::fabs(cx) + std::fabs(cy) + radius + reach);
        if (!(cx + radius + slack >= 0.0 && cx - radius - slack < fw &&
              cy + radius + slack >= 0.0 && cy - radius - slack < fh))
            continue;
        Matrix4d place, rotate, grow;
        place.makeTranslation(x, y, 0.0);
        rotate.makeRotation(Point3f{0.0f, 0.0f, -1.0f}, angle);
        grow.makeScale(scale, scale, 1.0);
        Matrix4d m;
        m.multiply(place);
        m.multiply(fromCentre);
        m.multiply(rotate);
        m.multiply(grow);
        m.multiply(toCentre);

        // The box the drawing would visit, taken a little larger: a particle wholly outside
        // the image costs no draw, and the pixels the draws visit stay within the budget.
        const double corners[4][2] = {{-1.0, -1.0},
                                      {spriteW + 5.0, -1.0},
                                      {spriteW + 5.0, spriteH + 3.0},
                                      {-1.0, spriteH + 3.0}};
        double lowX = 0, lowY = 0, highX = 0, highY = 0;
        for (int c = 0; c < 4; ++c) {
            const double px = corners[c][0] * m.m[0] + corners[c][1] * m.m[4] + m.m[12];
            const double py = corners[c][0] * m.m[1] + corners[c][1] * m.m[5] + m.m[13];
            lowX = c == 0 ? px : std::min(lowX, px);
            highX = c == 0 ? px : std::max(highX, px);
            lowY = c == 0 ? py : std::min(lowY, py);
            highY = c == 0 ? py : std::max(highY, py);
        }
        if (!(highX >= 0.0 && lowX < fw && highY >= 0.0 && lowY < fh)) continue;
        const double visited = (std::min(highX, double(fw)) - std::max(lowX, 0.0) + 1.0) *
                               (std::min(highY, double(fh)) - std::max(lowY, 0.0) + 1.0);
        pixelsDrawn += std::int64_t(visited);
        if (pixelsDrawn > pixelBudget || ++draws > kMaxDraws) break;
        image.drawTransformed(sprite, m, opacity);
    }
}

// The text engine over FreeType. Measuring uses outline metrics in single precision; drawing
// renders each glyph through a 16.16 rotation with the pen in 26.6 units on FreeType's upward
// y axis, and places the coverage into the image rows, which grow downwards.
#include "std_core/graphics/qmtypeengine.h"

#include "std_core/data/checked.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/blendmode.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace {

// Below one point FreeType uses one point anyway; above kMaxSize glyph bitmaps get too large.
float usableSize(float size) {
    constexpr float kMinSize = 1.0f / 64.0f;
    if (!(size >= kMinSize)) return kMinSize;
    return std::min(size, QMTypeEngine::kMaxSize);
}

// What measuring takes from one glyph, in pixels.
struct GlyphMetrics {
    bool loaded = false;
    float top = 0.0f;     // bearingY
    float bottom = 0.0f;  // bearingY − height
    float advance = 0.0f; // advance.x
    float tail = 0.0f;    // the empty space right of the ink: advance.x − width − bearingX
};

GlyphMetrics loadMetrics(FT_Face face, char32_t codePoint) {
    GlyphMetrics m;
    if (FT_Load_Char(face, codePoint, FT_LOAD_NO_BITMAP) != 0) return m;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Glyph_Metrics& g = slot->metrics;
    m.loaded = true;
    m.top = float(g.horiBearingY) / 64.0f;
    m.bottom = float(g.horiBearingY - g.height) / 64.0f;
    m.advance = float(slot->advance.x) / 64.0f;
    m.tail = float(slot->advance.x - g.width - g.horiBearingX) / 64.0f;
    return m;
}

// The width of a run of glyphs, summed from its first glyph in order so that a run extended
// glyph by glyph gives exactly what measuring the whole run gives.
struct RunWidth {
    float advance = 0.0f;
    float tail = 0.0f; // of the last glyph that loaded

    void add(const GlyphMetrics& m) {
        if (!m.loaded) return;
        advance += m.advance;
        tail = m.tail;
    }
    float width() const { return advance - tail; }
};

// Whether any pixel's alpha (sample 3) differs from the maximum. M has every bit set, so the
// AND of a block of alphas is M only when each of them is; blocks keep the early stop cheap.
template <typename Sample>
bool anyAlphaBelow(const Sample* samples, std::size_t pixels, int channels) {
    constexpr Sample M = Sample(blend::kMax<Sample>);
    constexpr std::size_t kBlock = 1024;
    for (std::size_t from = 0; from < pixels; from += kBlock) {
        const std::size_t to = std::min(pixels, from + kBlock);
        Sample all = M;
        if (channels == 4) {
            for (std::size_t p = from; p < to; ++p) all &= samples[p * 4 + 3];
        } else {
            for (std::size_t p = from; p < to; ++p) all &= samples[p * std::size_t(channels) + 3];
        }
        if (all != M) return true;
    }
    return false;
}

bool isNewline(char32_t c) {
    return c == 13 || c == 10;
}

} // namespace

QMTypeEngine::~QMTypeEngine() {
    closeFace();
    if (library) FT_Done_FreeType(library);
}

void QMTypeEngine::closeFace() {
    if (face) FT_Done_Face(face);
    face = nullptr;
    faceReady = false;
}

void QMTypeEngine::setFont(const std::string& path, const std::string& family,
                           const std::string& style) {
    fontPath = path;
    familyName = family;
    styleName = style;
    closeFace();
}

bool QMTypeEngine::loadFace() {
    if (!libraryReady) {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            std::fputs("QMTypeEngine couldn't initialize library\n", stdout);
            return false;
        }
        libraryReady = true;
    }
    if (faceReady) return true;
    FT_Face probe = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), -1, &probe) != 0) {
        std::printf("QMTypeEngine couldn't initialize font %s\n", fontPath.c_str());
        return false;
    }
    const int count = checked::fontFaceCount(probe->num_faces);
    FT_Done_Face(probe);
    for (int i = count - 1; i >= 0; --i) {
        closeFace();
        if (FT_New_Face(library, fontPath.c_str(), i, &face) != 0) {
            face = nullptr;
            continue;
        }
        const char* family = face->family_name ? face->family_name : "";
        const char* style = face->style_name ? face->style_name : "";
        if (familyName == family && styleName == style) break;
    }
    faceReady = face != nullptr;
    return faceReady;
}

bool QMTypeEngine::applyCharSize() {
    if (!loadFace()) return false;
    const FT_F26Dot6 height = checked::truncToInt(usableSize(size) * 64.0f);
    return FT_Set_Char_Size(face, 0, height, 100, 0) == 0;
}

float QMTypeEngine::lineHeight() {
    if (!applyCharSize()) return 0.0f;
    return float(face->size->metrics.height) / 64.0f;
}

std::pair<float, float> QMTypeEngine::measureText(const std::u32string& text) {
    if (text.empty() || !applyCharSize()) return {0.0f, 0.0f};
    // A rotation left by drawing would turn the advances.
    FT_Set_Transform(face, nullptr, nullptr);
    float top = 0.0f;
    float bottom = 0.0f;
    RunWidth run;
    for (char32_t c : text) {
        const GlyphMetrics m = loadMetrics(face, c);
        if (!m.loaded) continue;
        top = std::max(top, m.top);
        bottom = std::min(bottom, m.bottom);
        run.add(m);
    }
    return {run.width(), top - bottom};
}

std::vector<std::string> QMTypeEngine::wrapText(const std::string& text, float maxWidth,
                                                std::vector<float>* lineWidths) {
    const std::u32string c = utf8ToUtf32(text);
    const int n = int(c.size());

    // Each break opportunity needs the width from the line start to it; the width is kept for
    // a run that only grows, and glyph metrics are loaded once per code point.
    const bool haveFace = applyCharSize();
    if (haveFace) FT_Set_Transform(face, nullptr, nullptr);
    std::unordered_map<char32_t, GlyphMetrics> metrics;
    auto metricsOf = [&](char32_t cp) -> const GlyphMetrics& {
        auto it = metrics.find(cp);
        if (it == metrics.end())
            it = metrics.emplace(cp, haveFace ? loadMetrics(face, cp) : GlyphMetrics()).first;
        return it->second;
    };
    int runFrom = 0;
    int runTo = 0;
    RunWidth run;
    auto widthOf = [&](int from, int to) {
        if (runFrom != from || runTo > to) {
            runFrom = runTo = from;
            run = RunWidth();
        }
        for (; runTo < to; ++runTo) run.add(metricsOf(c[runTo]));
        return run.width();
    };

    std::vector<std::string> lines;
    auto emit = [&](int from, int to, float width) {
        lines.push_back(utf32ToUtf8(c.substr(from, to - from)));
        if (lineWidths) lineWidths->push_back(width);
    };
    // Index after the newline at i (a CR LF counts as one).
    auto afterNewline = [&](int i) {
        return c[i] == 13 && i + 1 < n && c[i + 1] == 10 ? i + 2 : i + 1;
    };

    int start = 0;
    int cut = 0; // index after the last break opportunity on this line; 0 for none
    float cutWidth = 0.0f;
    int i = 0;
    while (i <= n) {
        const bool atEnd = i == n;
        const char32_t ch = atEnd ? 0 : c[i];
        const bool newline = !atEnd && isNewline(ch);
        if (!atEnd && !newline && ch != 0 && ch != 9 && ch != 32) {
            ++i;
            continue;
        }
        const float w = widthOf(start, i);
        if (w > maxWidth && start < cut) {
            emit(start, cut - 1, cutWidth);
            if (cut < n && isNewline(c[cut])) {
                // The wrap falls just before a newline, which then ends this same line
                // instead of being carried into the next one as a glyph.
                start = cut = i = afterNewline(cut);
                continue;
            }
            start = cut;
            i = cut + 1;
            continue;
        }
        if (w <= maxWidth && !atEnd && !newline) {
            cut = i + 1;
            cutWidth = w;
            ++i;
            continue;
        }
        emit(start, i, w);
        start = cut = i = atEnd ? n + 1 : afterNewline(i);
        cutWidth = w;
    }
    return lines;
}

template <typename Sample>
void QMTypeEngine::drawText(Sample* samples, int width, int height, int channels,
                            const std::string& line, float x, float y, bool antialias,
                            bool& knownOpaque) {
    if (!samples || width <= 0 || height <= 0 || channels <= 0) return;
    if (!applyCharSize()) return;
    constexpr double M = blend::kMax<Sample>;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);

    FT_Vector pen;
    pen.x = checked::truncToInt(x * 64.0f);
    pen.y = checked::truncToInt((float(height) - y) * 64.0f);
    const double a = angle * 0.017453292519943334;
    FT_Matrix matrix;
    matrix.xx = checked::truncToInt(std::cos(a) * 65536.0);
    matrix.xy = checked::truncToInt(std::sin(a) * -65536.0);
    matrix.yx = checked::truncToInt(std::sin(a) * 65536.0);
    matrix.yy = checked::truncToInt(std::cos(a) * 65536.0);

    // An unrotated line whose baseline lies so far above or below the image that no glyph of
    // the face can reach it draws nothing; it is skipped before any glyph is loaded. The face's
    // box is widened by an em on each side for what hinting may move.
    if (matrix.xx == 65536 && matrix.yy == 65536 && matrix.xy == 0 && matrix.yx == 0 &&
        FT_IS_SCALABLE(face)) {
        const FT_Size_Metrics& metrics = face->size->metrics;
        const double em = double(metrics.y_ppem) + 2.0;
        const double above = double(FT_MulFix(face->bbox.yMax, metrics.y_scale)) / 64.0 + em;
        const double below = double(-FT_MulFix(face->bbox.yMin, metrics.y_scale)) / 64.0 + em;
        const double baseline = double(height) - double(pen.y) / 64.0;
        if (baseline + below < 0.0 || baseline - above > double(height)) return;
    }

    // Whether any alpha differs from M, found when the first glyph reaches the image (nothing
    // has been drawn before then), so lines that miss the image cost no scan.
    int transparent = knownOpaque ? 0 : -1;
    auto isTransparent = [&] {
        if (transparent < 0) transparent = channels > 3 && anyAlphaBelow(samples, pixels, channels);
        return transparent == 1;
    };
    const int colorSamples = std::min(channels, 3);
    // Every coverage value's weight E and the terms of the mix that depend only on it, each
    // computed exactly as the per-pixel formulas would.
    struct Weight {
        double e;
        double keep;     // 1 − E
        double paint[3]; // component × E × M
    };
    Weight weights[256];
    const double components[3] = {color.r, color.g, color.b};
    for (int coverage = 0; coverage < 256; ++coverage) {
        float v = float(coverage) / 255.0f;
        if (!antialias) v = v > 0.5f ? 1.0f : 0.0f;
        Weight& w = weights[coverage];
        w.e = double(v) * color.a;
        w.keep = 1.0 - w.e;
        for (int k = 0; k < 3; ++k) w.paint[k] = components[k] * w.e * M;
    }

    // Glyphs whose outline lies wholly outside the image are not rendered; a pixel of margin
    // covers the rounding of the outline's box to whole pixels.
    constexpr FT_Pos kMargin = 2 * 64;
    const FT_Pos right = FT_Pos(width) * 64 + kMargin;
    const FT_Pos upper = FT_Pos(height) * 64 + kMargin;

    for (char32_t codePoint : utf8ToUtf32(line)) {
        FT_Set_Transform(face, &matrix, &pen);
        if (FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        bool visible = true;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            visible = box.xMax >= -kMargin && box.xMin <= right && box.yMax >= -kMargin &&
                      box.yMin <= upper;
            // Rendering is what FT_LOAD_RENDER would have done; a glyph that fails to
            // render fails to load and does not move the pen.
            if (visible && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (visible && (gray || mono) && bitmap.buffer) {
            const long long left = slot->bitmap_left;
            const long long top = (long long)height - slot->bitmap_top;
            const int rows = int(bitmap.rows);
            const int columns = int(bitmap.width);
            const long long stride = std::llabs((long long)bitmap.pitch);
            const int rowFrom = int(std::clamp<long long>(-top, 0, rows));
            const int rowTo = int(std::clamp<long long>(height - top, 0, rows));
            const int columnFrom = int(std::clamp<long long>(-left, 0, columns));
            const int columnTo = int(std::clamp<long long>(width - left, 0, columns));
            const bool blended = rowFrom < rowTo && columnFrom < columnTo && isTransparent();
            for (int r = rowFrom; r < rowTo; ++r) {
                const int bitmapRow = bitmap.pitch >= 0 ? r : rows - 1 - r;
                const unsigned char* source = bitmap.buffer + bitmapRow * stride;
                Sample* target = samples + (std::size_t(top + r) * std::size_t(width) +
                                            std::size_t(left + columnFrom)) *
                                               std::size_t(channels);
                for (int col = columnFrom; col < columnTo; ++col, target += channels) {
                    const int coverage =
                        gray ? source[col] : ((source[col >> 3] >> (7 - (col & 7))) & 1) * 255;
                    if (coverage == 0) continue;
                    const Weight& w = weights[coverage];
                    if (w.e == 0.0) continue;
                    if (blended) {
                        blend::normal<Sample>(target,
                                              QMDoubleColor(color.r, color.g, color.b, w.e));
                        continue;
                    }
                    for (int k = 0; k < colorSamples; ++k)
                        target[k] = blend::store<Sample>(w.paint[k] + target[k] * w.keep);
                }
            }
        }
        pen.x += slot->advance.x;
        pen.y += slot->advance.y;
    }
    knownOpaque = transparent == 0;
}

void QMTypeEngine::drawText8(std::uint8_t* samples, int width, int height, int channels,
                             const std::string& line, float x, float y, bool antialias) {
    bool knownOpaque = false;
    drawText(samples, width, height, channels, line, x, y, antialias, knownOpaque);
}

void QMTypeEngine::drawText16(std::uint16_t* samples, int width, int height, int channels,
                              const std::string& line, float x, float y, bool antialias) {
    bool knownOpaque = false;
    drawText(samples, width, height, channels, line, x, y, antialias, knownOpaque);
}

void QMTypeEngine::drawLines8(std::uint8_t* samples, int width, int height, int channels,
                              const std::vector<std::string>& lines,
                              const std::vector<Point2f>& pens, bool antialias) {
    bool knownOpaque = false;
    const std::size_t count = std::min(lines.size(), pens.size());
    for (std::size_t i = 0; i < count; ++i)
        drawText(samples, width, height, channels, lines[i], pens[i].x, pens[i].y, antialias,
                 knownOpaque);
}

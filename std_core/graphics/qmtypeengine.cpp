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
                            const std::string& line, float x, float y, bool antialias) {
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

    // Whether any alpha differs from M, found when the first glyph reaches the image (nothing
    // has been drawn before then), so lines that miss the image cost no scan.
    int transparent = -1;
    auto isTransparent = [&] {
        if (transparent < 0) {
            transparent = 0;
            if (channels > 3)
                for (std::size_t p = 0; p < pixels && !transparent; ++p)
                    transparent = samples[p * std::size_t(channels) + 3] != Sample(M);
        }
        return transparent == 1;
    };
    const int colorSamples = std::min(channels, 3);
    const double components[3] = {color.r, color.g, color.b};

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
                    float v = float(coverage) / 255.0f;
                    if (!antialias) v = v > 0.5f ? 1.0f : 0.0f;
                    const double e = double(v) * color.a;
                    if (e == 0.0) continue;
                    if (blended) {
                        blend::normal<Sample>(target, QMDoubleColor(color.r, color.g, color.b, e));
                        continue;
                    }
                    for (int k = 0; k < colorSamples; ++k)
                        target[k] =
                            blend::store<Sample>(components[k] * e * M + target[k] * (1.0 - e));
                }
            }
        }
        pen.x += slot->advance.x;
        pen.y += slot->advance.y;
    }
}

void QMTypeEngine::drawText8(std::uint8_t* samples, int width, int height, int channels,
                             const std::string& line, float x, float y, bool antialias) {
    drawText(samples, width, height, channels, line, x, y, antialias);
}

void QMTypeEngine::drawText16(std::uint16_t* samples, int width, int height, int channels,
                              const std::string& line, float x, float y, bool antialias) {
    drawText(samples, width, height, channels, line, x, y, antialias);
}

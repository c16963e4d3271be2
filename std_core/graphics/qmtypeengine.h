// QMTypeEngine: sets text with FreeType for the text effect. It opens a font file's face lazily,
// measures text, breaks it into lines that fit a width and draws one line into image samples.
#pragma once

#include "std_core/graphics/point.h"
#include "std_core/graphics/qmcolor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

class QMTypeEngine {
public:
    // Sizes above this many points (at 100 dpi) are held to it: a glyph's bitmap grows with the
    // square of the size, and sizes come from project files.
    static constexpr float kMaxSize = 4096.0f;

    QMTypeEngine() = default;
    ~QMTypeEngine();
    QMTypeEngine(const QMTypeEngine&) = delete;
    QMTypeEngine& operator=(const QMTypeEngine&) = delete;

    // Names the font; the open face is closed so that the next operation opens the new one.
    void setFont(const std::string& path, const std::string& family, const std::string& style);
    const std::string& getFontPath() const { return fontPath; }
    const std::string& getFamilyName() const { return familyName; }
    const std::string& getStyleName() const { return styleName; }

    double getAngle() const { return angle; }
    void setAngle(double degrees) { angle = degrees; }
    float getSize() const { return size; }
    // Points at 100 dpi: size × 100 / 72 pixels per em.
    void setSize(float points) { size = points; }
    const QMDoubleColor& getColor() const { return color; }
    // The alpha is the text's opacity.
    void setColor(const QMDoubleColor& c) { color = c; }

    // Starts FreeType and opens the face when needed: the face of the file whose family and
    // style match exactly, else its first face. False, with a message on standard output, when
    // either fails; the next call tries again.
    bool loadFace();
    bool isFaceReady() const { return faceReady; }
    // loadFace, then the character size from size (clamped to a usable range first).
    bool applyCharSize();
    // The face's line spacing at the current size in pixels; 0 without a face.
    float lineHeight();

    // Width and height in pixels; the height always spans the baseline. (0, 0) for empty text
    // or without a face.
    std::pair<float, float> measureText(const std::u32string& text);
    // Lines (UTF-8) no wider than maxWidth where blanks and tabs allow; a word wider than
    // maxWidth stays whole; CR, LF and CR LF end a line. Each line's measured width is appended
    // to lineWidths when it is not null.
    std::vector<std::string> wrapText(const std::string& text, float maxWidth,
                                      std::vector<float>* lineWidths);
    // One line with its pen starting at (x, y), y being the baseline row, into a buffer of
    // width × height pixels of channels samples. Without a face nothing is drawn.
    void drawText8(std::uint8_t* samples, int width, int height, int channels,
                   const std::string& line, float x, float y, bool antialias);
    void drawText16(std::uint16_t* samples, int width, int height, int channels,
                    const std::string& line, float x, float y, bool antialias);

    // Lines into one buffer in order, each with its own pen: the same pixels as a drawText8 per
    // line, but the image is scanned for transparency only until it is known to be opaque
    // (mixing into an opaque image leaves its alpha as it is).
    void drawLines8(std::uint8_t* samples, int width, int height, int channels,
                    const std::vector<std::string>& lines, const std::vector<Point2f>& pens,
                    bool antialias);

private:
    template <typename Sample>
    void drawText(Sample* samples, int width, int height, int channels, const std::string& line,
                  float x, float y, bool antialias, bool& knownOpaque);
    void closeFace();

    bool libraryReady = false;
    bool faceReady = false;
    std::string fontPath;
    std::string familyName;
    std::string styleName;
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    double angle = 0.0;
    float size = 50.0f;
    QMDoubleColor color{1.0, 1.0, 1.0, 1.0};
};

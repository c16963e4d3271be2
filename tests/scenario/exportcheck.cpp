// The export step of the scenario and its comparison; see exportcheck.h. The files are decoded by
// programs of their own (ImageMagick, ffprobe, ffmpeg); the expected pixels are the document's
// renders laid over the background, converted and scaled here by plain arithmetic, so that a
// fault in the export's own compositing or scaling shows.
#include "scenario/exportcheck.h"

#include "core/document.h"
#include "interface/app/export.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/app/qtsizedialog.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"
#include "support/dialoganswerer.h"
#include "support/documentdump.h"
#include "support/toolrun.h"
#include "support/typing.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>

using testimage::Rgba8;

namespace scenario {

namespace {

constexpr int kVideoTolerance = 6;
// Two colours differ clearly when some channel is further apart than twice the video's
// tolerance.
constexpr int kClearDifference = 2 * kVideoTolerance;
constexpr int kGifExactColors = 255;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string str(const Rgba8& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]);
}

int channelDistance(const Rgba8& a, const Rgba8& b, int channels) {
    int most = 0;
    for (int c = 0; c < channels; ++c) most = std::max(most, std::abs(int(a[c]) - int(b[c])));
    return most;
}

int summedDistance(const Rgba8& a, const Rgba8& b) {
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
           std::abs(int(a[2]) - int(b[2]));
}

static_assert(sizeof(Rgba8) == 4, "decoded bytes are copied into pixels whole");

// One frame of pixels, as a decoder or a reference gives it.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<Rgba8> pixels;

    Rgba8 at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + x]; }
};

Frame fromImage(const IntImage& image) {
    Frame frame;
    frame.width = image.getWidth();
    frame.height = image.getHeight();
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            frame.pixels.push_back(testimage::pixel8(image, x, y));
    return frame;
}

// Cuts raw RGBA bytes into frames of width × height; fails when they do not divide evenly.
std::vector<Frame> framesOf(const QByteArray& bytes, int width, int height,
                            const std::string& what) {
    std::vector<Frame> frames;
    const int frameBytes = width * height * 4;
    if (frameBytes <= 0 || bytes.size() % frameBytes != 0) {
        ADD_FAILURE() << what << ": " << bytes.size() << " bytes are no whole " << width << " × "
                      << height << " frames";
        return frames;
    }
    for (int at = 0; at < bytes.size(); at += frameBytes) {
        Frame frame;
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(std::size_t(width) * std::size_t(height));
        std::memcpy(frame.pixels.data(), bytes.constData() + at, std::size_t(frameBytes));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The cell of a sprite sheet.
Frame cellOf(const Frame& sheet, int cell, int width) {
    Frame frame;
    frame.width = width;
    frame.height = sheet.height;
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < width; ++x) frame.pixels.push_back(sheet.at(cell * width + x, y));
    return frame;
}

// ImageMagick's "width height" of every image in the file.
std::vector<std::string> identifySizes(const std::string& path) {
    const toolrun::ToolRun run = toolrun::runTool("identify", {"-format", "%w %h\n", q(path)});
    EXPECT_EQ(run.exitCode, 0) << path;
    std::vector<std::string> lines;
    for (const QByteArray& line : run.output.split('\n'))
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
}

// A still image decoded by ImageMagick to 8-bit RGBA, its embedded profile left unapplied.
Frame decodeStill(const std::string& path, int width, int height) {
    const toolrun::ToolRun run = toolrun::runTool("convert", {q(path), "-depth", "8", "rgba:-"});
    EXPECT_EQ(run.exitCode, 0) << path;
    std::vector<Frame> frames = framesOf(run.output, width, height, path);
    if (frames.size() != 1) {
        ADD_FAILURE() << path << ": " << frames.size() << " images";
        return Frame();
    }
    return frames[0];
}

// Every frame of an animation or a video decoded by ffmpeg to 8-bit RGBA, none dropped or
// repeated.
std::vector<Frame> decodeMotion(const std::string& path, int width, int height) {
    const toolrun::ToolRun run =
        toolrun::runTool("ffmpeg", {"-v", "error", "-i", q(path), "-vsync", "passthrough", "-f",
                                    "rawvideo", "-pix_fmt", "rgba", "-"});
    EXPECT_EQ(run.exitCode, 0) << path;
    return framesOf(run.output, width, height, path);
}

} // namespace

struct DecodedExports {
    Frame still;
    Frame sheet;
    std::vector<Frame> gif;
    std::vector<Frame> video;
};

namespace {

// Each file decoded once per export step.
const DecodedExports& decodedOf(const ExportedFiles& files, int width, int height) {
    if (files.decoded) return *files.decoded;
    files.decoded = std::make_shared<DecodedExports>();
    DecodedExports& decoded = *files.decoded;
    if (!files.png.empty()) decoded.still = decodeStill(files.png, width, height);
    if (!files.sheet.empty())
        decoded.sheet = decodeStill(files.sheet, width * int(kPingPongCells.size()), height);
    if (!files.gif.empty()) decoded.gif = decodeMotion(files.gif, width, height);
    if (!files.mp4.empty()) decoded.video = decodeMotion(files.mp4, width, height);
    return decoded;
}

// The seam hands over its dialogs unshown. Shown (a dialog as its own window, a form inside its
// parent) and active, they take typed keys as a user's: hidden, a key would first be offered to
// the main window's shortcuts, and a digit such as the zoom key "2" would never reach the field.
void showForInput(QWidget* content) {
    content->show();
    if (content->isWindow()) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(content));
        QApplication::setActiveWindow(content);
    }
}

// The size dialog's answer: the ratio typed, the format picked with the keyboard, OK.
DialogReply answerSizeDialog(const DialogRequest& request, int formatIndex, int expectedWidth,
                             int expectedHeight) {
    auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
    if (!dialog || dialog->extraWidgets.count < 1) {
        ADD_FAILURE() << "the export did not ask with its size dialog";
        return DialogReply{0, {}};
    }
    showForInput(dialog);
    typeInto(dialog->ratioEdit, QString::number(kExportRatio), false);
    EXPECT_EQ(dialog->ratioEdit->text(), QString::number(kExportRatio));
    EXPECT_EQ(dialog->widthEdit->text(), QString::number(expectedWidth));
    EXPECT_EQ(dialog->heightEdit->text(), QString::number(expectedHeight));
    auto* box = dynamic_cast<QComboBox*>(dialog->extraWidgets[0]);
    if (!box) {
        ADD_FAILURE() << "the size dialog has no format box";
        return DialogReply{0, {}};
    }
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < formatIndex; ++i) QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentIndex(), formatIndex);
    dialog->hide();
    return DialogReply{1, {}};
}

DialogReply answerLoopCount(const DialogRequest& request) {
    auto* edit = request.content ? request.content->findChild<QLineEdit*>() : nullptr;
    if (!edit) {
        ADD_FAILURE() << "the loop-count form has no field";
        return DialogReply{0, {}};
    }
    showForInput(request.content);
    typeInto(edit, QString::number(kExportLoops), false);
    EXPECT_EQ(edit->text(), QString::number(kExportLoops));
    QTest::keyClick(edit, Qt::Key_Return);
    request.content->hide();
    return DialogReply{1, {}};
}

std::string exportOne(qtMainAppWindow& window, ScriptedDialogAnswerer& answerer, int formatIndex,
                      const std::string& path) {
    const Document* document = window.documents->currentDocument();
    const int width = document->pixelWidth * kExportRatio;
    const int height = document->pixelHeight * kExportRatio;
    const bool animated = exportFormatNames()[formatIndex].animated;
    const std::size_t asked = answerer.requests().size();
    answerer.replyBy([=](const DialogRequest& request) {
        return answerSizeDialog(request, formatIndex, width, height);
    });
    if (animated) answerer.replyBy(answerLoopCount);
    answerer.replyPath(path);
    // The shortcut belongs to the main window, which the last dialog may have left inactive.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);

    std::vector<int> kinds;
    for (std::size_t i = asked; i < answerer.requests().size(); ++i)
        kinds.push_back(answerer.requests()[i].kind);
    std::vector<int> expected{DIALOG_CUSTOM};
    if (animated) expected.push_back(DIALOG_OK_CANCEL);
    expected.push_back(DIALOG_SAVE_FILE);
    EXPECT_EQ(kinds, expected) << path;
    if (animated) EXPECT_EQ(window.exportLoopCount, kExportLoops);
    if (!QFile::exists(q(path))) {
        ADD_FAILURE() << "no file at " << path;
        return std::string();
    }
    return path;
}

// What checkExports compares with: per document frame its render at the pixel size, and the
// same laid over the background and converted as the video export does.
struct References {
    int pixelWidth = 0;
    int pixelHeight = 0;
    int outWidth = 0;
    int outHeight = 0;
    std::vector<Frame> renders;
    std::vector<Frame> videoFrames;
};

// Normal blending of a straight-alpha colour over an opaque one.
Rgba8 overBackground(const Rgba8& color, const QMRGBColor& background) {
    const double a = color[3] / 255.0;
    const double under[3] = {background.r, background.g, background.b};
    Rgba8 out{0, 0, 0, 255};
    for (int c = 0; c < 3; ++c)
        out[c] =
            std::uint8_t(std::clamp(std::lround(color[c] * a + under[c] * (1.0 - a)), 0L, 255L));
    return out;
}

// Mode 1 converts video frames from the sRGB working space to the monitor.
Rgba8 convertedForVideo(const Rgba8& color) {
    IntImage image = testimage::solid(1, 1, color);
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    ColorManager::convertToMonitor(image, manager);
    return testimage::pixel8(image, 0, 0);
}

Frame videoFrameOf(const Frame& render, const QMRGBColor& background) {
    IntImage image(render.width, render.height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < render.height; ++y)
        for (int x = 0; x < render.width; ++x) {
            const Rgba8 backed = overBackground(render.at(x, y), background);
            image.setPixel(x, y, backed.data());
        }
    ColorManager manager;
    manager.setScheme(COLOR_SCHEME_SRGB);
    ColorManager::convertToMonitor(image, manager);
    return fromImage(image);
}

References referencesOf(qtMainAppWindow& window) {
    References refs;
    Document& document = *window.documents->currentDocument();
    refs.pixelWidth = document.pixelWidth;
    refs.pixelHeight = document.pixelHeight;
    refs.outWidth = refs.pixelWidth * kExportRatio;
    refs.outHeight = refs.pixelHeight * kExportRatio;
    const float fps = document.animation.framesPerSecond;
    for (int f = 0; f < document.animation.frameCount; ++f) {
        IntImage render(refs.pixelWidth, refs.pixelHeight, IntImage::INT_IMG_RGBA,
                        IntImage::INT_IMG_8);
        document.renderImage(render, true, RenderTime{f, float(f) / fps}, nullptr);
        refs.renders.push_back(fromImage(render));
        refs.videoFrames.push_back(
            videoFrameOf(refs.renders.back(), window.documents->backgroundColor));
    }
    return refs;
}

// The reference pixel behind an output pixel: nearest-pixel scaling by a whole ratio.
Rgba8 sourceOf(const Frame& reference, int x, int y) {
    return reference.at(x / kExportRatio, y / kExportRatio);
}

// Whether the decoded frame has the size the export scales the reference to.
::testing::AssertionResult scaledFrom(const Frame& decoded, const Frame& reference) {
    if (decoded.width == reference.width * kExportRatio &&
        decoded.height == reference.height * kExportRatio)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << decoded.width << " × " << decoded.height << " decoded, not " << kExportRatio
           << " times " << reference.width << " × " << reference.height;
}

void expectExact(const Frame& decoded, const Frame& reference, const std::string& what) {
    ASSERT_TRUE(scaledFrom(decoded, reference)) << what;
    int wrong = 0;
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x) {
            const Rgba8 expected = sourceOf(reference, x, y);
            if (decoded.at(x, y) == expected || ++wrong > 3) continue;
            ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << str(decoded.at(x, y))
                          << ", expected " << str(expected);
        }
    EXPECT_EQ(wrong, 0) << what << ": pixels differ";
}

std::set<std::array<std::uint8_t, 3>> opaqueColors(const Frame& frame) {
    std::set<std::array<std::uint8_t, 3>> colors;
    for (const Rgba8& p : frame.pixels)
        if (p[3] != 0) colors.insert({p[0], p[1], p[2]});
    return colors;
}

// The GIF writer keeps the colours of a frame exactly when black and the frame's colours, those of
// its transparent pixels too, come to at most 255; a frame with more is median-cut, and then each
// pixel must show the colour nearest to it among those the decoded frame shows (a palette entry
// the writer did not pick for it).
bool gifFrameExact(const Frame& render) {
    std::set<std::array<std::uint8_t, 3>> colors{{0, 0, 0}};
    for (const Rgba8& p : render.pixels) colors.insert({p[0], p[1], p[2]});
    return int(colors.size()) <= kGifExactColors;
}

void expectGifFrame(const Frame& decoded, const Frame& render, const std::string& what) {
    ASSERT_TRUE(scaledFrom(decoded, render)) << what;
    const bool exact = gifFrameExact(render);
    std::vector<Rgba8> shown;
    for (const auto& c : opaqueColors(decoded)) shown.push_back({c[0], c[1], c[2], 255});
    EXPECT_LE(int(shown.size()), kGifExactColors) << what;
    // Scaling repeats each source colour over a block: the nearest distance is kept per colour.
    std::map<Rgba8, int> nearest;
    auto nearestShown = [&](const Rgba8& source) {
        const auto known = nearest.find(source);
        if (known != nearest.end()) return known->second;
        int best = std::numeric_limits<int>::max();
        for (const Rgba8& c : shown) best = std::min(best, summedDistance(c, source));
        nearest.emplace(source, best);
        return best;
    };
    int wrong = 0;
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x) {
            const Rgba8 source = sourceOf(render, x, y);
            const Rgba8 got = decoded.at(x, y);
            bool ok = false;
            if (source[3] == 0) {
                ok = got[3] == 0;
            } else if (got[3] == 255) {
                if (exact) {
                    ok = channelDistance(got, source, 3) == 0;
                } else {
                    ok = summedDistance(got, source) <= nearestShown(source);
                }
            }
            if (ok || ++wrong > 3) continue;
            ADD_FAILURE() << what << (exact ? " (exact)" : " (median cut)") << " at (" << x << ", "
                          << y << "): " << str(got) << " for " << str(source);
        }
    EXPECT_EQ(wrong, 0) << what << ": pixels differ";
}

// The centre of every output block against the converted reference pixel it was scaled from.
void expectVideoFrame(const Frame& decoded, const Frame& reference, const std::string& what) {
    ASSERT_TRUE(scaledFrom(decoded, reference)) << what;
    int wrong = 0;
    for (int py = 0; py < reference.height; ++py)
        for (int px = 0; px < reference.width; ++px) {
            const int x = px * kExportRatio + kExportRatio / 2;
            const int y = py * kExportRatio + kExportRatio / 2;
            const Rgba8 got = decoded.at(x, y);
            if (channelDistance(got, reference.at(px, py), 3) <= kVideoTolerance || ++wrong > 3)
                continue;
            ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << str(got) << ", expected "
                          << str(reference.at(px, py)) << " ±" << kVideoTolerance;
        }
    EXPECT_EQ(wrong, 0) << what << ": block centres differ";
}

// Frame f's place in kPingPongCells, the first one.
int cellOfFrame(int frame) {
    const auto at = std::find(kPingPongCells.begin(), kPingPongCells.end(), frame);
    return at == kPingPongCells.end() ? -1 : int(at - kPingPongCells.begin());
}

int cellCount() {
    return int(kPingPongCells.size());
}

} // namespace

ExportedFiles exportThroughWindow(qtMainAppWindow& window, ScriptedDialogAnswerer& answerer,
                                  const std::string& folder) {
    ExportedFiles files;
    const Document* document = window.documents ? window.documents->currentDocument() : nullptr;
    if (!document) {
        ADD_FAILURE() << "no document to export";
        return files;
    }
    files.currentFrame = document->animation.currentFrame;
    const std::string before = dumpDocument(*document);
    files.png = exportOne(window, answerer, EXPORT_PNG, folder + "/export-frame.png");
    files.sheet = exportOne(window, answerer, EXPORT_PNG_SHEET, folder + "/export-sheet.png");
    files.gif = exportOne(window, answerer, EXPORT_GIF, folder + "/export-animation.gif");
    files.mp4 = exportOne(window, answerer, EXPORT_MP4, folder + "/export-video.mp4");
    EXPECT_EQ(window.documents->currentDocument(), document);
    EXPECT_EQ(dumpDocument(*document), before) << "an export changed the document";
    return files;
}

void checkExports(qtMainAppWindow& window, const ExportedFiles& files) {
    Document* document = window.documents ? window.documents->currentDocument() : nullptr;
    ASSERT_NE(document, nullptr);
    // Mode 1 leaves stills and GIFs unconverted and converts video frames to the monitor.
    ASSERT_EQ(window.colorScheme, 1);
    ASSERT_EQ(document->animation.frameCount, 4);
    ASSERT_EQ(document->animation.animationStyle, ANIMATION_PING_PONG);
    const References refs = referencesOf(window);
    // Otherwise the order of the cells and frames would go unseen.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(refs.renders[a].pixels, refs.renders[b].pixels)
                << "frames " << a << " and " << b << " render alike";
    const std::string size = std::to_string(refs.outWidth) + " " + std::to_string(refs.outHeight);
    const DecodedExports& decoded = decodedOf(files, refs.outWidth, refs.outHeight);

    if (!files.png.empty()) {
        EXPECT_EQ(identifySizes(files.png), std::vector<std::string>{size});
        expectExact(decoded.still, refs.renders.at(std::size_t(files.currentFrame)), "PNG");
    }

    if (!files.sheet.empty()) {
        const int sheetWidth = refs.outWidth * cellCount();
        EXPECT_EQ(identifySizes(files.sheet),
                  std::vector<std::string>{std::to_string(sheetWidth) + " " +
                                           std::to_string(refs.outHeight)});
        const Frame& sheet = decoded.sheet;
        if (!sheet.pixels.empty())
            for (int k = 0; k < cellCount(); ++k)
                expectExact(cellOf(sheet, k, refs.outWidth),
                            refs.renders[std::size_t(kPingPongCells[std::size_t(k)])],
                            "sheet cell " + std::to_string(k));
    }

    if (!files.gif.empty()) {
        // Both decoders see one frame per cell.
        EXPECT_EQ(identifySizes(files.gif),
                  std::vector<std::string>(std::size_t(cellCount()), size));
        const std::vector<Frame>& frames = decoded.gif;
        EXPECT_EQ(int(frames.size()), cellCount());
        for (std::size_t k = 0; k < frames.size() && int(k) < cellCount(); ++k)
            expectGifFrame(frames[k], refs.renders[std::size_t(kPingPongCells[k])],
                           "GIF frame " + std::to_string(k));
    }

    if (!files.mp4.empty()) {
        const toolrun::ToolRun probe = toolrun::runTool(
            "ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of",
                        "default=noprint_wrappers=1", q(files.mp4)});
        const int total = cellCount() * kExportLoops;
        EXPECT_EQ(probe.output.toStdString(),
                  "codec_name=h264\nwidth=" + std::to_string(refs.outWidth) +
                      "\nheight=" + std::to_string(refs.outHeight) +
                      "\nnb_read_frames=" + std::to_string(total) + "\n");
        const std::vector<Frame>& frames = decoded.video;
        EXPECT_EQ(int(frames.size()), total);
        for (std::size_t k = 0; k < frames.size() && int(k) < total; ++k)
            expectVideoFrame(
                frames[k], refs.videoFrames[std::size_t(kPingPongCells[k % kPingPongCells.size()])],
                "MP4 frame " + std::to_string(k));
    }
}

void checkKeyedPixel(qtMainAppWindow& window, const ExportedFiles& files, const KeyedPixel& pixel) {
    Document* document = window.documents ? window.documents->currentDocument() : nullptr;
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(pixel.x >= 0 && pixel.x < document->canvasWidth && pixel.y >= 0 &&
                pixel.y < document->canvasHeight);
    const int px = pixel.x * document->pixelWidth / document->canvasWidth;
    const int py = pixel.y * document->pixelHeight / document->canvasHeight;
    const int outWidth = document->pixelWidth * kExportRatio;
    const int outHeight = document->pixelHeight * kExportRatio;
    const int x = px * kExportRatio + kExportRatio / 2;
    const int y = py * kExportRatio + kExportRatio / 2;
    const QMRGBColor& background = window.documents->backgroundColor;
    const References refs = referencesOf(window);

    // At frame 0 the pixel is atFrame0 under the file's rules; at frame 2 it is atFrame2, or
    // clearly not atFrame0.
    auto check = [&](const Rgba8& got, int frame, const std::string& what,
                     auto&& expectedUnderRules, int tolerance) {
        const std::string where = what + " (document frame " + std::to_string(frame) + ") at (" +
                                  std::to_string(x) + ", " + std::to_string(y) + ")";
        const Rgba8 without = expectedUnderRules(pixel.atFrame0);
        if (frame == 0) {
            EXPECT_LE(channelDistance(got, without, 4), tolerance)
                << where << ": " << str(got) << ", expected " << str(without);
        } else if (pixel.atFrame2) {
            const Rgba8 with = expectedUnderRules(*pixel.atFrame2);
            EXPECT_LE(channelDistance(got, with, 4), tolerance)
                << where << ": " << str(got) << ", expected " << str(with);
        } else {
            EXPECT_GT(channelDistance(got, without, 4), kClearDifference)
                << where << ": " << str(got) << " shows no change from " << str(without);
        }
    };
    const auto asIs = [](const Rgba8& c) { return c; };
    const auto asGif = [](const Rgba8& c) {
        return c[3] == 0 ? Rgba8{0, 0, 0, 0} : Rgba8{c[0], c[1], c[2], 255};
    };
    // Transparent GIF pixels decode with any colour: only their alpha counts.
    const auto gifPixel = [](Rgba8 c) { return c[3] == 0 ? Rgba8{0, 0, 0, 0} : c; };
    const auto asVideo = [&](const Rgba8& c) {
        return convertedForVideo(overBackground(c, background));
    };

    const DecodedExports& decoded = decodedOf(files, outWidth, outHeight);
    const Frame& still = decoded.still;
    const Frame& sheet = decoded.sheet;
    const std::vector<Frame>& gif = decoded.gif;
    const std::vector<Frame>& video = decoded.video;
    for (int frame : {0, 2}) {
        const int cell = cellOfFrame(frame);
        if (!still.pixels.empty() && files.currentFrame == frame)
            check(still.at(x, y), frame, "PNG", asIs, 0);
        if (!sheet.pixels.empty())
            check(sheet.at(cell * outWidth + x, y), frame, "sheet cell " + std::to_string(cell),
                  asIs, 0);
        // A median-cut frame may show a neighbouring colour.
        const int gifTolerance = gifFrameExact(refs.renders[std::size_t(frame)]) ? 0 : 32;
        if (cell < int(gif.size()))
            check(gifPixel(gif[std::size_t(cell)].at(x, y)), frame,
                  "GIF frame " + std::to_string(cell), asGif, gifTolerance);
        for (int loop = 0; loop < kExportLoops; ++loop) {
            const int k = loop * cellCount() + cell;
            if (k < int(video.size()))
                check(video[std::size_t(k)].at(x, y), frame, "MP4 frame " + std::to_string(k),
                      asVideo, kVideoTolerance);
        }
    }
}

ExportedFiles runExportStep(qtMainAppWindow& window, ScriptedDialogAnswerer& answerer,
                            const std::string& folder, const KeyedPixel& pixel) {
    const ExportedFiles files = exportThroughWindow(window, answerer, folder);
    checkExports(window, files);
    checkKeyedPixel(window, files, pixel);
    return files;
}

} // namespace scenario

// Exports read back by independent decoders run as separate programs: ImageMagick for sizes,
// channels and embedded profiles, ffprobe and ffmpeg for streams, frame counts and decoded
// pixels. Fixtures are one flat colour per frame, so expected pixels are checkable by hand.
#include "interface/app/export.h"

#include "core/document.h"
#include "datahome.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "interface/app/qtsizedialog.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/monitorprofile.h"
#include "tests/support/dialoganswerer.h"
#include "tests/support/documentbuilder.h"
#include "tests/support/documentdump.h"
#include "tests/support/imagebuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/toolrun.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using testimage::Rgba8;

namespace {

// Colours of the frames of the fixtures: frame f is kFrameColors[f % 6].
const Rgba8 kFrameColors[] = {{200, 30, 30, 255},  {30, 200, 30, 255},  {30, 30, 200, 255},
                              {220, 220, 40, 255}, {40, 220, 220, 255}, {220, 40, 220, 255}};

using toolrun::runTool;
using toolrun::ToolRun;

// The tool runner and Qt's file classes take QString, while the tests build their paths as
// std::string. The bytes are read as UTF-8.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// identify's "width height channels" of every image in the file.
std::vector<std::string> identifyImages(const std::string& path) {
    // The format string ends each image's record with a newline, so a file of one image gives one
    // entry and a flattened sheet is told apart from a multi-image file by the length of the list.
    const ToolRun run = runTool("identify", {"-format", "%w %h %[channels]\n", q(path)});
    std::vector<std::string> lines;
    // Splitting after the last newline leaves an empty tail, which would otherwise count as one
    // more image.
    for (const QByteArray& line : run.output.split('\n'))
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
}

// Every frame of the file decoded to raw RGBA by ffmpeg, concatenated.
QByteArray decodeRgba(const std::string& path) {
    // With passthrough timing ffmpeg writes each decoded frame once. Without it frames could be
    // repeated or dropped to reach a steady rate, and the tests count frames by dividing the byte
    // count.
    const ToolRun run = runTool("ffmpeg", {"-v", "error", "-i", q(path), "-vsync", "passthrough",
                                           "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    // ASSERT needs a function returning void, so a failed decode is only recorded here and the
    // caller still receives whatever bytes arrived.
    EXPECT_EQ(run.exitCode, 0) << path;
    return run.output;
}

// The stream is treated as one tall picture with the frames stacked under each other. For width
// 16, height 12, frame 1 and pixel (2, 6) the row is 12 + 6 = 18, so the offset is (18 * 16 + 2) *
// 4 = 1160. Mind the order of the arguments: frame stands between width and height.
Rgba8 rgbaAt(const QByteArray& bytes, int width, int frame, int height, int x, int y) {
    const int i = ((frame * height + y) * width + x) * 4;
    // Output that is too short reads as transparent black instead of running past the buffer, so a
    // comparison with a frame colour fails with a readable value.
    if (i + 3 >= bytes.size()) return {0, 0, 0, 0};
    // QByteArray holds char, which may be signed; without the casts a channel of 200 could turn
    // into -56.
    return {std::uint8_t(bytes[i]), std::uint8_t(bytes[i + 1]), std::uint8_t(bytes[i + 2]),
            std::uint8_t(bytes[i + 3])};
}

// The tolerance is inclusive and holds for each channel separately, alpha included: with 4, a
// channel of 70 matches 74 but not 75. It is meant for the lossy formats; lossless ones pass 0 or
// compare text.
bool near(const Rgba8& a, const Rgba8& b, int tolerance) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
    return true;
}

// Comparing these strings is an exact comparison of all four channels, and a failing test then
// prints both colours as numbers.
std::string str(const Rgba8& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]);
}

// A document of width × height pixels (pixel size = canvas size) whose one layer shows
// kFrameColors[f] over its whole area in frame f, inside the given rectangle only.
std::unique_ptr<Document> flatAnimation(int width, int height, int frames, int x = 0, int y = 0,
                                        int w = -1, int h = -1) {
    // Negative w or h stand for the full width or height, so the short call colours the whole
    // canvas. The rectangle is given in canvas pixels, which works because the pixel size is set
    // equal to the canvas size.
    auto document = testdoc::makeDocument(width, height, frames);
    document->pixelWidth = width;
    document->pixelHeight = height;
    if (w < 0) w = width;
    if (h < 0) h = height;
    std::vector<IntImage> images;
    for (int f = 0; f < frames; ++f) {
        // Each frame starts fully transparent, so everything outside the rectangle keeps alpha 0.
        // The alpha and background tests rely on that.
        IntImage image = testimage::solid(width, height, {0, 0, 0, 0});
        // fillRect takes components from 0 to 1, hence the division by 255. The colours repeat
        // after six frames, so frame 7 looks like frame 1.
        image.fillRect(x, y, w, h,
                       QMDoubleColor(kFrameColors[f % 6][0] / 255.0, kFrameColors[f % 6][1] / 255.0,
                                     kFrameColors[f % 6][2] / 255.0, 1.0),
                       0);
        images.push_back(image);
    }
    testdoc::addPerFrameLayer(*document, images, "frames");
    return document;
}

// Width and height are those of one frame, not of a whole sheet: four frames with 16 × 16 here
// give a 64 × 16 sheet. Ratio, loop count and the selected-only flag stay at the defaults of
// ExportJob, and tests that need others set them afterwards.
ExportJob jobFor(int format, int width, int height, const std::string& path) {
    ExportJob job;
    job.formatIndex = format;
    job.width = width;
    job.height = height;
    job.path = QMString(path.c_str());
    return job;
}

// Colour scheme 0 embeds no profile and leaves image pixels unconverted, so exported colours can
// be compared directly with the fixtures. The background runs from 0 to 255 per channel and
// differs from every frame colour, so it is recognisable where transparency was filled.
ExportSettings plainSettings() {
    ExportSettings settings;
    settings.colorScheme = 0;
    settings.background = QMRGBColor(70.0f, 110.0f, 150.0f, 255.0f);
    return settings;
}

// The monitor profile of the tests: BT.709, unlike both export profiles, so that converting
// from it changes pixels.
std::vector<std::uint8_t> bt709Monitor() {
    return colorSchemeProfile(COLOR_SCHEME_BT709);
}

// Installs the fixed profile for the lifetime of the object and puts the former provider back in
// the destructor. That also happens when an ASSERT leaves the test early, so later tests don't
// inherit the profile. It has to be constructed before the first export or call of convertedColor
// that depends on it.
class MonitorProfileFixed {
public:
    MonitorProfileFixed() : previous_(setMonitorProfileProvider(&bt709Monitor)) {}
    ~MonitorProfileFixed() { setMonitorProfileProvider(previous_); }

private:
    MonitorProfileProvider previous_;
};

// The rendered pixel (0, 0) of frame f with the given conversions applied.
Rgba8 convertedColor(const Rgba8& color, const std::vector<std::pair<int, bool>>& steps) {
    // The steps run in order on a single pixel; true in a pair converts towards the monitor, false
    // towards the working space, and an empty list gives the colour back. Expected values come
    // from the same ColorManager as the program's, so the tests using them check which conversions
    // an export applies and in what order, not the colour arithmetic itself.
    IntImage image = testimage::solid(1, 1, color);
    for (const auto& [scheme, toMonitor] : steps) {
        // Each step has its own manager with the scheme set before converting, so no scheme
        // carries over from one step to the next.
        ColorManager manager;
        manager.setScheme(scheme);
        if (toMonitor)
            ColorManager::convertToMonitor(image, manager);
        else
            ColorManager::convertToWorking(image, manager);
    }
    return testimage::pixel8(image, 0, 0);
}

// Reply to exactly one message box, recording it.
struct OneMessage {
    // The object must exist before the export runs, because the reply is queued in its constructor
    // and the box is recorded while the export is under way.
    ScriptedDialogAnswerer answerer;
    OneMessage() { answerer.replyIndex(0); }
    void expectOne(const std::string& mentions) {
        // The count is asserted first because the lines below index the first request. A failed
        // ASSERT leaves only this helper; the calling test continues.
        ASSERT_EQ(answerer.requests().size(), 1u);
        EXPECT_EQ(answerer.requests()[0].kind, DIALOG_MESSAGE_BOX);
        EXPECT_TRUE(answerer.requests()[0].text.contains(q(mentions)))
            << answerer.requests()[0].text.toStdString();
    }
};

// QDir sorts by name unless told otherwise, so the result can be compared with a list written in
// alphabetical order. AllEntries includes folders, which the failure test needs for its occupied
// targets.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const QString& name : QDir(q(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        names.push_back(name.toStdString());
    return names;
}

} // namespace

// Pins the order of the format table. The index of a format is what the preferences store, so
// moving an entry would change the meaning of saved settings.
TEST(ExportFunctions, FormatTableIndicesTimescalesAndFrameLists) {
    const QMArray<ExportFormat> formats = exportFormatNames();
    // Asserted before the loop so that a shorter table cannot be indexed past its end.
    ASSERT_EQ(formats.count, EXPORT_FORMAT_COUNT);
    const char* extensions[] = {"png", "png", "tiff", "tiff", "jpg",
                                "jpg", "gif", "mov",  "mp4",  "m4v"};
    for (int i = 0; i < formats.count; ++i) {
        EXPECT_STREQ(formats[i].extension.c_str(), extensions[i]) << i;
        // Each still image format has its single version at an even index and its sheet right
        // after it: 0 and 1 PNG, 2 and 3 TIFF, 4 and 5 JPEG. Alpha is reported for the first four
        // only, and the videos begin at 7.
        EXPECT_EQ(formats[i].spriteSheet, i == 1 || i == 3 || i == 5) << i;
        EXPECT_EQ(formats[i].animated, i >= 6) << i;
        EXPECT_EQ(formats[i].supportsAlpha, i < 4) << i;
        EXPECT_EQ(formats[i].videoFormat, i >= 7 ? 1 : 0) << i;
    }
    // Pairs of stored value and resulting index. Anything outside the table falls back to 0, so
    // 10, the first value past the end, gives PNG just as -1 does.
    const int stored[][2] = {{-1, 0}, {0, 0}, {9, 9}, {10, 0}, {42, 0}};
    for (const auto& c : stored) EXPECT_EQ(exportFormatIndex(c[0]), c[1]) << c[0];

    // The timescale is the frame rate times 10000: 3 gives 30000 and 0.01 gives 100. A rate of 1e9
    // would give 1e13, which does not fit an int, so the result stops at 2147483647.
    const struct {
        float fps;
        int timescale;
    } scales[] = {{3.0f, 30000}, {4.0f, 40000}, {0.01f, 100}, {1e9f, 2147483647}};
    for (const auto& c : scales) EXPECT_EQ(exportVideoTimescale(c.fps), c.timescale) << c.fps;

    auto document = testdoc::makeDocument(4, 4, 4);
    document->setCurrentFrame(2);
    // The document is captured by reference, so each call sees the animation style and start frame
    // set just before it.
    auto frames = [&](int format) {
        std::vector<int> list;
        for (int f : exportFrameList(*document, formats[format])) list.push_back(f);
        return list;
    };
    // A single image takes the current frame alone, while animations and sheets walk through the
    // range in playing order.
    EXPECT_EQ(frames(EXPORT_PNG), (std::vector<int>{2}));
    EXPECT_EQ(frames(EXPORT_GIF), (std::vector<int>{0, 1, 2, 3}));
    document->animation.animationStyle = ANIMATION_PING_PONG;
    // The turning points are not doubled: after 3 comes 2, and the list stops at 1 because the
    // next round begins with 0 again.
    EXPECT_EQ(frames(EXPORT_PNG_SHEET), (std::vector<int>{0, 1, 2, 3, 2, 1}));
    document->animation.animationStyle = ANIMATION_BACKWARD;
    document->animation.customStartFrame = 1;
    // Backward starts at the last frame and ends at the custom start, so frame 0 is left out. The
    // custom start stays set for the check of the unknown style below.
    EXPECT_EQ(frames(EXPORT_MP4), (std::vector<int>{3, 2, 1}));
    // An unknown style read from a file: forward over the same range.
    document->animation.animationStyle = 17;
    EXPECT_EQ(frames(EXPORT_MP4), (std::vector<int>{1, 2, 3}));
}

TEST(ExportImages, SinglesAndSheetsHoldTheirFramesAtTheirSizes) {
    TempFolder folder;
    // Ten frames, the fourth current: a single PNG holds only that one.
    auto ten = flatAnimation(4, 4, 10);
    ten->setCurrentFrame(3);
    const std::string single = folder.file("single.png");
    ASSERT_EQ(runExportJob(*ten, jobFor(EXPORT_PNG, 4, 4, single), plainSettings(), nullptr),
              EXPORT_WRITTEN);
    EXPECT_EQ(identifyImages(single), (std::vector<std::string>{"4 4 srgba"}));
    // Index 3 is the fourth colour, so exporting the first frame instead of the current one would
    // fail here.
    EXPECT_EQ(str(rgbaAt(decodeRgba(single), 4, 0, 4, 2, 2)), str(kFrameColors[3]));

    auto four = flatAnimation(16, 16, 4);
    // The second row enlarges 16 × 16 frames to 32 × 32, which gives a sheet of 4 * 32 = 128 by
    // 32.
    const struct {
        float ratio;
        int side;
        const char* size;
    } sheets[] = {{1.0f, 16, "64 16 srgba"}, {2.0f, 32, "128 32 srgba"}};
    for (const auto& c : sheets) {
        const std::string path = folder.file("sheet" + std::to_string(c.side) + ".png");
        ExportJob job = jobFor(EXPORT_PNG_SHEET, c.side, c.side, path);
        job.ratio = c.ratio;
        ASSERT_EQ(runExportJob(*four, job, plainSettings(), nullptr), EXPORT_WRITTEN);
        EXPECT_EQ(identifyImages(path), (std::vector<std::string>{c.size}));
        const QByteArray pixels = decodeRgba(path);
        // Samples the last column of each cell in the top row, for instance x = 31 for cell 1 at
        // side 16. Cells shifted left by a single pixel would already show the neighbour's colour
        // there.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(str(rgbaAt(pixels, 4 * c.side, 0, c.side, k * c.side + c.side - 1, 0)),
                      str(kFrameColors[k]))
                << k;
    }

    // Ping-pong 0..3: cells 0, 1, 2, 3, 2, 1.
    four->animation.animationStyle = ANIMATION_PING_PONG;
    const std::string pingPong = folder.file("pingpong.tiff");
    // Here the frames are reduced from 16 × 16 to 2 × 2, and six cells of width 2 make the sheet
    // 12 wide.
    ASSERT_EQ(
        runExportJob(*four, jobFor(EXPORT_TIFF_SHEET, 2, 2, pingPong), plainSettings(), nullptr),
        EXPORT_WRITTEN);
    EXPECT_EQ(identifyImages(pingPong), (std::vector<std::string>{"12 2 srgba"}));
    const QByteArray cells = decodeRgba(pingPong);
    const int order[] = {0, 1, 2, 3, 2, 1};
    // Cell 4 is read at x = 9 and must show frame 2, on the way back.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(str(rgbaAt(cells, 12, 0, 2, k * 2 + 1, 1)), str(kFrameColors[order[k]])) << k;
}

TEST(ExportImages, JpegShowsTheBackgroundWherePngAndTiffKeepAlpha) {
    TempFolder folder;
    // The left half of every frame is coloured, the right half transparent.
    auto document = flatAnimation(8, 8, 2, 0, 0, 4, 8);
    const Rgba8 background{70, 110, 150, 255};
    // The same document goes through one single and one sheet format on each side of the rule. PNG
    // and TIFF must match exactly, while JPEG compression is allowed a difference of 4 per
    // channel.
    const struct {
        int format;
        const char* name;
        Rgba8 right;
        int tolerance;
    } cases[] = {{EXPORT_PNG, "a.png", {0, 0, 0, 0}, 0},
                 {EXPORT_TIFF_SHEET, "a.tiff", {0, 0, 0, 0}, 0},
                 {EXPORT_JPEG, "a.jpg", background, 4},
                 {EXPORT_JPEG_SHEET, "b.jpg", background, 4}};
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        ASSERT_EQ(runExportJob(*document, jobFor(c.format, 8, 8, path), plainSettings(), nullptr),
                  EXPORT_WRITTEN)
            << c.name;
        // A sheet of the two frames is 2 * 8 = 16 wide. rgbaAt needs the true row length, or it
        // would read from the wrong row.
        const int width = c.format == EXPORT_PNG || c.format == EXPORT_JPEG ? 8 : 16;
        const QByteArray pixels = decodeRgba(path);
        // Column 6 lies in the transparent half and column 1 in the coloured half, both away from
        // the border at 4 where JPEG blends the two sides.
        EXPECT_TRUE(near(rgbaAt(pixels, width, 0, 8, 6, 4), c.right, c.tolerance))
            << c.name << " " << str(rgbaAt(pixels, width, 0, 8, 6, 4));
        EXPECT_TRUE(near(rgbaAt(pixels, width, 0, 8, 1, 4), kFrameColors[0], c.tolerance))
            << c.name;
    }
}

TEST(ExportImages, ExportSelectedCropsToTheLayersBoxOverAllFrames) {
    TempFolder folder;
    auto document = testdoc::makeDocument(32, 32, 2);
    document->pixelWidth = 32;
    document->pixelHeight = 32;
    // Frame 0 covers (3, 4)..(9, 9), frame 1 (6, 2)..(12, 7): together 10 × 8 from (3, 2).
    std::vector<IntImage> images{testimage::solid(32, 32, {0, 0, 0, 0}),
                                 testimage::solid(32, 32, {0, 0, 0, 0})};
    // fillRect takes a position and a size, so x = 3 with width 7 covers columns 3 to 9.
    images[0].fillRect(3, 4, 7, 6, QMDoubleColor(1, 0, 0, 1), 0);
    images[1].fillRect(6, 2, 7, 6, QMDoubleColor(0, 0, 1, 1), 0);
    DocumentLayer* layer = testdoc::addPerFrameLayer(*document, images, "moving");
    // This opaque layer fills the canvas. If it took part in the export, the box would grow to 32
    // × 32 and its grey would show where transparency is expected.
    testdoc::addBitmapLayer(*document, testimage::solid(32, 32, {9, 9, 9, 255}), "other");
    document->setCurrentLayer(layer);
    // The dump taken here is compared after the export to show that exporting leaves the document
    // as it was.
    const std::string before = dumpDocument(*document);

    const std::string path = folder.file("selected.png");
    // The size of 64 × 64 is that of the whole document at ratio 2. The selected export takes its
    // cells from the layer's box instead: 10 × 8 doubled is 20 × 16, and two frames give 40 × 16.
    ExportJob job = jobFor(EXPORT_PNG_SHEET, 64, 64, path);
    job.selectedOnly = true;
    job.ratio = 2.0f;
    ASSERT_EQ(runExportJob(*document, job, plainSettings(), nullptr), EXPORT_WRITTEN);
    EXPECT_EQ(identifyImages(path), (std::vector<std::string>{"40 16 srgba"}));
    const QByteArray pixels = decodeRgba(path);
    // Cell 0: red from box x 0..6, y 2..7, doubled; cell 1: blue from x 3..9, y 0..5.
    EXPECT_EQ(str(rgbaAt(pixels, 40, 0, 16, 0, 4)), "255,0,0,255");
    // The box begins at canvas row 2 and red at row 4, so red starts at box row 2, which is output
    // row 4. Row 3 directly above must still be empty.
    EXPECT_EQ(str(rgbaAt(pixels, 40, 0, 16, 0, 3)), "0,0,0,0");
    // Box column 6 becomes output columns 12 and 13, so this is the bottom right corner of the red
    // area.
    EXPECT_EQ(str(rgbaAt(pixels, 40, 0, 16, 13, 15)), "255,0,0,255");
    // Cell 1 begins at x = 20 and blue at box column 3, doubled to 6; the next check reads the
    // column just left of it. Both frames are cut by the same box, so the movement between them is
    // preserved.
    EXPECT_EQ(str(rgbaAt(pixels, 40, 0, 16, 20 + 6, 0)), "0,0,255,255");
    EXPECT_EQ(str(rgbaAt(pixels, 40, 0, 16, 20 + 5, 0)), "0,0,0,0");
    EXPECT_EQ(str(rgbaAt(pixels, 40, 0, 16, 39, 11)), "0,0,255,255");
    // Blue ends at box row 5, which covers output rows 10 and 11, so row 12 is transparent.
    EXPECT_EQ(str(rgbaAt(pixels, 40, 0, 16, 39, 12)), "0,0,0,0");
    EXPECT_EQ(dumpDocument(*document), before);
}

TEST(ExportGif, DelaysLoopBlockFramesAndTransparency) {
    TempFolder folder;
    // GIF delays count hundredths of a second and are cut to whole numbers: 100 / 4 = 25, 100 / 3
    // gives 33, and 100 / 120 gives 0. The case with delay 0 is also the one without a loop block.
    const struct {
        float fps;
        int delay;
        bool loops;
    } cases[] = {{4.0f, 25, true}, {3.0f, 33, true}, {120.0f, 0, false}};
    for (const auto& c : cases) {
        auto document = flatAnimation(6, 4, 3, 0, 0, 3, 4);
        document->setFramesPerSecond(c.fps);
        const std::string path = folder.file("anim" + std::to_string(c.delay) + ".gif");
        ExportJob job = jobFor(EXPORT_GIF, 6, 4, path);
        ASSERT_EQ(runExportJob(*document, job, plainSettings(), nullptr), EXPORT_WRITTEN);
        const std::string bytes = readBytesFile(path);
        // This identifier marks the application extension by which GIF players recognise a looping
        // animation.
        EXPECT_EQ(bytes.find("NETSCAPE2.0") != std::string::npos, c.loops) << c.fps;
        int frames = 0;
        // Each frame is preceded by a graphic control extension, found by its introducer, label
        // and block size. A flags byte follows, then the delay with its low byte first, at offsets
        // 4 and 5.
        for (std::size_t at = bytes.find("\x21\xF9\x04"); at != std::string::npos;
             at = bytes.find("\x21\xF9\x04", at + 1)) {
            EXPECT_EQ(std::uint8_t(bytes[at + 4]) | std::uint8_t(bytes[at + 5]) << 8, c.delay);
            ++frames;
        }
        EXPECT_EQ(frames, 3);
        // The loop count does not change a GIF.
        job.loopCount = 3;
        job.path = QMString(folder.file("again.gif").c_str());
        ASSERT_EQ(runExportJob(*document, job, plainSettings(), nullptr), EXPORT_WRITTEN);
        EXPECT_EQ(readBytesFile(folder.file("again.gif")), bytes);

        const QByteArray pixels = decodeRgba(path);
        // Three frames of 6 × 4 pixels with four bytes each, 288 bytes in all. Asserting this
        // first makes sure the frame indices below point at real frames.
        ASSERT_EQ(pixels.size(), 3 * 6 * 4 * 4);
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(str(rgbaAt(pixels, 6, f, 4, 1, 2)), str(kFrameColors[f])) << f;
            // Only alpha is compared, since the colour stored behind a transparent GIF pixel has
            // no meaning.
            EXPECT_EQ(rgbaAt(pixels, 6, f, 4, 4, 2)[3], 0) << f;
        }
    }
}

TEST(ExportGif, ConversionPerSchemeWithTheSwitchOnAndOff) {
    TempFolder folder;
    MonitorProfileFixed monitor;
    auto document = flatAnimation(2, 2, 2);
    const Rgba8 color = kFrameColors[1];
    // Lists the conversions expected for each scheme. Scheme 3 goes through the monitor space from
    // Adobe RGB before reaching sRGB, scheme 1 needs no step, and the last row shows that scheme 0
    // converts nothing once the switch is off.
    const struct {
        int scheme;
        bool convert;
        std::vector<std::pair<int, bool>> steps;
    } cases[] = {
        {0, true, {{COLOR_SCHEME_SRGB, false}}},
        {1, true, {}},
        {2, true, {{COLOR_SCHEME_SRGB, false}}},
        {3, true, {{COLOR_SCHEME_ADOBE_RGB, true}, {COLOR_SCHEME_SRGB, false}}},
        {4, true, {{COLOR_SCHEME_SRGB, false}}},
        {0, false, {}},
    };
    for (const auto& c : cases) {
        ExportSettings settings = plainSettings();
        settings.colorScheme = c.scheme;
        settings.convertGifsToSrgb = c.convert;
        const std::string path = folder.file("s" + std::to_string(c.scheme) + ".gif");
        ASSERT_EQ(runExportJob(*document, jobFor(EXPORT_GIF, 2, 2, path), settings, nullptr),
                  EXPORT_WRITTEN);
        const Rgba8 expected = convertedColor(color, c.steps);
        // Frame 1 is read because the colour under test is the second of the fixtures.
        EXPECT_EQ(str(rgbaAt(decodeRgba(path), 2, 1, 2, 1, 1)), str(expected))
            << c.scheme << " " << c.convert;
        // Makes sure the listed steps really alter this colour. Otherwise an export that skipped
        // them would pass the comparison above.
        if (!c.steps.empty()) EXPECT_NE(str(expected), str(color)) << c.scheme;
    }
}

TEST(ExportVideo, ContainersAndLoopsAsFfprobeReadsThem) {
    TempFolder folder;
    // 17 × 13 with the right part transparent: the writer evens the sides to 16 × 12.
    auto document = flatAnimation(17, 13, 3, 0, 0, 8, 13);
    const Rgba8 background{70, 110, 150, 255};
    for (const char* extension : {"mov", "mp4", "m4v"}) {
        for (int loops : {1, 3}) {
            // Loop count and extension are both in the name, so the six combinations write six
            // separate files.
            const std::string path =
                folder.file(std::string("v") + std::to_string(loops) + "." + extension);
            const int format = std::string(extension) == "mov"   ? EXPORT_MOV
                               : std::string(extension) == "mp4" ? EXPORT_MP4
                                                                 : EXPORT_M4V;
            ExportJob job = jobFor(format, 17, 13, path);
            job.loopCount = loops;
            ASSERT_EQ(runExportJob(*document, job, plainSettings(), nullptr), EXPORT_WRITTEN)
                << path;
            // Counting frames makes ffprobe decode the stream rather than trust the container's
            // header. The fields come back in ffprobe's own order, which is why the expected text
            // has the frame rate before the frame count although it is requested last.
            const ToolRun probe =
                runTool("ffprobe",
                        {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                         "stream=codec_name,width,height,nb_read_frames,avg_frame_rate", "-of",
                         "default=noprint_wrappers=1", q(path)});
            // The looped video contains the frames again and again, so three frames with three
            // loops are read as nine. The rate stays 4 per second, that of the fixture document.
            const std::string expected =
                "codec_name=h264\nwidth=16\nheight=12\navg_frame_rate=4/1\n"
                "nb_read_frames=" +
                std::to_string(3 * loops) + "\n";
            EXPECT_EQ(probe.output.toStdString(), expected) << path;
            const QByteArray pixels = decodeRgba(path);
            ASSERT_EQ(pixels.size(), 3 * loops * 16 * 12 * 4) << path;
            // Reads the very last frame, so the final repetition is checked too. Column 13 is well
            // inside the part that was transparent, which a video has to fill with the background.
            EXPECT_TRUE(near(rgbaAt(pixels, 16, 3 * loops - 1, 12, 13, 6), background, 6))
                << path << " " << str(rgbaAt(pixels, 16, 3 * loops - 1, 12, 13, 6));
            // Frame 1 must have the second colour, which shows that the frames follow in order.
            // The strong colours get a wider tolerance because video encoding shifts them more.
            EXPECT_TRUE(near(rgbaAt(pixels, 16, 1, 12, 2, 6), kFrameColors[1], 12)) << path;
        }
    }
}

TEST(ExportImages, IccProfilesAndConversionPerScheme) {
    TempFolder folder;
    MonitorProfileFixed monitor;
    auto document = flatAnimation(4, 4, 1);
    const Rgba8 color = kFrameColors[0];
    for (int scheme = 0; scheme <= 4; ++scheme) {
        for (const char* extension : {"png", "tiff", "jpg"}) {
            const int format = std::string(extension) == "png"    ? EXPORT_PNG
                               : std::string(extension) == "tiff" ? EXPORT_TIFF
                                                                  : EXPORT_JPEG;
            ExportSettings settings = plainSettings();
            settings.colorScheme = scheme;
            const std::string name = "i" + std::to_string(scheme) + "." + extension;
            const std::string path = folder.file(name);
            ASSERT_EQ(runExportJob(*document, jobFor(format, 4, 4, path), settings, nullptr),
                      EXPORT_WRITTEN);
            // Schemes 3 and 4 belong to Adobe RGB and the others to sRGB. For scheme 0 the value
            // is computed but no profile is expected in the file.
            const int profile =
                scheme == 3 || scheme == 4 ? COLOR_SCHEME_ADOBE_RGB : COLOR_SCHEME_SRGB;
            const std::string icc = folder.file(name + ".icc");
            // Converting to an .icc file makes ImageMagick write out the embedded profile. Without
            // one there is nothing to write, so the exit code is checked only where a profile is
            // expected.
            const ToolRun extract = runTool("convert", {q(path), q(icc)});
            if (scheme == 0 || format == EXPORT_JPEG) {
                EXPECT_TRUE(readBytesFile(icc).empty()) << name;
            } else {
                EXPECT_EQ(extract.exitCode, 0) << name;
                // The profile must be embedded byte for byte, not merely be one of the same colour
                // space.
                const std::vector<std::uint8_t> bytes = colorSchemeProfile(profile);
                EXPECT_EQ(readBytesFile(icc), std::string(bytes.begin(), bytes.end())) << name;
            }
            if (format == EXPORT_JPEG) {
                // A JPEG names its colour space in EXIF in place of the profile: 1 sRGB, 2 Adobe.
                const ToolRun exif =
                    runTool("identify", {"-format", "%[EXIF:ColorSpace]", q(path)});
                const char* tag = scheme == 0 ? "" : profile == COLOR_SCHEME_SRGB ? "1" : "2";
                EXPECT_EQ(exif.output.toStdString(), tag) << name;
            }
            // Schemes 2 and 4 convert the pixels from the monitor to the profile's space; 1 and 3
            // attach the profile and leave the pixel values alone. A scheme 3 file is therefore
            // marked as Adobe RGB yet holds the original colour.
            const Rgba8 expected =
                scheme == 2 || scheme == 4 ? convertedColor(color, {{profile, false}}) : color;
            const Rgba8 decoded = rgbaAt(decodeRgba(path), 4, 0, 4, 2, 2);
            EXPECT_TRUE(near(decoded, expected, format == EXPORT_JPEG ? 3 : 0))
                << name << " " << str(decoded) << " expected " << str(expected);
        }
    }
}

TEST(ExportFailures, OneMessageNoFileAndTheOlderFileKept) {
    TempFolder folder;
    auto document = flatAnimation(4, 4, 4);
    const std::string older = "an older file";

    {
        // The target's folder does not exist.
        OneMessage message;
        const std::string path = folder.file("missing/a.png");
        EXPECT_EQ(runExportJob(*document, jobFor(EXPORT_PNG, 4, 4, path), plainSettings(), nullptr),
                  EXPORT_FAILED);
        message.expectOne("a.png");
        EXPECT_FALSE(QFile::exists(q(path)));
    }
    {
        // A folder stands where the file would go: the finished file cannot replace it.
        for (const char* name : {"taken.gif", "taken.mp4", "taken.png"}) {
            const std::string path = folder.file(name);
            ASSERT_TRUE(QDir().mkpath(q(path)));
            // The file inside shows afterwards that the failed export neither removed nor emptied
            // the folder.
            ASSERT_TRUE(writeBytesFile(path + "/inside", older));
            const int format = std::string(name).find("gif") != std::string::npos   ? EXPORT_GIF
                               : std::string(name).find("mp4") != std::string::npos ? EXPORT_MP4
                                                                                    : EXPORT_PNG;
            OneMessage message;
            EXPECT_EQ(
                runExportJob(*document, jobFor(format, 16, 16, path), plainSettings(), nullptr),
                EXPORT_FAILED)
                << name;
            message.expectOne(name);
            EXPECT_EQ(readBytesFile(path + "/inside"), older) << name;
        }
    }
    // Each row gives a target, a size that cannot be exported, and the status and message text it
    // must lead to. GIF stores its sides in 16 bits, so 65536 is the first width that does not
    // fit.
    const struct {
        const char* name;
        int format;
        int width;
        int height;
        ExportStatus status;
        const char* mentions;
    } cases[] = {
        // A 1 × 1 video has no even side left to encode.
        {"small.mp4", EXPORT_MP4, 1, 1, EXPORT_FAILED, "small.mp4"},
        // Four frames of 20000 × 1 make a sheet wider than any image may be.
        {"wide.png", EXPORT_PNG_SHEET, 20000, 1, EXPORT_TOO_LARGE, "too large"},
        {"wide.gif", EXPORT_GIF, 65536, 1, EXPORT_TOO_LARGE, "too large"},
        {"huge.png", EXPORT_PNG, 65536, 65536, EXPORT_TOO_LARGE, "too large"},
        {"none.png", EXPORT_PNG, 0, 4, EXPORT_NO_PIXELS, "no pixels"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        // The target already exists with known bytes, so a failure that had truncated or replaced
        // it would show in the comparison below.
        ASSERT_TRUE(writeBytesFile(path, older));
        OneMessage message;
        EXPECT_EQ(runExportJob(*document, jobFor(c.format, c.width, c.height, path),
                               plainSettings(), nullptr),
                  c.status)
            << c.name;
        message.expectOne(c.mentions);
        EXPECT_EQ(readBytesFile(path), older) << c.name;
    }
    // Nothing was left beside the targets.
    const std::vector<std::string> expected{"huge.png",  "none.png",  "small.mp4", "taken.gif",
                                            "taken.mp4", "taken.png", "wide.gif",  "wide.png"};
    EXPECT_EQ(folderEntries(folder.path()), expected);
}

namespace {

// Answers the size dialog: records its format box's index, optionally picks another, and
// confirms.
void answerSizeDialog(ScriptedDialogAnswerer& answerer, int* preselected, int choose) {
    // The lambda copies the pointer, not the number, so the variable behind it must live until the
    // dialog has been answered. A negative choose leaves the box as it opened.
    answerer.replyBy([=](const DialogRequest& request) {
        auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
        EXPECT_NE(dialog, nullptr);
        // Replying 0 cancels the dialog, so a wrong kind of content ends the command instead of
        // dereferencing null.
        if (!dialog) return DialogReply{0, {}};
        auto* box = dynamic_cast<QComboBox*>(dialog->extraWidgets[0]);
        *preselected = box ? box->currentIndex() : -2;
        // The change comes after the opening index has been recorded, since that index is what the
        // tests compare with the stored preference.
        if (box && choose >= 0) box->setCurrentIndex(choose);
        return DialogReply{1, {}};
    });
}

} // namespace

TEST(ExportImagesCommand, DialogsPreferencesAndTheNameFollowTheExport) {
    TempFolder folder;
    DocumentList documents;
    documents.backgroundColor = QMRGBColor(10.0f, 20.0f, 30.0f, 255.0f);
    Document* document = documents.addDocument(16, 16);
    document->pixelWidth = 16;
    document->pixelHeight = 16;
    // The frame count of the animation and the frames of the master are raised together to give a
    // two-frame document.
    document->animation.frameCount = 2;
    document->master.insertFrame(1);
    testdoc::addBitmapLayer(*document, testimage::solid(16, 16, {255, 0, 0, 255}), "red");
    const std::string before = dumpDocument(*document);

    Preferences preferences(QMString(folder.file("Preferences.xml").c_str()));
    // 42 lies outside the format table, so the dialog must open on index 0.
    preferences.set(prefkeys::kLastExportExtension, 42);
    preferences.set(prefkeys::kLastExportDirectory, QMString((folder.path() + "/").c_str()));
    QMString exportName = "Image.png";
    float ratio = 1.0f;
    int loops = 5;
    // The host points at these local variables, so what one export writes to them is what the next
    // one starts from. The three exports below depend on that and on their order.
    ExportHost host{nullptr, &documents, &preferences, &exportName, &ratio, &loops, 0};

    ScriptedDialogAnswerer answerer;
    int preselected = -1;
    // Replies are used in the order they are queued: size dialog, loop form, then file dialog.
    // Only videos ask for loops, so the PNG export further down queues just two.
    answerSizeDialog(answerer, &preselected, EXPORT_MP4);
    answerer.replyIndex(0); // the loop count's Cancel: one loop
    std::string startPath;
    answerer.replyBy([&](const DialogRequest& request) {
        startPath = request.folder.toStdString();
        return DialogReply{1, folder.file("clip")};
    });
    exportImages(host, false);

    EXPECT_EQ(preselected, 0);
    ASSERT_EQ(answerer.requests().size(), 3u);
    // The stored folder is joined with the export name, whose .png has been replaced by the
    // extension of the format just chosen.
    EXPECT_EQ(startPath, folder.file("Image.mp4"));
    // Cancelling the loop form sets the count to 1 instead of keeping the 5 it had.
    EXPECT_EQ(loops, 1);
    // The name was typed without an extension, so the one of the chosen format was appended.
    EXPECT_TRUE(QFile::exists(q(folder.file("clip.mp4"))));
    EXPECT_EQ(preferences.get(prefkeys::kLastExportExtension), EXPORT_MP4);
    EXPECT_STREQ(preferences.get(prefkeys::kLastExportDirectory).c_str(),
                 (folder.path() + "/").c_str());
    EXPECT_STREQ(exportName.c_str(), "clip.mp4");
    EXPECT_EQ(dumpDocument(*document), before);

    // The next export proposes the new name with the chosen format's extension; a typed image
    // extension other than the format's is kept.
    ScriptedDialogAnswerer again;
    answerSizeDialog(again, &preselected, EXPORT_PNG);
    again.replyBy([&](const DialogRequest& request) {
        startPath = request.folder.toStdString();
        return DialogReply{1, folder.file("still.JPG")};
    });
    exportImages(host, false);
    EXPECT_EQ(preselected, EXPORT_MP4);
    EXPECT_EQ(startPath, folder.file("clip.png"));
    // Three channels without alpha show that the typed extension decided the contents: the file is
    // a JPEG although PNG was chosen in the size dialog.
    EXPECT_EQ(identifyImages(folder.file("still.JPG")), (std::vector<std::string>{"16 16 srgb"}));

    // The loop form's OK keeps the typed count, and the video repeats the frames that often.
    ScriptedDialogAnswerer looped;
    answerSizeDialog(looped, &preselected, EXPORT_MOV);
    int proposedLoops = 0;
    looped.replyBy([&](const DialogRequest& request) {
        // The input is looked up by type because the loop form is reached here only as a general
        // widget.
        auto* edit = request.content ? request.content->findChild<QLineEdit*>() : nullptr;
        EXPECT_NE(edit, nullptr);
        if (!edit) return DialogReply{0, {}};
        proposedLoops = edit->text().toInt();
        // The old text is selected so that typing replaces it; otherwise the 3 would be added to
        // the 1 already there.
        edit->selectAll();
        QTest::keyClicks(edit, "3");
        QTest::keyClick(edit, Qt::Key_Return);
        return DialogReply{1, {}};
    });
    looped.replyPath(folder.file("looped.mov"));
    exportImages(host, false);
    // The form proposes the count left by the cancelled form of the first export.
    EXPECT_EQ(proposedLoops, 1);
    EXPECT_EQ(loops, 3);
    const ToolRun probe = runTool(
        "ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                    "default=noprint_wrappers=1", q(folder.file("looped.mov"))});
    // Two frames played three times.
    EXPECT_EQ(probe.output.toStdString(), "nb_read_frames=6\n");

    // Export Selected without a current layer asks nothing.
    document->currentLayer = nullptr;
    ScriptedDialogAnswerer none;
    exportImages(host, true);
    EXPECT_TRUE(none.requests().empty());
}

TEST(ExportImages, HoverPreviewsAreDroppedAndTheMasterCropsTheWholeDocument) {
    TempFolder folder;
    auto document = testdoc::makeDocument(8, 8);
    document->pixelWidth = 8;
    document->pixelHeight = 8;
    IntImage red = testimage::solid(8, 8, {0, 0, 0, 0});
    // Red covers columns 2 to 4 and rows 1 to 2, blue columns 5 to 6 and rows 5 to 6. Each has
    // edges that only it adds to the common box.
    red.fillRect(2, 1, 3, 2, QMDoubleColor(1, 0, 0, 1), 0);
    DocumentLayer* layer = testdoc::addBitmapLayer(*document, red, "red");
    IntImage blue = testimage::solid(8, 8, {0, 0, 0, 0});
    blue.fillRect(5, 5, 2, 2, QMDoubleColor(0, 0, 1, 1), 0);
    testdoc::addBitmapLayer(*document, blue, "blue");
    // A brush hover preview standing in for the red layer must not reach the file.
    DocumentLayer preview(
        std::make_shared<FrameImageDataBitmap>(testimage::solid(8, 8, {9, 9, 9, 255})),
        QMString("preview"));
    document->setLayerPreview(&preview, layer);
    // With the master as current layer, a selected-only export is cropped to the content of all
    // layers instead of one.
    document->setCurrentLayer(&document->master);

    const std::string path = folder.file("master.png");
    ExportJob job = jobFor(EXPORT_PNG, 8, 8, path);
    job.selectedOnly = true;
    ASSERT_EQ(runExportJob(*document, job, plainSettings(), nullptr), EXPORT_WRITTEN);
    // The export has to remove the preview from the document, not just ignore it while rendering.
    EXPECT_TRUE(document->layerPreviews.empty());
    // Both layers' pixels: (2, 1)..(6, 6), 5 × 6.
    EXPECT_EQ(identifyImages(path), (std::vector<std::string>{"5 6 srgba"}));
    const QByteArray pixels = decodeRgba(path);
    // Output (0, 0) is canvas (2, 1), the first red pixel, and (4, 5) is canvas (6, 6), the last
    // blue one. Canvas (6, 1) belongs to neither, so it stays transparent.
    EXPECT_EQ(str(rgbaAt(pixels, 5, 0, 6, 0, 0)), "255,0,0,255");
    EXPECT_EQ(str(rgbaAt(pixels, 5, 0, 6, 4, 5)), "0,0,255,255");
    EXPECT_EQ(str(rgbaAt(pixels, 5, 0, 6, 4, 0)), "0,0,0,0");
}

TEST(ExportFiles, GifsAndVideosGetThePermissionsOfAnyNewFile) {
    TempFolder folder;
    auto document = flatAnimation(16, 16, 2);
    for (const auto& [format, name] : std::vector<std::pair<int, std::string>>{
             {EXPORT_PNG, "a.png"}, {EXPORT_GIF, "a.gif"}, {EXPORT_MP4, "a.mp4"}})
        ASSERT_EQ(runExportJob(*document, jobFor(format, 16, 16, folder.file(name)),
                               plainSettings(), nullptr),
                  EXPORT_WRITTEN)
            << name;
    // The image writer creates its files as open(2) does; the others must match it.
    const QFile::Permissions image = QFile::permissions(q(folder.file("a.png")));
    EXPECT_EQ(QFile::permissions(q(folder.file("a.gif"))), image);
    EXPECT_EQ(QFile::permissions(q(folder.file("a.mp4"))), image);
    // Equality alone would also hold if all three files were private to their owner, as temporary
    // files usually are, so readability for others is checked as well.
    EXPECT_TRUE(image & QFile::ReadOther);
}

TEST(ExportImagesCommand, ThroughTheMainWindow) {
    // Set up before the window, whose preferences are then read and written in the test's own data
    // folder.
    DataHome home;
    qtMainAppWindow window;
    window.exportImages(false); // no document: nothing asked
    Document* document = window.documents->addDocument(8, 8);
    document->pixelWidth = 4;
    document->pixelHeight = 4;
    testdoc::addBitmapLayer(*document, testimage::solid(8, 8, {0, 0, 0, 0}), "empty");
    // The document was put straight into the window's list, so the window is brought up to date by
    // hand.
    window.refreshForDocument();
    // A negative stored index is treated like one that is too large and preselects PNG.
    window.preferences.set(prefkeys::kLastExportExtension, -3);
    window.exportRatio = 2.0f;
    const std::string before = dumpDocument(*document);

    ScriptedDialogAnswerer answerer;
    int preselected = -1;
    QString openedWidth;
    answerer.replyBy([&](const DialogRequest& request) {
        auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return DialogReply{0, {}};
        openedWidth = dialog->widthEdit->text();
        // The opening selection is read before the next line changes it to JPEG.
        preselected = dynamic_cast<QComboBox*>(dialog->extraWidgets[0])->currentIndex();
        dynamic_cast<QComboBox*>(dialog->extraWidgets[0])->setCurrentIndex(EXPORT_JPEG);
        return DialogReply{1, {}};
    });
    answerer.replyPath(home.temp().file("out"));
    window.exportImages(false);

    EXPECT_EQ(preselected, EXPORT_PNG);
    // The dialog opens with the pixel width times the window's export ratio: 4 * 2 = 8.
    EXPECT_EQ(openedWidth, "8");
    ASSERT_EQ(answerer.requests().size(), 2u);
    // No export folder has been stored yet, so the proposed path is the bare file name, already
    // with the JPEG extension.
    EXPECT_EQ(answerer.requests()[1].folder.toStdString(), "Image.jpg");
    // The transparent document over the window's background colour.
    const std::string path = home.temp().file("out.jpg");
    EXPECT_EQ(identifyImages(path), (std::vector<std::string>{"8 8 srgb"}));
    // The colour is read from the window's own document list, so the test holds whatever
    // background the window starts with. The only layer is transparent, so each pixel of the JPEG
    // must show it.
    const QMRGBColor& background = window.documents->backgroundColor;
    EXPECT_TRUE(near(
        rgbaAt(decodeRgba(path), 8, 0, 8, 3, 3),
        {std::uint8_t(background.r), std::uint8_t(background.g), std::uint8_t(background.b), 255},
        4));
    EXPECT_EQ(window.preferences.get(prefkeys::kLastExportExtension), EXPORT_JPEG);
    EXPECT_STREQ(window.preferences.get(prefkeys::kLastExportDirectory).c_str(),
                 (home.temp().path() + "/").c_str());
    EXPECT_STREQ(window.exportName.c_str(), "out.jpg");
    EXPECT_EQ(dumpDocument(*document), before);
}

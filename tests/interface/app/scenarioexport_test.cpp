// The scenario's export step on a document of its own kind, opened into the shown window as a
// user opens a project: 32 × 32 pixels at ratio 8, four frames at 4 fps played ping-pong, a
// per-frame image on each frame, an Outline and a Glow whose radius is keyed at frame 2.
#include "scenario/exportcheck.h"

#include "core/document.h"
#include "core/imageeffect/imageeffectglow.h"
#include "core/imageeffect/imageeffectoutline.h"
#include "datahome.h"
#include "interface/app/preferences.h"
#include "interface/app/qtmainappwindow.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPixels = 32;
constexpr int kRatio = 8;
constexpr int kCanvas = kPixels * kRatio;

// Fills whole pixels (ratio × ratio canvas blocks) of a canvas image.
void fillPixels(IntImage& image, int x, int y, int w, int h, const QMDoubleColor& color) {
    image.fillRect(x * kRatio, y * kRatio, w * kRatio, h * kRatio, color, 0);
}

// Frame f: a body at pixels (4, 12)..(9, 19) in a colour of its own, a half-transparent 2 × 1
// mark at (18 + 3f, 3) and, in frame 3 only, a 16 × 16 patch of 256 distinct colours at (16, 16),
// more than a GIF frame holds exactly. The Outline rings the body at x = 10; the Glow's rings
// follow from x = 11.
IntImage framePainting(int frame) {
    IntImage image(kCanvas, kCanvas, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(0, 0, 0, 0));
    const QMDoubleColor bodies[] = {
        {0.8, 0.2, 0.2, 1.0}, {0.2, 0.8, 0.2, 1.0}, {0.8, 0.8, 0.2, 1.0}, {0.8, 0.2, 0.8, 1.0}};
    fillPixels(image, 4, 12, 6, 8, bodies[frame]);
    fillPixels(image, 18 + 3 * frame, 3, 2, 1, {1.0, 1.0, 1.0, 0.5});
    if (frame == 3)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                fillPixels(image, 16 + i, 16 + j, 1, 1,
                           {(i * 16 + 8) / 255.0, (j * 16 + 8) / 255.0, (i + j) * 8 / 255.0, 1.0});
    return image;
}

// Glow rings at full opacity in one flat step (divisions 0), so that every ring within the
// radius is the glow colour itself: blue. Radius 1 at frame 0, 3 from the key at frame 2.
ImageEffectGlow* keyedGlow() {
    auto* glow = new ImageEffectGlow(true);
    std::vector<QMParameter>& first = glow->keyframes[0].params;
    first[ImageEffectGlow::GLOW_COLOR].setColorList({QMDoubleColor(0.0, 0.0, 1.0, 1.0)});
    first[ImageEffectGlow::GLOW_RADIUS].setInt(1);
    first[ImageEffectGlow::GLOW_DIVISIONS].setDouble(0.0);
    first[ImageEffectGlow::GLOW_OPACITY].setDouble(1.0);
    std::vector<QMParameter> changed = first;
    changed[ImageEffectGlow::GLOW_RADIUS].setInt(3);
    glow->setKeyframe(2, true, changed);
    return glow;
}

// The project file of the document, as a user would have saved it.
std::string savedProject(const TempFolder& folder) {
    auto document = testdoc::makeDocument(kCanvas, kCanvas, 4);
    document->pixelWidth = kPixels;
    document->pixelHeight = kPixels;
    document->setFramesPerSecond(4.0f);
    document->animation.animationStyle = ANIMATION_PING_PONG;
    std::vector<IntImage> paintings;
    for (int f = 0; f < 4; ++f) paintings.push_back(framePainting(f));
    DocumentLayer* layer = testdoc::addPerFrameLayer(*document, paintings, "sprite");
    layer->insertEffect(new ImageEffectOutline(true), -1);
    layer->insertEffect(keyedGlow(), -1);
    document->setCurrentLayer(layer);
    const std::string path = folder.file("sprite.snf");
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(folder.file("pack"))));
    EXPECT_TRUE(document->saveProject(folder.file("pack") + "/", path, false));
    return path;
}

class ScenarioExport : public ::testing::Test {
protected:
    DataHome home;
    ScriptedDialogAnswerer answerer;

    void SetUp() override {
        Preferences seed((appDataLocation().toStdString() + "/Preferences.xml").c_str());
        seed.set(prefkeys::kNewFeaturesPopupVersion, 43);
        // Neither black nor grey, so that a video laid over the wrong colour shows.
        seed.setColor(prefkeys::kBackgroundColor, QMRGBColor(40.0f, 90.0f, 140.0f, 255.0f));
    }
};

TEST_F(ScenarioExport, FourExportsMatchTheRendersAndTheKeyedGlowShowsAtFrameTwo) {
    TempFolder folder;
    const std::string project = savedProject(folder);
    qtMainAppWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);

    answerer.replyPath(project);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_NE(window.documents->currentDocument(), nullptr);
    // The single PNG shows the frame with the keyed change.
    QTest::keyClick(&window, Qt::Key_Right);
    QTest::keyClick(&window, Qt::Key_Right);
    ASSERT_EQ(window.documents->currentDocument()->animation.currentFrame, 2);

    const scenario::ExportedFiles files =
        scenario::exportThroughWindow(window, answerer, folder.path());
    scenario::checkExports(window, files);
    // Pixel (12, 15), two right of the outline: beyond the glow's radius 1 at frame 0, inside
    // its radius 3 at frame 2; the change alone is enough too.
    const int keyedX = 12 * kRatio + 4;
    const int keyedY = 15 * kRatio + 4;
    scenario::checkKeyedPixel(window, files, {keyedX, keyedY, {0, 0, 0, 0}, {{0, 0, 255, 255}}});
    scenario::checkKeyedPixel(window, files, {keyedX, keyedY, {0, 0, 0, 0}, std::nullopt});

    // Pixel (0, 31) stays transparent: each of the PNG, the sheet, the GIF and the two video
    // passes reports that frame 2 shows no change.
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        scenario::checkKeyedPixel(window, files, {4, 31 * kRatio + 4, {0, 0, 0, 0}, std::nullopt});
    }
    ASSERT_EQ(failures.size(), 5);
    for (int i = 0; i < failures.size(); ++i)
        EXPECT_NE(std::string(failures.GetTestPartResult(i).message()).find("shows no change"),
                  std::string::npos)
            << failures.GetTestPartResult(i).message();
}

} // namespace

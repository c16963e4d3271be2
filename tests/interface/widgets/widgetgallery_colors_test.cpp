// Screenshots of the colour chooser and the tools window at their docked sizes, for review by
// eye under build/test/artefacts/; never compared with stored images.
#include "interface/panels/qttoolswindow.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/styleconstants.h"
#include "support/artefacts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WidgetGallery, ColorChooserAndToolsWindow) {
    qtColorChooser chooser(nullptr);
    chooser.setStyleSheet(panelStyle());
    std::vector<QMRGBColor> colours;
    for (int i = 0; i < 20; ++i)
        colours.push_back(QMRGBColor(float(i * 12), float(255 - i * 10), float(i * 7 % 255), 255));
    chooser.setPalette(QMArray<QMRGBColor>::fromStdVector(colours));
    chooser.setColor(colours[3], false);
    const int rows = paletteRowCountFor(270, int(colours.size()));
    chooser.resize(270, 200 + rows * (kChooserItemSpacing + kChooserSwatchSize));
    EXPECT_TRUE(chooser.grab().save(testArtefactsFolder() + "/color-chooser.png"));

    qtToolsWindow tools(nullptr);
    tools.setPixelSize(128, 96, 1024, 768);
    tools.setBackgroundColor(QMRGBColor(60, 90, 140, 255));
    tools.resize(900, 40);
    EXPECT_TRUE(tools.grab().save(testArtefactsFolder() + "/tools-window.png"));
}

} // namespace

// Screenshots of the settings rows and the form for review by eye, written under
// the build folder's artefacts/; never compared with stored images.
#include "interface/widgets/qtmultidatawidget.h"
#include "interface/widgets/qtstackablewidget.h"
#include "interface/widgets/styleconstants.h"
#include "std_core/data/multidata.h"
#include "support/artefacts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Fills two kinds of settings layout with sample values and saves each as a picture. The first
// stacks hand-made rows and a button through layoutStackedRows; the second hands a list of
// MultiData items to one form widget, which builds its own rows. Both start with a token height
// that is replaced before the grab.
TEST(WidgetGallery, SettingsPanelAndForm) {
    QWidget panel;
    panel.setStyleSheet(panelStyle());
    panel.resize(300, 10);
    auto* mode = new qtStackableWidgetDropdown(&panel, QStringLiteral("Playback"));
    mode->comboBox->addItems({"Forward", "Backward", "Ping-pong"});
    auto* fps = new qtStackableWidgetInput(&panel, QStringLiteral("Frames per second"), 1);
    fps->lineEdits[0]->setText(QStringLiteral("12"));
    auto* range = new qtStackableWidgetInput(&panel, QStringLiteral("Range"), 2);
    range->lineEdits[0]->setText(QStringLiteral("1"));
    range->lineEdits[1]->setText(QStringLiteral("24"));
    auto* close = new QPushButton(QStringLiteral("Close"), &panel);
    close->resize(90, 30);
    // The panel is only 10 high until now and grab() paints a widget at its current size, so the
    // height must be settled by this call.
    layoutStackedRows({mode, fps, range}, &panel, {close});
    EXPECT_TRUE(panel.grab().save(testArtefactsFolder() + "/rows-settings-panel.png"));

    MultiData section("Output"), format("Format"), quality("Quality"), scale("Scale"), note("Note"),
        reset("Reset to defaults");
    section.setSection("Output", "output", true);
    format.setStringArray({"PNG", "TIFF", "JPEG"}, 2);
    // The string matches the second argument of setSection above; format and quality carry it, the
    // later items do not.
    format.sections = {"output"};
    quality.setInt(85, 0, 100);
    quality.sections = {"output"};
    scale.value = MultiData::Double{1.5, 0.25, 8.0};
    note.setString("Colours are converted to the chosen space before they are written.");
    reset.setButton("Reset to defaults", 0, {});
    QWidget host;
    host.setStyleSheet(panelStyle());
    auto* form = new qtMultiDataWidget(&host, {&section, &format, &quality, &scale, &note, &reset});
    form->resize(320, 100);
    host.show();
    // Qt delivers a hidden widget's pending resize when it is shown, so the minimum height is read
    // after the show, with the width of 320 already in force.
    form->resize(320, form->minimumHeight());
    EXPECT_TRUE(form->grab().save(testArtefactsFolder() + "/rows-form.png"));
}

} // namespace

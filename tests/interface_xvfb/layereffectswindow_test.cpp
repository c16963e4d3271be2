// The layer effects window on a real display with a particles and a text panel over an outline,
// written under artefacts/ for review (never compared as a golden).
#include "interface/panels/qtlayereffectswindow.h"

#include "core/document.h"
#include "core/imageeffect/effectregistry.h"
#include "support/artefacts.h"
#include "support/documentbuilder.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(XvfbWindows, LayerEffectsWindowWithAFewEffects) {
    std::unique_ptr<Document> doc = testdoc::makeDocument(32, 32);
    DocumentLayer* layer =
        testdoc::addBitmapLayer(*doc, testdoc::markedImage(32, 32, 3, 4, 4, 8, 8), "sprite");
    doc->setCurrentLayer(layer);
    for (int type : {EFFECT_OUTLINE, EFFECT_TEXT, EFFECT_PARTICLES}) {
        ImageEffect* effect = createEffectFromType(type);
        effect->setEnabledAtFrame(true, 0);
        layer->insertEffect(effect, -1);
    }
    // The application's dark palette gives the labels their light text.
    const QPalette previous = QApplication::palette();
    QPalette dark = previous;
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    qtLayerEffectsWindow window(nullptr);
    window.resize(330, 1400);
    window.document = doc.get();
    window.reloadFromLayer();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString path = testArtefactsFolder() + QStringLiteral("/layer_effects_window.png");
    EXPECT_TRUE(window.grab().save(path, "PNG")) << path.toStdString();
    QApplication::setPalette(previous);
}

} // namespace

// The layers window on a real display with the rich fixture's nested tree, current B inside A,
// written under artefacts/ for review (never compared as a golden).
#include "interface/panels/qtlayerswindow.h"

#include "support/richdocument.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(XvfbWindows, LayersWindowOnARichDocument) {
    docfixture::Rich rich = docfixture::makeRich();
    rich.c->name.assign("A grandchild whose name is too long for the row");
    // The application's dark palette gives the labels their light text.
    const QPalette previous = QApplication::palette();
    QPalette dark = previous;
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    qtLayersWindow panel(nullptr);
    panel.resize(240, 260);
    panel.document = rich.doc.get();
    panel.rebuildRows();
    panel.widgetsMayNeedResize();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QString folder = QStringLiteral(STRENNA_ARTEFACTS_DIR);
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/layers_window.png");
    EXPECT_TRUE(panel.grab().save(path, "PNG")) << path.toStdString();
    QApplication::setPalette(previous);
}

} // namespace

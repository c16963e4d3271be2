// The timeline and the preview window as real windows on an X server, on the rich fixture,
// written for review under artefacts/ (never compared as a golden).
#include "interface/app/darkpalette.h"
#include "interface/panels/qtanimationpreviewwindow.h"
#include "interface/panels/qtanimationtimeline.h"
#include "support/artefacts.h"
#include "support/richdocument.h"

#include <QApplication>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The rich fixture stretched to twelve frames with a few more keys, A's frame 4 selected.
TEST(XvfbTimeline, RichDocumentScreenshot) {
    docfixture::Rich rich = docfixture::makeRich();
    Document& d = *rich.doc;
    d.setFrameCount(12, false);
    rich.v->frames[5].keyImage = true;
    rich.b->frames[7].keyTransform = true;
    rich.c->frames[9].keyVisibility = true;
    rich.c->frames[9].visible = false;
    d.setCurrentLayer(rich.a);

    QPalette palette = QApplication::palette();
    buildDarkPalette(palette, darkPaletteBaseColors());
    qtAnimationTimeline timeline(nullptr);
    timeline.setPalette(palette);
    timeline.resize(640, 200);
    timeline.setDocument(&d);
    timeline.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline));
    timeline.grab();
    for (const TimelineCell& cell : timeline.getHitLists().keyCells) {
        if (cell.layer != rich.a || cell.frame != 4) continue;
        QTest::mouseClick(&timeline, Qt::LeftButton, {}, cell.rect.center());
        break;
    }
    const QString path = testArtefactPath(QStringLiteral("timeline_rich.png"));
    EXPECT_TRUE(timeline.grab().save(path, "PNG")) << path.toStdString();

    DocumentList documents;
    documents.documents.append(rich.doc.release());
    documents.currentIndex = 0;
    documents.setBackgroundColor({90, 90, 110, 255});
    qtAnimationPreviewWindow preview(nullptr, &documents);
    preview.getTimer()->stop();
    preview.resize(300, 260);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    preview.tick();
    const QString previewPath = testArtefactPath(QStringLiteral("preview_rich.png"));
    EXPECT_TRUE(preview.grab().save(previewPath, "PNG")) << previewPath.toStdString();
}

} // namespace

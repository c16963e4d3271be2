/*
 * Checks an image widget that takes half the pixel size of its file, and an event filter that
 * hands events to a function whose result decides whether they go on to the watched object.
 */
#include "interface/widgets/qtimage.h"

#include "interface/widgets/qtlambdaeventfilter.h"
#include "support/tempfolder.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(Image, ShowsItsImageAtHalfSize) {
    TempFolder folder;
    const QString path = QString::fromStdString(folder.file("swatch.png"));
    // The odd width shows the rounding: 41 / 2 gives 20, while getImage() keeps the full 41
    // pixels.
    QImage source(41, 20, QImage::Format_ARGB32);
    source.fill(qRgba(10, 200, 30, 255));
    ASSERT_TRUE(source.save(path));

    QWidget parent;
    auto* image = new qtImage(&parent, path);
    EXPECT_EQ(image->size(), QSize(20, 10));
    ASSERT_NE(image->getImage(), nullptr);
    EXPECT_EQ(image->getImage()->size(), QSize(41, 20));
    const QImage shown = image->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(10, 5)), QColor(10, 200, 30));

    // A file that cannot be loaded gives an empty widget, and painting it must still work.
    qtImage missing(nullptr, QStringLiteral(":/img/no-such-image.png"));
    EXPECT_EQ(missing.size(), QSize(0, 0));
    missing.grab();
}

TEST(LambdaEventFilter, RunsItsFunctionOrLetsEventsPass) {
    QWidget watched;
    int presses = 0;
    // Returning true stops the press at the filter; the release gets false and passes.
    auto* filter = new qtLambdaEventFilter(&watched, [&presses](QObject*, QEvent* event) {
        if (event->type() != QEvent::MouseButtonPress) return false;
        ++presses;
        return true;
    });
    watched.installEventFilter(filter);
    QTest::mouseClick(&watched, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    QWidget other;
    other.installEventFilter(new qtLambdaEventFilter(&other, {}));
    QTest::mouseClick(&other, Qt::LeftButton); // an empty function consumes nothing
}

} // namespace

// Which path a drop hands over: the first URL only, decoded by QUrl.
#include "interface/app/droppedfile.h"

#include <gtest/gtest.h>

TEST(DroppedFile, FirstLocalUrlGivesItsDecodedAbsolutePath) {
    struct Case {
        QList<QUrl> urls;
        QString path;
    };
    const QString umlauts = QString::fromUtf8("/tmp/Gr\u00fc\u00dfe \u00e9t\u00e9.snf");
    const Case cases[] = {
        {{QUrl(QStringLiteral("file:///tmp/a%20b.png"))}, QStringLiteral("/tmp/a b.png")},
        {{QUrl::fromLocalFile(QStringLiteral("/tmp/my file.png"))},
         QStringLiteral("/tmp/my file.png")},
        {{QUrl(QStringLiteral("file:///tmp/Gr%C3%BC%C3%9Fe%20%C3%A9t%C3%A9.snf"))}, umlauts},
        {{QUrl::fromLocalFile(umlauts)}, umlauts},
        // A literal "%20" and "%" in a file name survive the round trip.
        {{QUrl::fromLocalFile(QStringLiteral("/tmp/100%20%.png"))},
         QStringLiteral("/tmp/100%20%.png")},
        {{QUrl::fromLocalFile(QStringLiteral("/a.snf")),
          QUrl::fromLocalFile(QStringLiteral("/b.png"))},
         QStringLiteral("/a.snf")},
        {{QUrl::fromLocalFile(QStringLiteral("/a.snf")),
          QUrl(QStringLiteral("http://x.org/b.png"))},
         QStringLiteral("/a.snf")},
        // Not a local first URL: nothing, whatever follows.
        {{QUrl(QStringLiteral("http://example.org/a.png"))}, QString()},
        {{QUrl(QStringLiteral("http://example.org/a.png")),
          QUrl::fromLocalFile(QStringLiteral("/b.png"))},
         QString()},
        {{QUrl(QStringLiteral("file:relative.png"))}, QString()},
        {{}, QString()},
    };
    for (const Case& c : cases) {
        QStringList shown;
        for (const QUrl& url : c.urls) shown << url.toString();
        EXPECT_EQ(droppedFilePath(c.urls), c.path) << shown.join(' ').toStdString();
    }
}

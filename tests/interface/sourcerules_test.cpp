// Rules every file under interface/ keeps, checked on the sources as they are when the tests
// run: modal questions only through std_core/qt/dialogs.h (so tests can answer them), and
// images only from the generated table (Qt ignores a missing style-sheet image silently).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text with comments blanked, and string literals too when stripStrings is set; line
// breaks stay, so line numbers still hold.
QString blanked(const QString& text, bool stripStrings) {
    // Characters are overwritten in place and none are removed, so an offset in the result is also
    // valid in the source.
    QString out = text;
    enum { CODE, LINE_COMMENT, BLOCK_COMMENT, STRING, CHAR } state = CODE;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (state) {
        case CODE:
            // Only the first slash is blanked here; the second falls to the LINE_COMMENT branch on
            // the next turn.
            if (c == '/' && next == '/') {
                state = LINE_COMMENT;
                out[i] = ' ';
            } else if (c == '/' && next == '*') {
                state = BLOCK_COMMENT;
                out[i] = ' ';
            } else if (c == '"') {
                // The quotes themselves stay, even when the contents are blanked.
                state = STRING;
            } else if (c == '\'') {
                state = CHAR;
            }
            break;
        case LINE_COMMENT:
            if (c == '\n')
                state = CODE;
            else
                out[i] = ' ';
            break;
        case BLOCK_COMMENT:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                state = CODE;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case STRING:
        case CHAR:
            // An escape takes the next character with it, so \" does not end the string. A line
            // break after the backslash is kept, or the line numbers would shift.
            if (c == '\\') {
                if (stripStrings) out[i] = ' ';
                if (stripStrings && i + 1 < out.size() && out[i + 1] != '\n') out[i + 1] = ' ';
                ++i;
            } else if ((state == STRING && c == '"') || (state == CHAR && c == '\'') || c == '\n') {
                state = CODE;
            } else if (stripStrings) {
                out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

int lineOf(const QString& text, int offset) {
    return text.left(offset).count('\n') + 1;
}

// "line: what" for each direct modal call in one source text. The application's own event
// loop (QApplication::exec) is no modal.
std::vector<std::string> directModalCalls(const QString& source) {
    // The first half matches a dialog class by its bare name, even in an include. The second needs
    // an operator before exec or popup and a parenthesis after it, so execModalDialog( does not
    // match. The lookbehind stands in front of the operator, which lets QApplication::exec(
    // through but not QDialog::exec(.
    static const QRegularExpression forbidden(
        QStringLiteral("\\b(QMessageBox|QFileDialog|QDesktopServices|QInputDialog|QColorDialog|"
                       "QFontDialog)\\b|(?<!\\bQApplication)(\\.|->|::)\\s*(exec|popup)\\s*\\("));
    // Strings are blanked too, because a style sheet may name QMessageBox as a selector without
    // calling anything.
    const QString code = blanked(source, true);
    std::vector<std::string> found;
    auto match = forbidden.globalMatch(code);
    while (match.hasNext()) {
        const QRegularExpressionMatch m = match.next();
        // The pattern allows line breaks between its parts, so simplified() folds them into single
        // spaces to keep the report on one line.
        found.push_back(std::to_string(lineOf(code, m.capturedStart())) + ": " +
                        m.captured().simplified().toStdString());
    }
    return found;
}

// Every ":/img/..." text in code and in style sheets, comments left out.
std::vector<QString> imageReferences(const QString& source) {
    static const QRegularExpression reference(QStringLiteral(":/img/[^\"')\\s;]*"));
    // String contents are kept here, since the references stand inside string literals.
    const QString code = blanked(source, false);
    std::vector<QString> found;
    auto match = reference.globalMatch(code);
    while (match.hasNext()) found.push_back(match.next().captured());
    return found;
}

struct SourceFile {
    QString path; // relative to the source root
    QString text;
};

std::vector<SourceFile> interfaceSources() {
    const QDir root(QStringLiteral(STRENNA_SOURCE_DIR));
    std::vector<SourceFile> files;
    // A missing directory gives an empty iteration and no error, so callers must check that
    // something was found.
    QDirIterator it(root.filePath(QStringLiteral("interface")),
                    {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        files.push_back(
            {root.relativeFilePath(file.fileName()), QString::fromUtf8(file.readAll())});
    }
    return files;
}

TEST(SourceRules, TheScannerFindsCallsAndSkipsCommentsAndStyleSheets) {
    struct Case {
        const char* source;
        std::vector<std::string> calls;
    };
    // The cases pair what must be reported, line number included, with look-alikes that must not
    // be. The last one has a quote inside a character literal, which would hide the call after it
    // if it were taken for the start of a string.
    const Case cases[] = {
        {"#include <QMessageBox>\n", {"1: QMessageBox"}},
        {"QFileDialog::getOpenFileName(p);", {"1: QFileDialog"}},
        {"int a;\nmenu->exec(pos);", {"2: ->exec("}},
        {"dialog.exec();", {"1: .exec("}},
        {"menu . popup (p);", {"1: . popup ("}},
        {"QDialog::exec(d);", {"1: ::exec("}},
        {"return QApplication::exec();", {}}, // the event loop, not a modal
        {"// QMessageBox and dialog.exec() in a comment\n/* menu->popup(p) */", {}},
        {"sheet = \"QMessageBox {color:#fff}\"; run(\"x.exec()\");", {}},
        {"execModalDialog(&d); execPopupMenu(m, p); openUrlExternally(u);", {}},
        {"char q = '\"'; QDesktopServices::openUrl(u);", {"1: QDesktopServices"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(directModalCalls(QString::fromUtf8(c.source)), c.calls) << c.source;
    // The commented-out reference is dropped, and the one inside url(...) ends before the closing
    // parenthesis.
    EXPECT_EQ(imageReferences("a(\":/img/a_up.png\"); // \":/img/old.png\"\n"
                              "s = \"border-image: url(:/img/b.png) 8 8;\";"),
              (std::vector<QString>{":/img/a_up.png", ":/img/b.png"}));
}

TEST(SourceRules, NoInterfaceFileShowsAModalDirectly) {
    const std::vector<SourceFile> files = interfaceSources();
    // Without this, a wrong source directory would let the test pass with nothing examined.
    ASSERT_FALSE(files.empty());
    for (const SourceFile& file : files)
        for (const std::string& call : directModalCalls(file.text))
            ADD_FAILURE() << file.path.toStdString() << ":" << call
                          << " (use std_core/qt/dialogs.h)";
}

TEST(SourceRules, EveryImageReferenceNamesAnImageOfTheTable) {
    // The generated resource, linked into every executable that links the interface.
    const QDir images(QStringLiteral(":/img"));
    // The test is skipped in a build without the resource, where each reference would otherwise be
    // reported as missing.
    if (!images.exists()) GTEST_SKIP() << "the image resource is not linked into this build";
    const QStringList names = images.entryList(QDir::Files);
    const QSet<QString> table(names.begin(), names.end());
    int references = 0;
    for (const SourceFile& file : interfaceSources()) {
        for (const QString& reference : imageReferences(file.text)) {
            ++references;
            // The prefix is six characters long, so ":/img/b.png" leaves "b.png". A bare prefix
            // leaves an empty name, which fails the check below.
            const QString name = reference.mid(6); // after ":/img/"
            EXPECT_TRUE(name.endsWith(QStringLiteral(".png")) && table.contains(name))
                << file.path.toStdString() << " names " << reference.toStdString()
                << ", which is not an image of the table";
        }
    }
    // This guards against a pattern or a directory that finds nothing, with which the loop would
    // pass without checking any name.
    EXPECT_GT(references, 0);
}

} // namespace

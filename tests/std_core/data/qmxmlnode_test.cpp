#include "std_core/data/qmxmlnode.h"

#include "support/filesizelimit.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A compact form of a tree for comparisons: name[attr=value,...]{text}(children...).
std::string dump(const QMXmlNode& node) {
    std::string out = node.name;
    if (!node.attributeNames.empty()) {
        out += '[';
        for (std::size_t i = 0; i < node.attributeNames.size(); ++i) {
            if (i) out += ',';
            out += node.attributeNames[i] + '=' + node.attributeValues[i];
        }
        out += ']';
    }
    if (!node.text.empty()) out += '{' + node.text + '}';
    if (!node.children.empty()) {
        out += '(';
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (i) out += ' ';
            out += dump(node.children[i]);
        }
        out += ')';
    }
    return out;
}

std::string readDump(const std::string& text) {
    QMXmlNode root;
    root.readText(text.data(), text.size());
    return dump(root);
}

TEST(QMXmlNode, WriterOutputIsByteExact) {
    TempFolder folder;
    QMXmlNode root;
    QMXmlNode* document = root.addChild("document", "");
    document->setAttribute("version", "7");
    QMXmlNode* effect = document->addChild("effect", "");
    effect->setAttribute("type", "3");
    effect->setAttribute("amount", 8.0f);
    QMXmlNode* label = root.addChild("label", "Hello");
    label->setAttribute("x", "a b");
    ASSERT_TRUE(root.writeFile(folder.file("out.xml")));
    EXPECT_EQ(readBytesFile(folder.file("out.xml")),
              "<document version=\"7\">\r\n"
              "  <effect type=\"3\" amount=\"8.000000\"></effect>\r\n"
              "</document>\r\n"
              "<label x=\"a b\">Hello</label>\r\n");
    ASSERT_TRUE(root.writeFile(folder.file("lf.xml"), XmlLineEnd::LF));
    EXPECT_EQ(readBytesFile(folder.file("lf.xml")),
              "<document version=\"7\">\n"
              "  <effect type=\"3\" amount=\"8.000000\"></effect>\n"
              "</document>\n"
              "<label x=\"a b\">Hello</label>\n");
}

TEST(QMXmlNode, SetAttributeMovesAnExistingNameToTheEnd) {
    QMXmlNode node;
    EXPECT_EQ(node.setAttribute("a", "1"), 0);
    EXPECT_EQ(node.setAttribute("b", "2"), 1);
    EXPECT_EQ(node.setAttribute("a", "3"), 1);
    EXPECT_EQ(dump(node), "[b=2,a=3]");
    EXPECT_EQ(node.getAttribute("a", "none"), "3");
    EXPECT_EQ(node.getAttribute("c", "none"), "none");
    EXPECT_TRUE(node.hasAttribute("b"));
    EXPECT_FALSE(node.hasAttribute("c"));
}

TEST(QMXmlNode, WriteReadRoundTrip) {
    TempFolder folder;
    QMXmlNode root;
    QMXmlNode* document = root.addChild("document", "");
    document->setAttribute("version", "7");
    document->setAttribute("name", "Sprite sheet \xc3\xa9t\xc3\xa9 \xe2\x98\x83");
    document->setAttribute("empty", "");
    QMXmlNode* layer = document->addChild("layer", "");
    layer->setAttribute("z", "last");
    layer->setAttribute("a", "first");
    layer->addChild("note", "multi\nline\r\ntext\twith tab");
    layer->addChild("empty", "");
    // Characters the format once could not carry, and entity texts that must stay literal.
    QMXmlNode* text = document->addChild("text", "a < b > c \"q\" & &amp; &lt;");
    text->setAttribute("value", "say \"hi\" <b> & &quot; &gt;x");
    text->setAttribute("path", "/home/user/odd \"dir\"/<x>.png");
    ASSERT_TRUE(root.writeFile(folder.file("round.xml")));

    QMXmlNode back;
    ASSERT_TRUE(back.readFile(folder.file("round.xml")));
    EXPECT_EQ(dump(back), dump(root));
    EXPECT_EQ(back.findChild("document")->findChild("text")->getAttribute("value", ""),
              "say \"hi\" <b> & &quot; &gt;x");
}

TEST(QMXmlNode, TextOfAnElementWithChildrenKeepsTheClosingIndentation) {
    TempFolder folder;
    QMXmlNode root;
    QMXmlNode* outer = root.addChild("outer", "");
    QMXmlNode* inner = outer->addChild("inner", "words");
    inner->addChild("leaf", "x");
    ASSERT_TRUE(root.writeFile(folder.file("nested.xml")));
    QMXmlNode back;
    ASSERT_TRUE(back.readFile(folder.file("nested.xml")));
    // Leading blanks are skipped; the line break and the indentation of "</inner>" stay.
    EXPECT_EQ(back.findChild("outer")->findChild("inner")->text, "words\r\n  ");
    EXPECT_EQ(back.findChild("outer")->findChild("inner")->findChild("leaf")->text, "x");
}

TEST(QMXmlNode, LenientReading) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"<a x=\"1\"></a><b></b>", "(a[x=1] b)"},
        {"<a>\n<!-- a <comment> -->\n<b></b></a>", "(a(b))"},
        {"<?xml version=\"1.0\"?>\r\n<a></a>", "(a)"},
        {"<!DOCTYPE a><a></a>", "(a)"},
        {"<a><b></c><d></d></a>", "(a(b d))"}, // wrong closing name
        {"</x></y><a></a>", "(a)"},            // unmatched closes at the top
        {"<a v='single'></a>", "(a[v=single])"},
        {"<a v=\"with blanks  inside\" w=\"\"></a>", "(a[v=with blanks  inside,w=])"},
        {"<a flag =skip v=\"1\"></a>", "(a[flag=,v=1])"},      // no '=': empty value
        {"<a x=1 y=23></a>", "(a[x=1,y=])"},                   // unquoted values lose ends
        {"<a x=\"1\"   ></a>", "(a[x=1])"},                    // trailing blanks: no attribute
        {"<a\r\n  x=\"1\"\r\n  y=\"2\"></a>", "(a[x=1,y=2])"}, // CR LF inside a tag
        {"<a x=\"1\" x=\"2\" y=\"3\"></a>", "(a[x=2,y=3])"},
        {"<a><b/><c x=\"1\"/><d></d></a>", "(a(b c[x=1] d))"}, // self-closing tags
        {"<a>one > two></a>", "(a{one  two>})"},               // '>' kept only at the end
        {"<a>R&amp;D &lt;1&gt; &quot; &copy; & AT&T</a>", "(a{R&D <1> \" &copy; & AT&T})"},
        {"<a>first</a>", "(a{first})"},
        {"<a><b>x</b>", "(a(b{x}))"}, // unclosed at the end
        {"<a x=\"cut", "(a[x=cu])"},  // truncated inside a value: the ends are still cut
        {"<a><b", "(a(b))"},
        {"<a><!-- never closed <b></b>", "(a)"},
        {"<>< ><a></a>", "(a)"},
        {"text at the top", "{text at the top}"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(readDump(c.text), c.tree) << c.text;
}

TEST(QMXmlNode, ReadFileResults) {
    TempFolder folder;
    ASSERT_TRUE(writeBytesFile(folder.file("empty.xml"), ""));
    QMXmlNode root;
    EXPECT_TRUE(root.readFile(folder.file("empty.xml")));
    EXPECT_EQ(root.childCount(), 0);
    EXPECT_FALSE(root.readFile(folder.file("missing.xml")));
    EXPECT_FALSE(root.readFile(""));
    EXPECT_FALSE(root.readFile(folder.path())); // a folder is not a file
    // Reading appends to what the node holds.
    ASSERT_TRUE(writeBytesFile(folder.file("one.xml"), "<a></a>\n"));
    EXPECT_TRUE(root.readFile(folder.file("one.xml")));
    EXPECT_TRUE(root.readFile(folder.file("one.xml")));
    EXPECT_EQ(dump(root), "(a a)");
    // A caller's tighter limit refuses a larger file whole and accepts one of exactly its size.
    QMXmlNode limited;
    EXPECT_FALSE(limited.readFile(folder.file("one.xml"), 7));
    EXPECT_EQ(limited.childCount(), 0);
    EXPECT_TRUE(limited.readFile(folder.file("one.xml"), 8));
    EXPECT_EQ(dump(limited), "(a)");
}

TEST(QMXmlNode, FailedSaveKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = folder.file("keep.xml");
    ASSERT_TRUE(writeBytesFile(path, "<old></old>\r\n"));

    QMXmlNode root;
    EXPECT_FALSE(root.writeFile(folder.file("missing/keep.xml")));
    EXPECT_FALSE(root.writeFile(folder.path()));
    EXPECT_FALSE(root.writeFile(""));

    // A file-size limit makes the write itself fail part-way, also for root, as a full disk
    // would.
    QMXmlNode big;
    for (int i = 0; i < 2000; ++i) big.addChild("entry", std::string(100, 'x'));
    bool limited = false;
    bool written = true;
    {
        FileSizeLimit limit(4096);
        limited = limit.active();
        if (limited) written = big.writeFile(path);
    }
    ASSERT_TRUE(limited);
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytesFile(path), "<old></old>\r\n");
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(QMXmlNode, DeepNestingIsBoundedWhenReading) {
    std::string text;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "deep text";
    for (int i = 0; i < depth; ++i) text += "</a>";
    text += "<after x=\"1\"></after>";
    QMXmlNode root;
    root.readText(text.data(), text.size());
    int levels = 0;
    const QMXmlNode* node = &root;
    while (!node->children.empty()) {
        node = &node->children.front();
        ++levels;
    }
    EXPECT_EQ(levels, QMXmlNode::kMaxReadDepth);
    EXPECT_TRUE(node->text.empty()); // the skipped elements' text is not hoisted
    // The skipped elements' closing tags are consumed by them, so the sibling is at the top.
    ASSERT_EQ(root.childCount(), 2);
    EXPECT_EQ(dump(root.children[1]), "after[x=1]");
}

TEST(QMXmlNode, DeepTreesBuiltInCodeWriteAndFreeWithoutRecursion) {
    // Indentation makes the text of a deep chain quadratic in its depth, so the writer is run
    // into /dev/null at a depth whose recursion would already be heavy, and freeing far deeper.
    QMXmlNode root;
    QMXmlNode* node = &root;
    for (int i = 0; i < 20000; ++i) node = node->addChild("n", "");
    node->text = "leaf";
    std::FILE* sink = std::fopen("/dev/null", "wb");
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(root.children[0].write(sink, 0));
    std::fclose(sink);
    for (int i = 0; i < 500000; ++i) node = node->addChild("n", "");
    root.destroyChildren();
    EXPECT_EQ(root.childCount(), 0);
}

TEST(QMXmlNode, HostileTagsStayLinear) {
    // A tag of 200,000 attributes, all with one name and all with different names.
    for (bool sameName : {true, false}) {
        std::string text = "<a";
        for (int i = 0; i < 200000; ++i)
            text += (sameName ? std::string(" x") : " x" + std::to_string(i)) + "=\"" +
                    std::to_string(i) + "\"";
        text += "></a>";
        QMXmlNode root;
        root.readText(text.data(), text.size());
        ASSERT_EQ(root.childCount(), 1);
        const QMXmlNode& a = root.children[0];
        if (sameName) {
            ASSERT_EQ(a.attributeNames.size(), 1u);
            EXPECT_EQ(a.attributeValues[0], "199999");
        } else {
            ASSERT_EQ(a.attributeNames.size(), 200000u);
            EXPECT_EQ(a.attributeNames.back(), "x199999");
        }
    }
}

TEST(QMXmlNode, HostileCorpusReadsWithoutFailing) {
    const std::filesystem::path corpus = std::filesystem::path(STRENNA_TEST_DATA) / "xml";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        QMXmlNode root;
        EXPECT_TRUE(root.readFile(entry.path().string())) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace

// Project files: a rich document survives a save and a load, the text of Document.xml is exact,
// older forms read as they always did, hostile files give a failed or bounded partial load, and
// a failed save says so and keeps the last good file.
#include "core/document.h"

#include "core/frameimagedata.h"
#include "core/frameimagedatavector.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "core/layerimagefile.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmxmlnode.h"
#include "support/commalocale.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/richdocument.h"
#include "support/tempfolder.h"
#include "support/testeffect.h"
#include "support/timelimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

const DumpOptions kFileDump{false, false};

// A fresh folder for each save or load, as the main window makes one.
struct Scratch {
    TempFolder base;
    int next = 0;
    std::string folder() {
        const std::string path = base.file("work" + std::to_string(next++)) + "/";
        ::mkdir(path.c_str(), 0700);
        return path;
    }
};

VectorShape square(float x, float size) {
    VectorShape shape;
    Curve curve;
    for (Point2f p : {Point2f{x, x}, Point2f{x + size, x}, Point2f{x + size, x + size}}) {
        CurveNode node;
        node.pos = node.inhandle = node.outhandle = p;
        curve.nodes.push_back(node);
    }
    curve.isclosed = true;
    shape.curves.push_back(curve);
    shape.fillcolor = QMDoubleColor(0.25, 0.5, 0.75, 1.0);
    return shape;
}

// Nested bitmap layers, per-frame images, keys at 0 and 2, a vector layer and an empty one,
// every registered effect with keyframes at 0 and 10, pivot, palette, range, rate and style.
std::unique_ptr<Document> richDocument() {
    registerTestEffect();
    auto doc = testdoc::makeDocument(16, 12, 12);
    DocumentLayer* a = testdoc::addBitmapLayer(*doc, testdoc::markedImage(16, 12, 1, 2, 3, 4, 2),
                                               "A \"quoted\" <&amp> name");
    testdoc::addChildLayer(*doc, a, "A1", 2);
    DocumentLayer* b = testdoc::addBitmapLayer(*doc, testdoc::markedImage(16, 12, 3), "B", "1");
    auto* v =
        new DocumentLayer(std::make_shared<FrameImageDataVector>(square(1, 5)), QMString("Vector"));
    doc->addLayerAtPath(v, QMString("0"));
    auto* e = new DocumentLayer(std::make_shared<FrameImageDataVector>(), QMString("Empty"));
    doc->addLayerAtPath(e, QMString("0"));
    e->fxToChildren = false;

    a->setKey(KEY_IMAGE, true, 2, false);
    a->frames[2].image =
        std::make_shared<FrameImageDataBitmap>(testdoc::markedImage(16, 12, 7, 5, 5, 3, 3));
    LayerTransform moved;
    moved.offsetX = 3.5f;
    moved.rotation = 30.0f;
    moved.scaleY = 2.0f;
    a->setTransformKey(moved, 2);
    a->setKey(KEY_VISIBILITY, true, 5, false);
    a->frames[5].visible = false;
    a->customPivot = true;
    a->pivot = Point2f{4.25f, -1.5f};
    a->opacity = 0.5f;
    a->blendMode = 3;
    a->collapsed = true;
    // Bitmaps cannot tween, yet the flag is the layer's setting and is kept either way.
    a->tweening = false;
    b->setPerFrameImages(true, false);
    for (int i = 0; i < b->frames.count; i += 3)
        b->frames[i].image = std::make_shared<FrameImageDataBitmap>(
            testdoc::markedImage(16, 12, 10 + std::uint32_t(i), i, 1, 2, 2));
    b->normalizeFrames(false);
    b->parentMasked = true;
    b->reference = true;
    b->tweening = false;
    v->setKey(KEY_IMAGE, true, 4, false);
    v->frames[4].image = std::make_shared<FrameImageDataVector>(square(2, 7));

    int n = 0;
    for (ImageEffect* prototype : effectPrototypes()) {
        ImageEffect* effect = prototype->duplicate();
        effect->setEnabledAtFrame(n % 2 == 0, 0);
        if (effect->getParameterCount() > 0) {
            effect->setKeyframe(10, true, {});
            effect->keyframes[1].enabled = n % 3 == 0;
        }
        (n % 2 ? a : b)->insertEffect(effect, -1);
        ++n;
    }
    v->insertEffect(makeTestEffect({0, 2, 10}), -1);

    doc->palette = {QMRGBColor(0, 0, 0, 255), QMRGBColor(255, 128.5f, 3, 10)};
    doc->animation.customStartFrame = 1;
    doc->animation.customEndFrame = 9;
    doc->setFramesPerSecond(8.0f);
    doc->animation.animationStyle = ANIMATION_PING_PONG;
    doc->referencePosition = 1;
    doc->colorProfileId = 3;
    doc->setCurrentFrame(0);
    doc->setCurrentLayer(&doc->master);
    return doc;
}

// Saves into a fresh folder and loads into a new document from another fresh folder.
std::unique_ptr<Document> reload(Document& doc, Scratch& scratch, bool asTemplate = false,
                                 int* result = nullptr) {
    const std::string path = scratch.base.file("project.snf");
    EXPECT_TRUE(doc.saveProject(scratch.folder(), path, asTemplate));
    auto loaded = std::make_unique<Document>(1, 1);
    const int r = loaded->loadProject(scratch.folder(), path);
    if (result) *result = r;
    EXPECT_EQ(r, 1);
    return loaded;
}

// Which bitmap cells are held compacted; a save must not leave them expanded.
std::string compaction(Document& doc) {
    std::string marks;
    for (DocumentLayer* layer : doc.collectLayers(true))
        for (const LayerFrame& cell : layer->frames)
            if (auto* b = dynamic_cast<const FrameImageDataBitmap*>(cell.image.get()))
                marks += b->isCompacted() ? 'c' : 'e';
    return marks;
}

TEST(ProjectFile, RichDocumentRoundTrip) {
    Scratch scratch;
    std::unique_ptr<Document> doc = richDocument();
    const std::string before = dumpDocument(*doc, kFileDump);
    const std::string compacted = compaction(*doc);
    ASSERT_NE(compacted.find('c'), std::string::npos);
    std::unique_ptr<Document> loaded = reload(*doc, scratch);
    EXPECT_FALSE(loaded->loadIncomplete);
    EXPECT_EQ(dumpDocument(*loaded, kFileDump), before);
    // The save changed nothing, and what was compacted is compacted still.
    EXPECT_EQ(dumpDocument(*doc, kFileDump), before);
    EXPECT_EQ(compaction(*doc), compacted);
    EXPECT_EQ(loaded->palette, doc->palette);
    EXPECT_EQ(loaded->referencePosition, 1);
    EXPECT_EQ(loaded->colorProfileId, 3);
    // A second generation writes the same bytes.
    std::unique_ptr<Document> again = reload(*loaded, scratch);
    EXPECT_EQ(dumpDocument(*again, kFileDump), before);
}

TEST(ProjectFile, SharedRichFixtureRoundTrip) {
    registerTestEffect(); // the fixture's effects are test effects, which files name by type
    Scratch scratch;
    docfixture::Rich rich = docfixture::makeRich();
    rich.doc->setCurrentFrame(0);
    const std::string before = dumpDocument(*rich.doc, kFileDump);
    std::unique_ptr<Document> loaded = reload(*rich.doc, scratch);
    EXPECT_EQ(dumpDocument(*loaded, kFileDump), before);
}

TEST(ProjectFile, TemplateKeepsEverythingButThePixels) {
    Scratch scratch;
    std::unique_ptr<Document> doc = richDocument();
    std::unique_ptr<Document> loaded = reload(*doc, scratch, true);
    // The expected document: every stored image transparent white at its own size.
    for (DocumentLayer* layer : doc->collectLayers(true)) {
        for (LayerFrame& cell : layer->frames) {
            auto* bitmap = dynamic_cast<FrameImageDataBitmap*>(cell.image.get());
            if (!bitmap) continue;
            bitmap->expand();
            bitmap->fullImage->fill(QMDoubleColor(1.0, 1.0, 1.0, 0.0));
            bitmap->updateContentBounds();
        }
    }
    EXPECT_EQ(dumpDocument(*loaded, kFileDump), dumpDocument(*doc, kFileDump));
    // The stored files hold transparent white at the layers' sizes.
    const std::string folder = scratch.folder();
    ASSERT_TRUE(doc->saveProject(folder, scratch.base.file("t.snf"), true));
    for (const char* name : {"image_0.tsrz", "image_1.tsrz", "image_5.tsrz"}) {
        IntImage image;
        ASSERT_TRUE(loadLayerImage(folder, name, image)) << name;
        EXPECT_EQ(image.getWidth(), 16);
        EXPECT_EQ(image.getHeight(), 12);
        bool white = true;
        for (std::size_t i = 0; i < image.getByteCount(); i += 4)
            white = white && image.getData8()[i] == 255 && image.getData8()[i + 1] == 255 &&
                    image.getData8()[i + 2] == 255 && image.getData8()[i + 3] == 0;
        EXPECT_TRUE(white) << name;
    }
}

// The exact text of a small document, written by hand from the format.
const char* const kGolden =
    "<document version=\"7\">\r\n"
    "  <info referenceposition=\"-1\" colorprofileid=\"-1\"></info>\r\n"
    "  <palette>\r\n"
    "    <colorlist name=\"colors\">\r\n"
    "      <color R=\"255.000000\" G=\"0.000000\" B=\"0.500000\" A=\"255.000000\"></color>\r\n"
    "    </colorlist>\r\n"
    "  </palette>\r\n"
    "  <dimensions width=\"4\" height=\"3\" pixwidth=\"32\" pixheight=\"24\" framecount=\"3\" "
    "frameduration=\"0.250000\" framespersecond=\"4.000000\" animationstyle=\"0\"></dimensions>\r\n"
    "  <layer name=\"Ink\" path=\"0\" collapsed=\"0\" parentmasked=\"0\" fxtochildren=\"1\" "
    "opacity=\"1.000000\" reference=\"0\" tweening=\"0\" blendmode=\"0\" scalex=\"1.000000\" "
    "scaley=\"1.000000\" rotation=\"0.000000\" offsetx=\"0.000000\" offsety=\"0.000000\" "
    "visible=\"1\" type=\"bitmap\" file=\"image_0.tsrz\">\r\n"
    "    <keyframes perframeimages=\"0\">\r\n"
    "      <frame index=\"0\" keytransform=\"1\" scalex=\"1.000000\" scaley=\"1.000000\" "
    "rotation=\"0.000000\" offsetx=\"0.000000\" offsety=\"0.000000\" keyvisibility=\"1\" "
    "visibility=\"1\" keyimage=\"1\" imagefile=\"image_0.tsrz\"></frame>\r\n"
    "      <frame index=\"1\"></frame>\r\n"
    "      <frame index=\"2\" keyimage=\"1\" imagefile=\"image_1.tsrz\"></frame>\r\n"
    "    </keyframes>\r\n"
    "  </layer>\r\n"
    "  <layer name=\"root\" path=\"root\" collapsed=\"0\" parentmasked=\"0\" fxtochildren=\"1\" "
    "opacity=\"1.000000\" reference=\"0\" tweening=\"1\" blendmode=\"0\" scalex=\"1.000000\" "
    "scaley=\"1.000000\" rotation=\"0.000000\" offsetx=\"0.000000\" offsety=\"0.000000\" "
    "visible=\"1\" type=\"master\">\r\n"
    "    <keyframes perframeimages=\"0\">\r\n"
    "      <frame index=\"0\" keytransform=\"1\" scalex=\"1.000000\" scaley=\"1.000000\" "
    "rotation=\"0.000000\" offsetx=\"0.000000\" offsety=\"0.000000\" keyvisibility=\"1\" "
    "visibility=\"1\"></frame>\r\n"
    "      <frame index=\"1\"></frame>\r\n"
    "      <frame index=\"2\"></frame>\r\n"
    "    </keyframes>\r\n"
    "  </layer>\r\n"
    "</document>\r\n";

TEST(ProjectFile, GoldenDocumentXml) {
    for (bool comma : {false, true}) {
        std::unique_ptr<CommaLocale> locale;
        if (comma) locale = std::make_unique<CommaLocale>();
        Scratch scratch;
        auto doc = testdoc::makeDocument(4, 3, 3);
        doc->palette = {QMRGBColor(255, 0, 0.5f, 255)};
        DocumentLayer* ink = testdoc::addBitmapLayer(*doc, testdoc::markedImage(4, 3, 1), "Ink");
        ink->tweening = false;
        ink->setKey(KEY_IMAGE, true, 2, false);
        ink->frames[2].image =
            std::make_shared<FrameImageDataBitmap>(testdoc::markedImage(4, 3, 2, 1, 1));
        const std::string folder = scratch.folder();
        ASSERT_TRUE(doc->saveProject(folder, scratch.base.file("g.snf"), false));
        EXPECT_EQ(readBytesFile(folder + "Document.xml"), kGolden) << "comma locale " << comma;
        IntImage second;
        ASSERT_TRUE(loadLayerImage(folder, "image_1.tsrz", second));
        EXPECT_FALSE(loadLayerImage(folder, "image_2.tsrz", second));
    }
}

// Packs a hand-written Document.xml (and any extra files) and loads it.
struct Loaded {
    std::unique_ptr<Document> doc;
    int result = -1;
};

Loaded loadText(const std::string& xml,
                const std::function<void(const std::string& folder)>& extra = {}) {
    Scratch scratch;
    const std::string source = scratch.folder();
    EXPECT_TRUE(writeBytesFile(source + "Document.xml", xml));
    if (extra) extra(source);
    const std::string archive = scratch.base.file("hand.snf");
    EXPECT_TRUE(FolderArchive::pack(QMString(source.c_str()), QMString(archive.c_str())));
    Loaded out;
    out.doc = std::make_unique<Document>(1, 1);
    out.result = out.doc->loadProject(scratch.folder(), archive);
    return out;
}

std::string docXml(const std::string& dimensions, const std::string& body, int version = 7) {
    return "<document version=\"" + std::to_string(version) + "\"><dimensions " + dimensions +
           "/>" + body + "</document>";
}

const char* const kDims = "width=\"8\" height=\"8\" pixwidth=\"8\" pixheight=\"8\"";
const char* const kVector = "<layer name=\"V\" path=\"0\" type=\"vector\"/>";

DocumentLayer* topLayer(Document& doc, int i = 0) {
    return i < doc.master.children.count ? doc.master.children[i] : nullptr;
}

TEST(ProjectFile, OlderAndHandWrittenFiles) {
    struct Case {
        const char* what;
        std::string xml;
        int result;
        std::function<void(Document&)> check;
    };
    const std::string frames4 =
        "<layer name=\"V\" path=\"0\" type=\"vector\"><keyframes><frame index=\"0\"/>"
        "<frame index=\"1\"/><frame index=\"2\"/><frame index=\"3\"/></keyframes></layer>";
    const Case cases[] = {
        {"frameduration only", docXml(std::string(kDims) + " frameduration=\"0.500000\"", kVector),
         1, [](Document& d) { EXPECT_EQ(d.animation.framesPerSecond, 2.0f); }},
        {"frameduration 0", docXml(std::string(kDims) + " frameduration=\"0\"", kVector), 1,
         [](Document& d) { EXPECT_EQ(d.animation.framesPerSecond, 4.0f); }},
        {"framespersecond 0.001",
         docXml(std::string(kDims) + " framespersecond=\"0.001\" frameduration=\"9\"", kVector), 1,
         [](Document& d) { EXPECT_EQ(d.animation.framesPerSecond, 0.01f); }},
        {"framespersecond inf", docXml(std::string(kDims) + " framespersecond=\"inf\"", kVector), 1,
         [](Document& d) { EXPECT_EQ(d.animation.framesPerSecond, 4.0f); }},
        {"duration only", docXml(std::string(kDims) + " duration=\"2\"", frames4), 1,
         [](Document& d) {
             EXPECT_EQ(d.animation.frameCount, 4);
             EXPECT_EQ(d.animation.framesPerSecond, 2.0f);
         }},
        {"no custom range", docXml(kDims, kVector), 1,
         [](Document& d) {
             EXPECT_EQ(d.animation.customStartFrame, -1);
             EXPECT_EQ(d.animation.customEndFrame, -1);
             EXPECT_EQ(d.master.children.count, 1);
             EXPECT_EQ(d.getCurrentLayer(), &d.master);
         }},
        {"version 8", docXml(kDims, kVector, 8), 2,
         [](Document& d) { EXPECT_EQ(d.master.children.count, 1); }},
        {"opacity 1.5 and pivotx alone",
         docXml(kDims, "<layer name=\"V\" path=\"0\" type=\"vector\" opacity=\"1.500000\" "
                       "pivotx=\"3\"/>"),
         1,
         [](Document& d) {
             EXPECT_EQ(topLayer(d)->opacity, 1.0f);
             EXPECT_FALSE(topLayer(d)->customPivot);
         }},
        {"frame without index",
         docXml(kDims, "<layer name=\"V\" path=\"0\" type=\"vector\"><keyframes>"
                       "<frame index=\"0\"/><frame keytransform=\"1\"/><frame index=\"1\" "
                       "keyvisibility=\"1\" visibility=\"0\"/></keyframes></layer>"),
         1,
         [](Document& d) {
             ASSERT_EQ(topLayer(d)->frames.count, 2);
             EXPECT_FALSE(topLayer(d)->frames[1].visible);
         }},
        {"three shapes in one frame",
         docXml(kDims,
                "<layer name=\"V\" path=\"0\" type=\"vector\" fxtochildren=\"0\" offsetx=\"2\">"
                "<keyframes><frame index=\"0\"><bezierimage>"
                "<shape strokewidth=\"1\"><curve><node pos=\"0 0\"/></curve></shape>"
                "<shape strokewidth=\"2\"><curve><node pos=\"1 1\"/></curve></shape>"
                "<shape strokewidth=\"3\"><curve><node pos=\"2 2\"/></curve></shape>"
                "</bezierimage></frame></keyframes></layer>"),
         1,
         [](Document& d) {
             DocumentLayer* v = topLayer(d);
             EXPECT_TRUE(v->fxToChildren);
             ASSERT_EQ(v->children.count, 3);
             EXPECT_STREQ(v->children[0]->name.c_str(), "Shape 2");
             EXPECT_STREQ(v->children[2]->name.c_str(), "Shape 0");
             auto* data =
                 dynamic_cast<FrameImageDataVector*>(v->children[0]->frames[0].image.get());
             ASSERT_TRUE(data);
             EXPECT_EQ(data->shape.strokewidth, 3.0f);
             EXPECT_EQ(v->children[0]->getTransformAt(0).offsetX, 2.0f);
             auto* own = dynamic_cast<FrameImageDataVector*>(v->frames[0].image.get());
             ASSERT_TRUE(own);
             EXPECT_TRUE(own->shape.curves.empty());
         }},
        {"empty bezierimage keeps the flag",
         docXml(kDims, "<layer name=\"V\" path=\"0\" type=\"vector\" fxtochildren=\"0\">"
                       "<keyframes><frame index=\"0\"><bezierimage/></frame></keyframes></layer>"),
         1,
         [](Document& d) {
             EXPECT_FALSE(topLayer(d)->fxToChildren);
             EXPECT_EQ(topLayer(d)->children.count, 0);
         }},
        {"legacy frames, animatestyle 0",
         docXml(kDims, std::string(kVector) +
                           "<animation animatestyle=\"0\"/>"
                           "<frame><layerstate path=\"0\" offsetx=\"1\"/></frame>"
                           "<frame><layerstate path=\"0\" offsetx=\"5\" visible=\"0\"/></frame>"),
         1,
         [](Document& d) {
             DocumentLayer* v = topLayer(d);
             ASSERT_EQ(d.animation.frameCount, 2);
             EXPECT_TRUE(v->frames[1].keyTransform);
             EXPECT_EQ(v->getTransformAt(1).offsetX, 5.0f);
             EXPECT_FALSE(v->frames[1].keyVisibility);
             EXPECT_FALSE(v->getVisibilityAt(1)); // frame 0's key governs
             EXPECT_FALSE(v->getVisibilityAt(0));
             EXPECT_EQ(d.master.frames.count, 2);
         }},
        {"legacy frames, animatestyle 2",
         docXml(kDims, std::string(kVector) +
                           "<animation animatestyle=\"2\"/>"
                           "<frame><layerstate path=\"0\"/></frame>"
                           "<frame><layerstate path=\"0\" visible=\"0\"/></frame>"),
         1,
         [](Document& d) {
             DocumentLayer* v = topLayer(d);
             EXPECT_TRUE(v->frames[1].keyVisibility);
             EXPECT_TRUE(v->getVisibilityAt(0));
             EXPECT_FALSE(v->getVisibilityAt(1));
         }},
        {"effectkeyframe rules",
         docXml(kDims, "<layer name=\"V\" path=\"0\" type=\"vector\">"
                       "<effectkeyframe type=\"990\" keyframe=\"3\"/>"
                       "<effect type=\"990\"><float name=\"amount\" value=\"20\"/></effect>"
                       "<effectkeyframe type=\"18\" keyframe=\"4\"/>"
                       "<effectkeyframe type=\"990\" keyframe=\"0\"/>"
                       "<effectkeyframe type=\"990\" keyframe=\"6\" enabled=\"0\">"
                       "<float name=\"amount\" value=\"30\"/></effectkeyframe>"
                       "<effect type=\"15\"/></layer>"),
         1,
         [](Document& d) {
             DocumentLayer* v = topLayer(d);
             ASSERT_EQ(v->effects.count, 1);
             ImageEffect* e = v->effects[0];
             ASSERT_EQ(e->keyframes.size(), 2u);
             EXPECT_EQ(e->keyframes[1].frame, 6);
             EXPECT_FALSE(e->keyframes[1].enabled);
             EXPECT_TRUE(e->keyframes[0].enabled);
             EXPECT_EQ(e->getParameter("amount", 0).getInt(), 20);
             EXPECT_EQ(e->getParameter("amount", 6).getInt(), 30);
         }},
    };
    registerTestEffect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = loadText(c.xml);
        ASSERT_EQ(l.result, c.result);
        EXPECT_FALSE(l.doc->loadIncomplete);
        c.check(*l.doc);
    }
}

TEST(ProjectFile, BitmapFramesFromFiles) {
    // frame 0's image comes from `file`; the first keyframes child never loads one.
    const IntImage first = testdoc::markedImage(8, 8, 1);
    const IntImage second = testdoc::markedImage(8, 8, 2, 3, 3);
    auto extra = [&](const std::string& folder) {
        ASSERT_TRUE(saveLayerImage(folder, "a", first));
        ASSERT_TRUE(saveLayerImage(folder, "b", second));
    };
    Loaded l = loadText(
        docXml(kDims, "<layer name=\"B\" path=\"0\" type=\"bitmap\" file=\"a.tsrz\"><keyframes>"
                      "<frame index=\"0\" keyimage=\"1\" imagefile=\"b.tsrz\"/>"
                      "<frame index=\"1\" keyimage=\"1\" imagefile=\"b.tsrz\"/>"
                      "<frame index=\"2\" keyimage=\"1\" imagefile=\"missing.tsrz\"/>"
                      "</keyframes></layer>"),
        extra);
    ASSERT_EQ(l.result, 1);
    DocumentLayer* b = topLayer(*l.doc);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->frames.count, 3);
    const FrameImageDataBitmap firstData(first);
    const FrameImageDataBitmap secondData(second);
    EXPECT_EQ(dumpFrameData(b->frames[0].image.get(), kFileDump),
              dumpFrameData(&firstData, kFileDump));
    EXPECT_EQ(dumpFrameData(b->frames[1].image.get(), kFileDump),
              dumpFrameData(&secondData, kFileDump));
    // A frame image that could not be read makes the load partial.
    EXPECT_TRUE(l.doc->loadIncomplete);
}

TEST(ProjectFile, HostileFiles) {
    struct Case {
        const char* what;
        std::string xml;
        int result;
        bool incomplete;
        int layers; // top-level layers after the load (when the result is not 0)
    };
    auto many = [](int n, const std::function<std::string(int)>& item) {
        std::string s;
        for (int i = 0; i < n; ++i) s += item(i);
        return s;
    };
    const std::string kept = "<layer name=\"ok\" path=\"0\" type=\"vector\"/>";
    std::string deep;
    std::string path;
    for (int d = 0; d < 200; ++d) {
        path += d ? " 0" : "0";
        deep += "<layer name=\"d\" path=\"" + path + "\" type=\"vector\"/>";
    }
    const std::vector<Case> cases = {
        {"no document", "<other/>", 0, false, 0},
        {"empty file", "", 0, false, 0},
        {"no dimensions", "<document version=\"7\">" + kept + "</document>", 0, false, 0},
        {"dimensions 10^9",
         docXml("width=\"1000000000\" height=\"8\" pixwidth=\"8\" pixheight=\"8\"", kept), 0, false,
         0},
        {"area over the limit",
         docXml("width=\"16384\" height=\"16384\" pixwidth=\"16384\" pixheight=\"16385\"", kept), 0,
         false, 0},
        {"width 0", docXml("width=\"0\" height=\"8\" pixwidth=\"8\" pixheight=\"8\"", kept), 0,
         false, 0},
        {"width nan", docXml("width=\"nan\" height=\"8\" pixwidth=\"8\" pixheight=\"8\"", kept), 0,
         false, 0},
        {"escaping image name",
         docXml(kDims,
                kept + "<layer name=\"x\" path=\"0\" type=\"bitmap\" file=\"../x.tsrz\"/>" + kept),
         1, true, 1},
        {"absolute image name",
         docXml(kDims, kept + "<layer name=\"x\" path=\"0\" type=\"bitmap\" "
                              "file=\"/etc/passwd\"/>"),
         1, true, 1},
        {"unknown type", docXml(kDims, kept + "<layer type=\"sound\"/>" + kept), 1, true, 1},
        {"frame index -1, 10^9 and huge",
         docXml(kDims, "<layer name=\"V\" path=\"0\" type=\"vector\"><keyframes>"
                       "<frame index=\"0\"/><frame index=\"-1\"/><frame index=\"1000000000\"/>"
                       "<frame index=\"99999999999999999999\"/><frame index=\"1\"/>"
                       "</keyframes></layer>"),
         1, false, 1},
        {"20000 frames",
         docXml(
             kDims,
             "<layer name=\"V\" path=\"0\" type=\"vector\"><keyframes>" +
                 many(20000, [](int i) { return "<frame index=\"" + std::to_string(i) + "\"/>"; }) +
                 "</keyframes></layer>"),
         1, false, 1},
        {"frames times layers",
         docXml(
             kDims,
             "<layer name=\"V\" path=\"0\" type=\"vector\"><keyframes>" +
                 many(10000, [](int i) { return "<frame index=\"" + std::to_string(i) + "\"/>"; }) +
                 "</keyframes></layer>" + many(600, [&](int) { return kept; })),
         0, false, 0},
        {"deep tree", docXml(kDims, deep), 1, false, 1},
        {"overflowing path token",
         docXml(kDims, kept + "<layer name=\"p\" path=\"99999999999999999999 3\" "
                              "type=\"vector\"/>"),
         1, false, 2},
        {"nan reals",
         docXml(std::string(kDims) + " framespersecond=\"nan\" duration=\"nan\"",
                "<layer name=\"n\" path=\"0\" type=\"vector\" opacity=\"nan\" scalex=\"nan\" "
                "rotation=\"inf\" offsetx=\"-nan\" pivotx=\"nan\" pivoty=\"1\" blendmode=\"99\">"
                "<keyframes><frame index=\"0\"/><frame index=\"1\" keytransform=\"1\" "
                "scalex=\"1e300\" offsety=\"nan\"/></keyframes></layer>"),
         1, false, 1},
        {"mismatched effect keyframes",
         docXml(kDims, "<layer name=\"V\" path=\"0\" type=\"vector\">"
                       "<effect type=\"990\" version=\"1\"/>"
                       "<effectkeyframe type=\"990\" version=\"99\" keyframe=\"5\">"
                       "<float name=\"amount\" value=\"1e30\"/>"
                       "<colorlist name=\"amount\"><color R=\"nan\"/></colorlist>"
                       "</effectkeyframe>"
                       "<effectkeyframe type=\"990\" keyframe=\"2000000000\"/></layer>"),
         1, false, 1},
        {"many effect keyframes",
         docXml(kDims, "<layer name=\"V\" path=\"0\" type=\"vector\"><effect type=\"990\"/>" +
                           many(15000,
                                [](int i) {
                                    return "<effectkeyframe type=\"990\" keyframe=\"" +
                                           std::to_string(15000 - i) + "\"/>";
                                }) +
                           "</layer>"),
         1, false, 1},
    };
    registerTestEffect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        Loaded l = loadText(c.xml);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, testlimits::seconds(5.0));
        ASSERT_EQ(l.result, c.result);
        if (c.result == 0) continue;
        EXPECT_EQ(l.doc->loadIncomplete, c.incomplete);
        EXPECT_EQ(l.doc->master.children.count, c.layers);
        EXPECT_LE(l.doc->animation.frameCount, 10000);
        for (DocumentLayer* layer : l.doc->collectLayers(true)) {
            EXPECT_EQ(layer->frames.count, l.doc->animation.frameCount);
            EXPECT_TRUE(std::isfinite(layer->opacity));
            EXPECT_GE(layer->blendMode, 0);
            EXPECT_LE(layer->blendMode, 11);
            for (const LayerFrame& cell : layer->frames) {
                EXPECT_TRUE(std::isfinite(cell.transform.scaleX));
                EXPECT_TRUE(std::isfinite(cell.transform.offsetY));
                EXPECT_TRUE(std::isfinite(cell.transform.rotation));
            }
            EXPECT_TRUE(std::isfinite(layer->pivot.x));
            for (ImageEffect* e : layer->effects) EXPECT_LE(e->keyframes.size(), 10001u);
        }
        EXPECT_GE(l.doc->animation.framesPerSecond, 0.01f);
        EXPECT_LE(l.doc->animation.framesPerSecond, 1000.0f);
    }
}

TEST(ProjectFile, GarbageArchive) {
    Scratch scratch;
    const std::string archive = scratch.base.file("junk.snf");
    ASSERT_TRUE(writeBytesFile(archive, "FILE\xff\xff\xff\x7f garbage"));
    Document doc(1, 1);
    EXPECT_EQ(doc.loadProject(scratch.folder(), archive), 0);
    EXPECT_EQ(doc.loadProject(scratch.folder(), scratch.base.file("missing.snf")), 0);
}

TEST(ProjectFile, FailedSaveKeepsTheLastGoodFile) {
    Scratch scratch;
    std::unique_ptr<Document> doc = richDocument();
    const std::string path = scratch.base.file("good.snf");
    ASSERT_TRUE(doc->saveProject(scratch.folder(), path, false));
    const std::string good = readBytesFile(path);
    ASSERT_FALSE(good.empty());
    doc->master.children[0]->name = QMString("changed");

    // The work folder does not exist: Document.xml and the images cannot be written.
    EXPECT_FALSE(doc->saveProject(scratch.base.file("nowhere") + "/", path, false));
    // A layer image cannot be written (a folder stands where the file goes).
    const std::string blocked = scratch.folder();
    ::mkdir((blocked + "image_0.tsrz").c_str(), 0700);
    EXPECT_FALSE(doc->saveProject(blocked, path, false));
    // The archive's folder does not exist.
    EXPECT_FALSE(doc->saveProject(scratch.folder(), scratch.base.file("no/such/dir.snf"), false));
    // The target is a folder.
    EXPECT_FALSE(doc->saveProject(scratch.folder(), scratch.base.path(), false));
    EXPECT_EQ(readBytesFile(path), good);
}

} // namespace

namespace {

// Twenty bitmap layers of different marked images, every third one with image keys at 1 and 3.
std::unique_ptr<Document> twentyLayers() {
    auto doc = testdoc::makeDocument(24, 16, 4);
    for (int l = 0; l < 20; ++l) {
        DocumentLayer* layer = testdoc::addBitmapLayer(
            *doc, testdoc::markedImage(24, 16, std::uint32_t(l), l % 7, l % 5, 3 + l % 4, 2), "L");
        if (l % 3 != 0) continue;
        for (int frame : {1, 3}) {
            layer->setKey(KEY_IMAGE, true, frame, false);
            layer->frames[frame].image = std::make_shared<FrameImageDataBitmap>(
                testdoc::markedImage(24, 16, std::uint32_t(100 + l * 4 + frame), frame, 1, 5, 4));
        }
        layer->compactImages();
    }
    doc->setCurrentFrame(0);
    doc->setCurrentLayer(&doc->master);
    return doc;
}

} // namespace

TEST(ProjectFile, ParallelAndSerialWritersAndReadersAgree) {
    registerTestEffect();
    Scratch scratch;
    docfixture::Rich rich = docfixture::makeRich();
    std::unique_ptr<Document> many = twentyLayers();
    const DumpOptions withReals{true, false};
    for (Document* doc : {rich.doc.get(), many.get()}) {
        for (bool asTemplate : {false, true}) {
            SCOPED_TRACE(asTemplate ? "template" : "project");
            const std::string serial = scratch.base.file("serial.snf");
            const std::string parallel = scratch.base.file("parallel.snf");
            ASSERT_TRUE(doc->saveProject(scratch.folder(), serial, asTemplate, false));
            ASSERT_TRUE(doc->saveProject(scratch.folder(), parallel, asTemplate, true));
            const std::string bytes = readBytesFile(serial);
            EXPECT_GT(bytes.size(), 0u);
            EXPECT_EQ(readBytesFile(parallel), bytes);

            Document one(1, 1), other(1, 1);
            EXPECT_EQ(one.loadProject(scratch.folder(), serial, false), 1);
            EXPECT_EQ(other.loadProject(scratch.folder(), serial, true), 1);
            EXPECT_EQ(dumpDocument(other, withReals), dumpDocument(one, withReals));
            EXPECT_EQ(compaction(other), compaction(one));
        }
    }
    // The 20-layer document stores 34 images, more than there are workers.
    const std::string names = readBytesFile(scratch.base.file("serial.snf"));
    EXPECT_NE(names.find("image_33.tsrz"), std::string::npos);
    EXPECT_EQ(names.find("image_34.tsrz"), std::string::npos);
}

// A work folder that still holds files of an earlier project: none of them may be read as part
// of this one, and a file that unpacks only in part loads what came out, marked incomplete.
TEST(ProjectFile, StaleFilesAndDamagedArchives) {
    Scratch scratch;
    std::unique_ptr<Document> doc = twentyLayers();
    const std::string path = scratch.base.file("p.snf");
    ASSERT_TRUE(doc->saveProject(scratch.folder(), path, false));

    // An archive holding only a Document.xml that names image_0.tsrz, unpacked where another
    // project's image_0.tsrz and Document.xml lie.
    const std::string source = scratch.folder();
    ASSERT_TRUE(writeBytesFile(source + "Document.xml",
                               "<document version=\"7\"><dimensions width=\"24\" height=\"16\" "
                               "pixwidth=\"24\" pixheight=\"16\"/><layer name=\"x\" "
                               "path=\"0\" type=\"bitmap\" file=\"image_0.tsrz\"/></document>"));
    const std::string lone = scratch.base.file("lone.snf");
    ASSERT_TRUE(FolderArchive::pack(QMString(source.c_str()), QMString(lone.c_str())));
    const std::string stale = scratch.folder();
    Document first(1, 1);
    ASSERT_EQ(first.loadProject(stale, path), 1);
    ASSERT_TRUE(std::filesystem::exists(stale + "image_0.tsrz"));
    for (bool parallel : {false, true}) {
        Document second(1, 1);
        EXPECT_EQ(second.loadProject(stale, lone, parallel), 1);
        EXPECT_TRUE(second.loadIncomplete);
        EXPECT_EQ(second.master.children.count, 0);
    }

    // A record cut short after every file: all of them load, but the file is damaged.
    const std::string whole = readBytesFile(path);
    const std::string cut = scratch.base.file("cut.snf");
    ASSERT_TRUE(writeBytesFile(cut, whole + std::string("FILE\x05\0\0\0ima", 11)));
    Document partial(1, 1);
    EXPECT_EQ(partial.loadProject(scratch.folder(), cut), 1);
    EXPECT_TRUE(partial.loadIncomplete);
    EXPECT_EQ(partial.master.children.count, 20);
    // Cut before Document.xml was whole: nothing is read.
    ASSERT_TRUE(writeBytesFile(cut, whole.substr(0, 20)));
    Document none(1, 1);
    EXPECT_EQ(none.loadProject(scratch.folder(), cut), 0);
}

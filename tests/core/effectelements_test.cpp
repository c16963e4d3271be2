// Effect and value elements: every registered effect survives a write and a read with its
// keyframes, the value elements have the exact text the files hold, and hostile values are held
// to the parameters' bounds without crashing.
#include "core/effectelements.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "core/imageeffect/imageeffectparticles.h"
#include "core/imageeffect/imageeffectrestrictpalettelegacy.h"
#include "core/imageeffect/imageeffecttext.h"
#include "core/layerimagefile.h"
#include "std_core/data/qmxmlnode.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Every kind of parameter, with bounds, so that the value codecs and clamps are seen together.
class ValuesEffect : public ImageEffect {
public:
    // The XML strings in the tests below spell this number out as type="995", so a change here
    // must be made in them too.
    static constexpr int kType = 995;
    // The order of these declarations matters. Tests reach parameters by index (1 is count, 2
    // amount, 3 mode, 4 colors, 6 pattern), ExactValueText expects the elements in this order, and
    // KeyframeMergeKeepsShapes drops whichever parameter comes last. HostileEffectElements also
    // relies on the defaults and bounds given here.
    explicit ValuesEffect(bool enabled) : ImageEffect(enabled) {
        QMParameter flag("flag");
        flag.initBool();
        declared().push_back(flag);
        QMParameter count("count");
        count.initInt(5, true, true, 0, 100);
        declared().push_back(count);
        QMParameter amount("amount");
        amount.initDouble(0.5, true, true, -1.0, 1.0);
        declared().push_back(amount);
        QMParameter mode("mode");
        mode.initChoice({"a", "b", "c"}, 0);
        declared().push_back(mode);
        QMParameter colors("colors");
        colors.initColorList({QMDoubleColor(1, 1, 1, 1)}, true, 1, 4);
        declared().push_back(colors);
        QMParameter direction("direction");
        direction.initPoint2D(Point2f{1.0f, 0.0f});
        declared().push_back(direction);
        QMParameter pattern("pattern");
        pattern.initImage();
        declared().push_back(pattern);
        QMParameter label("label");
        label.initString("kept out of files");
        declared().push_back(label);
    }
    const char* getName() const override { return "Values"; }
    int getType() const override { return kType; }
    void apply(IntImage&, const EffectRenderContext&) override {}
    // The new effect starts from the declared defaults and takes over only the enabled state at
    // frame 0, not the parameter values.
    ImageEffect* createNew() const override { return new ValuesEffect(isEnabledAtFrame(0)); }
};

// The function-local static makes the registration happen once, however many callers there are.
// Each test that needs type 995 calls this itself, so it also works when it is run alone through a
// filter.
void registerValuesEffect() {
    static const bool done = [] {
        addEffectPrototypeForTesting(new ValuesEffect(false));
        return true;
    }();
    (void)done;
}

// Returns the text of a node as written at indentation level 0. open_memstream allocates the
// buffer and leaves it to the caller to free.
std::string xmlText(const QMXmlNode& node) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    node.write(file, 0);
    // The stream must be closed before buffer and size are read, because they are only brought up
    // to date by a flush or a close.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Returns a copy of the first top-level element, since root dies with the call. Text that gives no
// element yields an empty node, so a mistyped test string shows up as a failed expectation and not
// as an index out of range.
QMXmlNode parse(const std::string& text) {
    QMXmlNode root;
    root.readText(text.data(), text.size());
    return root.childCount() > 0 ? root.children[0] : QMXmlNode();
}

// Fills the image with a pattern that depends on position and seed, so shifted or swapped bytes
// are noticed. With seed 0 the bytes run 0, 37, 74 and so on and wrap at 256: byte 7 is 259,
// stored as 3.
IntImage tinyImage(int w, int h, int seed) {
    IntImage image(w, h, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (std::size_t i = 0; i < image.getByteCount(); ++i)
        image.getData8()[i] = std::uint8_t(i * 37 + seed);
    return image;
}

// A value other than the declared one that a file can hold exactly (six decimals, k / 255 for
// colours), different for each keyframe k.
void changeValue(QMParameter& p, int k) {
    switch (p.myType) {
    case QMParameter::TYPE_BOOL:
        // A bool has only two values, so an even k flips the current one and an odd k leaves it.
        p.setBool(k % 2 == 0 ? !p.getBool() : p.getBool());
        break;
    case QMParameter::TYPE_INT: {
        const IntWithLimits& r = p.getIntRange();
        int v = p.getInt() + k + 1;
        // Going past the maximum would leave the bounds, so the value starts again at the minimum.
        // With bounds 0..100 and a current value of 100, k = 0 gives 101 and therefore 0. Without
        // a minimum it steps down from the maximum instead.
        if (r.hasMax && v > r.max) v = (r.hasMin ? r.min : r.max - 1 - k);
        p.setInt(v);
        break;
    }
    case QMParameter::TYPE_DOUBLE: {
        const DoubleWithLimits& r = p.getDoubleRange();
        // With both bounds the value is a point on a grid of eighths across the range, whatever
        // the current value is: for -1..1, k = 0, 1, 2 give -0.75, -0.5 and -0.25. Otherwise the
        // current value moves up by 0.125 * (k + 1).
        double v = r.hasMin && r.hasMax ? r.min + (r.max - r.min) * (k + 1) / 8.0
                                        : p.getDouble() + 0.125 * (k + 1);
        // The step 1/64 is 0.015625, which has just six decimals and is also exact in binary, so
        // sameValue can compare with == after the text form.
        v = std::floor(v * 64.0) / 64.0; // exact in six decimals
        p.setDouble(v);
        break;
    }
    case QMParameter::TYPE_CHOICE: {
        const int n = int(p.getChoice().labels.size());
        // The check on n keeps the modulo from dividing by zero when a choice has no labels. With
        // three labels and index 0, k = 0 selects 1 and k = 1 selects 2.
        if (n > 0) p.setChoiceIndex((p.getChoiceIndex() + k + 1) % n);
        break;
    }
    case QMParameter::TYPE_COLOR_LIST: {
        std::vector<QMDoubleColor> colors = p.getColorList().colors;
        // An empty list gets one entry, so that at least one colour goes through the file form.
        // Otherwise the list keeps its length, which therefore stays within the declared limits. A
        // colour list element stores channels times 255, so these fractions are written as whole
        // numbers, for example 10.000000 for 10 / 255.
        if (colors.empty()) colors.resize(1);
        for (std::size_t i = 0; i < colors.size(); ++i)
            colors[i] =
                QMDoubleColor((10 + k) / 255.0, (100 + i) / 255.0, 200 / 255.0, (255 - k) / 255.0);
        p.setColorList(colors);
        break;
    }
    case QMParameter::TYPE_POINT_2D:
        p.setPoint2D(Point2f{0.25f * (k + 1), -0.5f});
        break;
    case QMParameter::TYPE_IMAGE:
        // The width grows with k, so a keyframe that received another one's image differs in size
        // as well as in bytes.
        p.setImage(tinyImage(2 + k, 1, k));
        break;
    // Kinds without a case keep their value. Strings and single colours are among them, and the
    // round trip does not compare those.
    default:
        break;
    }
}

::testing::AssertionResult sameValue(const QMParameter& a, const QMParameter& b) {
    // The comparisons below are exact, without tolerance. That holds only for values that survive
    // six decimals, which is what changeValue picks. Key and kind are checked first because the
    // getters that follow are chosen by a's kind and used on both parameters.
    if (a.key != b.key || a.myType != b.myType)
        return ::testing::AssertionFailure() << a.key << " / " << b.key << ": kind differs";
    bool same = true;
    switch (a.myType) {
    case QMParameter::TYPE_BOOL:
        same = a.getBool() == b.getBool();
        break;
    case QMParameter::TYPE_INT:
        same = a.getInt() == b.getInt();
        break;
    case QMParameter::TYPE_DOUBLE:
        same = a.getDouble() == b.getDouble();
        break;
    case QMParameter::TYPE_CHOICE:
        same = a.getChoiceIndex() == b.getChoiceIndex();
        break;
    case QMParameter::TYPE_COLOR_LIST:
        same = a.getColorList().colors == b.getColorList().colors;
        break;
    case QMParameter::TYPE_POINT_2D:
        same = a.getPoint2D().x == b.getPoint2D().x && a.getPoint2D().y == b.getPoint2D().y;
        break;
    case QMParameter::TYPE_IMAGE: {
        const IntImage& x = a.getImage();
        const IntImage& y = b.getImage();
        // An empty image ends the comparison after its size, so the data pointers are not touched.
        // The byte counts must agree before std::equal runs, since it reads as many bytes from y
        // as x has.
        same = x.getWidth() == y.getWidth() && x.getHeight() == y.getHeight() &&
               (x.getByteCount() == 0 ||
                (x.getByteCount() == y.getByteCount() &&
                 std::equal(x.getData8(), x.getData8() + x.getByteCount(), y.getData8())));
        break;
    }
    // A kind without a case counts as equal, so a new stored kind needs a case here before the
    // round trip really compares it.
    default:
        break;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.key << ": value differs";
}

// Writes every keyframe as the project writer does and reads them back as its reader does.
std::unique_ptr<ImageEffect> writeAndRead(ImageEffect& effect, std::string* text = nullptr) {
    // Each keyframe becomes a sibling under parent: the first is an effect element, the later ones
    // are effectkeyframe elements. Reading walks the same node tree, not the text; the text is
    // only handed back for comparison and for failure messages.
    QMXmlNode parent;
    for (const EffectKeyframe& k : effect.keyframes) writeEffect(&effect, &parent, k.frame);
    if (text) *text = xmlText(parent);
    std::unique_ptr<ImageEffect> read;
    for (const QMXmlNode& child : parent.children) {
        if (child.name == "effect") {
            // The folder does not exist, so whatever is read has to come from the element itself.
            read.reset(readEffect(child, "/nonexistent/"));
        } else if (read) {
            // A later keyframe is first read as an effect of its own, whose values are then merged
            // into the main effect at the frame named by the element. The temporary is freed at
            // the end of each pass. Elements that come before the first effect are skipped,
            // because there is nothing to merge into yet.
            std::unique_ptr<ImageEffect> keyframe(readEffect(child, "/nonexistent/"));
            if (keyframe) {
                // A missing attribute gives 0, and mergeEffectKeyframe refuses frame 0, so the
                // expectation below reports it.
                const int frame = std::stoi(child.getAttribute("keyframe", "0"));
                EXPECT_TRUE(mergeEffectKeyframe(*read, *keyframe, frame));
            }
        }
    }
    // Null when no effect could be read; callers that use the result must check it.
    return read;
}

// The parameter is the type number and not a prototype pointer. The test looks the prototype up
// again, and the number also gives each instance a stable name.
class RegisteredEffect : public ::testing::TestWithParam<int> {};

TEST_P(RegisteredEffect, KeyframesRoundTrip) {
    registerValuesEffect();
    const ImageEffect* prototype = nullptr;
    for (ImageEffect* e : effectPrototypes())
        if (e->getType() == GetParam()) prototype = e;
    ASSERT_TRUE(prototype);
    std::unique_ptr<ImageEffect> effect(prototype->duplicate());
    // Prototypes may be registered disabled, as ValuesEffect is. Starting from enabled makes the
    // disabled middle keyframe below stand out.
    effect->setEnabledAtFrame(true, 0);
    // Effects with parameters get keyframes at 0, 4 and 10, each with its own values; an effect
    // without parameters is written with what it already has.
    if (effect->getParameterCount() > 0) {
        for (QMParameter& p : effect->keyframes[0].params) changeValue(p, 0);
        effect->setKeyframe(4, true, {});
        effect->setKeyframe(10, true, {});
        for (int k = 1; k <= 2; ++k)
            for (QMParameter& p : effect->keyframes[std::size_t(k)].params) changeValue(p, k);
        // Only the middle keyframe is disabled, so a reader that took the enabled state from the
        // first keyframe for all of them would fail.
        effect->keyframes[1].enabled = false;
    }
    // The members set here and in the next two blocks are plain settings outside the parameter
    // list, so changeValue does not reach them. The reals are exact in binary and in six decimals.
    // Alpha is 1.0 because the text colour is stored without it.
    if (auto* text = dynamic_cast<ImageEffectText*>(effect.get())) {
        text->color = QMDoubleColor(10 / 255.0, 20 / 255.0, 30 / 255.0, 1.0);
        text->fontSize = 40.5f;
        text->lineHeight = 1.25f;
        text->opacity = 0.75f;
        text->alignment = 7;
        text->setDisplayText("Score > 10 & \"more\" <b>");
        text->antiAliasing = true;
    }

    // The negative seed shows that the sign is kept. These settings are compared as a whole
    // through ParticleSettings further down.
    if (auto* particles = dynamic_cast<ImageEffectParticles*>(effect.get())) {
        particles->pDirection = Point2f{0.5f, -1.0f};
        particles->pSpeed = 12.5f;
        particles->pNumParticles = 7;
        particles->pRandomSeed = -3;
        particles->pParticleType = ParticleSettings::PARTICLES_BURST;
        particles->pOpacityDelayRange = 0.25f;
    }
    // The two lists differ in length, so mixing them up is noticed. The channels are on a 0..255
    // scale, and 100.5 checks that a fraction is not rounded to a byte.
    if (auto* palette = dynamic_cast<ImageEffectRestrictPaletteLegacy*>(effect.get())) {
        palette->maincolors.append(QMRGBColor(1, 2, 3, 255));
        palette->maincolors.append(QMRGBColor(200, 100.5f, 0, 128));
        palette->remapcolors.append(QMRGBColor(9, 8, 7, 6));
        palette->doremap = true;
    }

    std::string written;
    std::unique_ptr<ImageEffect> read = writeAndRead(*effect, &written);
    ASSERT_TRUE(read) << written;
    EXPECT_EQ(read->getType(), effect->getType());
    EXPECT_EQ(read->getVersion(), effect->getVersion());
    // This has to be an assert, because the loop below indexes the read keyframes with the written
    // count. The same goes for the parameter counts inside the loop.
    ASSERT_EQ(read->keyframes.size(), effect->keyframes.size()) << written;
    for (std::size_t k = 0; k < effect->keyframes.size(); ++k) {
        const EffectKeyframe& a = effect->keyframes[k];
        const EffectKeyframe& b = read->keyframes[k];
        EXPECT_EQ(a.frame, b.frame);
        EXPECT_EQ(a.enabled, b.enabled) << "keyframe " << k;
        ASSERT_EQ(a.params.size(), b.params.size());
        for (std::size_t i = 0; i < a.params.size(); ++i) {
            if (a.params[i].myType == QMParameter::TYPE_STRING ||
                a.params[i].myType == QMParameter::TYPE_COLOR)
                continue; // not stored
            EXPECT_TRUE(sameValue(a.params[i], b.params[i])) << "keyframe " << k;
        }
    }
    if (auto* particles = dynamic_cast<ImageEffectParticles*>(effect.get())) {
        // A dynamic_cast to a reference throws when the class is wrong, so a mismatch fails the
        // test at once without a null check.
        const ParticleSettings& back = dynamic_cast<ImageEffectParticles&>(*read);
        EXPECT_TRUE(back == *particles);
    }
    if (auto* palette = dynamic_cast<ImageEffectRestrictPaletteLegacy*>(effect.get())) {
        auto& back = dynamic_cast<ImageEffectRestrictPaletteLegacy&>(*read);
        EXPECT_EQ(back.maincolors.toStdVector(), palette->maincolors.toStdVector());
        EXPECT_EQ(back.remapcolors.toStdVector(), palette->remapcolors.toStdVector());
        EXPECT_TRUE(back.doremap);
    }
    // Plain settings and everything else the elements hold: writing the read effect again gives
    // the same text.
    std::string again;
    // The text effect's settings have no comparison of their own above, so this second pass is
    // what checks them: a setting lost or altered in reading would change the second text.
    writeAndRead(*read, &again);
    EXPECT_EQ(again, written);
}

// gtest calls this while it sets up the parameterised tests, before any test body runs. It
// therefore has to register ValuesEffect itself, or type 995 would get no instance.
std::vector<int> registeredTypes() {
    registerValuesEffect();
    std::vector<int> types;
    for (ImageEffect* e : effectPrototypes()) types.push_back(e->getType());
    return types;
}

// gtest requires unique instance names made of letters, digits and underscores. Names such as
// Type995 meet this as long as no two prototypes share a type number.
INSTANTIATE_TEST_SUITE_P(All, RegisteredEffect, ::testing::ValuesIn(registeredTypes()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

TEST(EffectElements, ExactValueText) {
    registerValuesEffect();
    ValuesEffect effect(true);
    effect.keyframes[0].params[1].setInt(7);
    effect.keyframes[0].params[3].setChoiceIndex(2);
    effect.keyframes[0].params[4].setColorList({QMDoubleColor(0.5, 0.25, 1, 1)});
    effect.keyframes[0].params[6].setImage(tinyImage(2, 1, 0));
    QMXmlNode parent;
    writeEffect(&effect, &parent, 0);
    const std::string expected =
        "<effect enabled=\"1\" type=\"995\" name=\"Values\" version=\"1\" keyframe=\"0\">\r\n"
        "  <boolean name=\"flag\" value=\"0\"></boolean>\r\n"
        "  <float name=\"count\" value=\"7.000000\"></float>\r\n"
        "  <float name=\"amount\" value=\"0.500000\"></float>\r\n"
        "  <float name=\"mode\" value=\"2.000000\"></float>\r\n"
        "  <colorlist name=\"colors\">\r\n"
        "    <color R=\"127.500000\" G=\"63.750000\" B=\"255.000000\" A=\"255.000000\"></color>\r\n"
        "  </colorlist>\r\n"
        "  <point2d name=\"direction\" x=\"1.000000\" y=\"0.000000\"></point2d>\r\n";
    const std::string text = xmlText(parent.children[0]);
    // Only the beginning is compared, because the image element follows; it is checked attribute
    // by attribute below.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    const QMXmlNode* image = nullptr;
    for (const QMXmlNode& c : parent.children[0].children)
        if (c.name == "image") image = &c;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->attributeNames,
              (std::vector<std::string>{"name", "format", "width", "height", "buffer"}));
    // Two pixels of four bytes make 8 bytes, and base64 turns every started group of 3 bytes into
    // 4 characters: 3 groups, 12 characters.
    EXPECT_EQ(image->getAttribute("buffer", "").size(), 12u); // 8 bytes
    EXPECT_EQ(image->getAttribute("width", ""), "2");

    // A later keyframe of an effect is an effectkeyframe with its frame.
    effect.setKeyframe(10, true, {});
    // writeEffect appends to parent, so this keyframe becomes its second child.
    writeEffect(&effect, &parent, 10);
    EXPECT_EQ(parent.children[1].name, "effectkeyframe");
    EXPECT_EQ(parent.children[1].getAttribute("keyframe", ""), "10");
}

TEST(EffectElements, ValueReadersTable) {
    struct Case {
        const char* xml;
        int width; // of readImageValue
    };
    // An image is accepted only from an image element with format rgba8, positive sizes and a
    // buffer of exactly width * height * 4 bytes; otherwise the width is 0. The row 1073741824 × 1
    // × 4 also wraps to 0 in 32 bits. In the row with -2 and -1 the product is 8 and matches the
    // buffer length, so the signs have to be checked separately.
    const Case images[] = {
        {"<image name=\"p\" format=\"rgba8\" width=\"2\" height=\"1\" buffer=\"AAECAwQFBgc=\"/>",
         2},
        // 7 bytes for a 2 × 1 image
        {"<image name=\"p\" format=\"rgba8\" width=\"2\" height=\"1\" buffer=\"AAECAwQFBg==\"/>",
         0},
        {"<image name=\"p\" format=\"rgb8\" width=\"2\" height=\"1\" buffer=\"AAECAwQFBgc=\"/>", 0},
        {"<image name=\"p\" format=\"rgba8\" width=\"0\" height=\"1\" buffer=\"AAECAwQFBgc=\"/>",
         0},
        // 65536 × 65536 × 4 overflows 32 bits to 0: an empty buffer must not match
        {"<image name=\"p\" format=\"rgba8\" width=\"65536\" height=\"65536\" buffer=\"AA==\"/>",
         0},
        {"<image name=\"p\" format=\"rgba8\" width=\"1073741824\" height=\"1\" buffer=\"AAAA\"/>",
         0},
        {"<image name=\"p\" format=\"rgba8\" width=\"-2\" height=\"-1\" buffer=\"AAECAwQFBgc=\"/>",
         0},
        {"<float name=\"p\" value=\"1\"/>", 0},
    };
    for (const Case& c : images) {
        const IntImage image = readImageValue(parse(c.xml));
        EXPECT_EQ(image.getWidth(), c.width) << c.xml;
        // A refused image still has the RGBA format, so callers get the same kind of image either
        // way.
        EXPECT_EQ(image.getPixelFormat(), IntImage::INT_IMG_RGBA) << c.xml;
    }
    // Relies on the first table row being the valid one. The last byte shows that the whole buffer
    // was decoded.
    const IntImage two = readImageValue(parse(images[0].xml));
    EXPECT_EQ(two.getData8()[7], 7);

    EXPECT_EQ(readFloatValue(parse("<float name=\"a\" value=\"2.500000\"/>")), 2.5);
    // The fallback is used for a missing value and for one that is not finite.
    EXPECT_EQ(readFloatValue(parse("<float name=\"a\" value=\"nan\"/>"), 3.0), 3.0);
    EXPECT_EQ(readFloatValue(parse("<float name=\"a\" value=\"-inf\"/>"), 3.0), 3.0);
    EXPECT_EQ(readFloatValue(parse("<float name=\"a\"/>"), 3.0), 3.0);
    // A wrong element kind is a different case from a missing value: it reads as 0 and the
    // fallback is ignored. The boolean reader likewise returns false for a float element, even one
    // with value 1.
    EXPECT_EQ(readFloatValue(parse("<boolean name=\"a\" value=\"1\"/>"), 3.0), 0.0);
    EXPECT_TRUE(readBooleanValue(parse("<boolean name=\"a\" value=\"5\"/>")));
    EXPECT_FALSE(readBooleanValue(parse("<float name=\"a\" value=\"1\"/>")));
    EXPECT_EQ(readStringValue(parse("<string name=\"a\" value=\"x &gt; y\"/>")), "x > y");

    const QMArray<QMRGBColor> colors =
        readColorList(parse("<colorlist name=\"c\"><color R=\"300\" G=\"nan\" B=\"-4\"/>"
                            "<other R=\"1\"/><color R=\"1.5\" G=\"2\" B=\"3\" A=\"4\"/>"
                            "</colorlist>"));
    ASSERT_EQ(colors.count, 2);
    // Each channel is handled alone: 300 is held to 255, nan and -4 become 0, and the missing
    // alpha becomes 255. The element named other is skipped, which is why the count is 2.
    EXPECT_EQ(colors[0], QMRGBColor(255, 0, 0, 255));
    EXPECT_EQ(colors[1], QMRGBColor(1.5f, 2, 3, 4));
    EXPECT_EQ(readColorList(parse("<float name=\"c\"/>")).count, 0);

    const Point2f p = readPoint2dValue(parse("<point2d name=\"d\" x=\"1e300\" y=\"-2.5\"/>"));
    // 1e300 is finite as a double but does not fit a float, so it reads as 0. The other coordinate
    // is kept.
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, -2.5f);

    const QMDoubleColor three = textToDoubleColor("0.5 0.5 0.5");
    EXPECT_EQ(three, QMDoubleColor(0.5, 0.5, 0.5, 1.0));
    // An unreadable channel becomes 0 without shifting the ones after it. Missing colour channels
    // are 0 and a missing alpha is 1.
    EXPECT_EQ(textToDoubleColor("nan 0.25"), QMDoubleColor(0, 0.25, 0, 1));
    EXPECT_EQ(doubleColorToText(QMDoubleColor(1, 0.5, 0, 1)),
              "1.000000 0.500000 0.000000 1.000000");
}

TEST(EffectElements, ShapesRoundTripAndLegacyRules) {
    VectorShape shape;
    shape.isfilled = false;
    shape.strokewidth = 2.5f;
    shape.fillcolor = QMDoubleColor(0.25, 0.5, 0.75, 1.0);
    Curve curve;
    CurveNode a;
    a.pos = Point2f{1, 2};
    a.inhandle = Point2f{0, 2};
    a.outhandle = Point2f{2, 2};
    a.continuity = 1;
    CurveNode b;
    b.pos = Point2f{5, 6};
    b.inhandle = Point2f{4, 5};
    b.outhandle = Point2f{7, 9};
    curve.nodes = {a, b};
    curve.isclosed = true;
    // A closed flag on a curve with a single node is not kept: it is written as 0 and so comes
    // back open, while the two-node curve stays closed.
    Curve lone;
    lone.nodes = {b};
    lone.isclosed = true;
    shape.curves = {curve, lone};

    QMXmlNode parent;
    ASSERT_TRUE(writeShape(&parent, shape));
    // A default shape gives null and leaves no element behind, which the single shape read back
    // below confirms.
    EXPECT_EQ(writeShape(&parent, VectorShape()), nullptr);
    const QMXmlNode& written = parent.children[0];
    EXPECT_EQ(written.getAttribute("strokewidth", ""), "2.500000");
    EXPECT_EQ(written.children[0].getAttribute("isclosed", ""), "1");
    EXPECT_EQ(written.children[1].getAttribute("isclosed", ""), "0"); // one node
    EXPECT_EQ(written.children[0].children[0].attributeNames,
              (std::vector<std::string>{"inhandle", "pos", "outhandle", "continuity"}));
    EXPECT_EQ(written.children[0].children[0].getAttribute("pos", ""), "1.000000 2.000000");

    const std::vector<VectorShape> read = readShapes(parent);
    ASSERT_EQ(read.size(), 1u);
    // The width is written as 2.500000, but the fraction is lost in reading.
    EXPECT_EQ(read[0].strokewidth, 2.0f); // read as an integer
    EXPECT_FALSE(read[0].isfilled);
    EXPECT_TRUE(read[0].hasstroke);
    EXPECT_EQ(read[0].fillcolor, shape.fillcolor);
    ASSERT_EQ(read[0].curves.size(), 2u);
    EXPECT_TRUE(read[0].curves[0].isclosed);
    EXPECT_FALSE(read[0].curves[1].isclosed);
    const CurveNode& n = read[0].curves[0].nodes[0];
    EXPECT_EQ(n.continuity, 1);
    EXPECT_EQ(n.pos, a.pos);
    EXPECT_EQ(n.inhandle, a.inhandle);
    EXPECT_EQ(n.outhandle, a.outhandle);
    EXPECT_EQ(read[0].curves[0].nodes[1].outhandle, b.outhandle);

    // Defaults, clamped colours, non-finite coordinates and a huge continuity.
    const std::vector<VectorShape> hostile = readShapes(
        parse("<bezierimage><shape fillcolor=\"2 -1 nan\" strokewidth=\"1e30\"><curve>"
              "<node pos=\"nan 3\" continuity=\"99999999999\"/><junk/></curve><junk/></shape>"
              "<other/></bezierimage>"));
    ASSERT_EQ(hostile.size(), 1u);
    // 2 is held to 1, -1 to 0, nan becomes 0, and the missing alpha becomes 1.
    EXPECT_EQ(hostile[0].fillcolor, QMDoubleColor(1, 0, 0, 1));
    // The element has no strokecolor, so this is the default; it only happens to equal the clamped
    // fill colour above.
    EXPECT_EQ(hostile[0].strokecolor, QMDoubleColor(1, 0, 0, 1));
    ASSERT_EQ(hostile[0].curves.size(), 1u);
    ASSERT_EQ(hostile[0].curves[0].nodes.size(), 1u);
    EXPECT_EQ(hostile[0].curves[0].nodes[0].pos, (Point2f{0, 3}));
    // 99999999999 does not fit a 32-bit int and reads as 0. The junk elements add neither nodes
    // nor curves, as the sizes above show.
    EXPECT_EQ(hostile[0].curves[0].nodes[0].continuity, 0);
}

// Six decimals do not hold a byte over 255 exactly (208 / 255 is written 0.815686, which times
// 255 is just below 208); every byte colour must still come back as the one saved, which the
// rasteriser's truncation then draws unchanged.
TEST(EffectElements, ShapeByteColoursSurviveSixDecimals) {
    // Goes through every byte value. The channels use k rising and falling as well as the fixed
    // ends 0 and 1, so a value that is only right in one position is noticed.
    for (int k = 0; k < 256; ++k) {
        VectorShape shape;
        const double c = k / 255.0;
        shape.fillcolor = QMDoubleColor(c, (255 - k) / 255.0, c, 1.0);
        shape.strokecolor = QMDoubleColor(0.0, c, 1.0, c);
        // A default shape would not be written at all, so it gets one curve with one node.
        shape.curves.emplace_back();
        shape.curves[0].nodes.emplace_back();
        QMXmlNode parent;
        ASSERT_TRUE(writeShape(&parent, shape));
        const std::vector<VectorShape> read = readShapes(parent);
        ASSERT_EQ(read.size(), 1u);
        // Exact equality holds only because the reader moves a channel lying very close to a byte
        // over 255 onto that byte. For k = 208 the text 0.815686 times 255 is about 207.99993,
        // which is moved to 208 / 255.
        EXPECT_EQ(read[0].fillcolor, shape.fillcolor) << k;
        EXPECT_EQ(read[0].strokecolor, shape.strokecolor) << k;
    }
    // A file saved before this reading holds the same text; a channel that is no byte stays.
    const std::vector<VectorShape> old =
        readShapes(parse("<bezierimage><shape fillcolor=\"0.815686 0.5 0.000001 1.000000\"></shape>"
                         "</bezierimage>"));
    ASSERT_EQ(old.size(), 1u);
    // 0.5 is 127.5 bytes, halfway between two, so it stays as it is. 0.000001 is about 0.000255 of
    // a byte and becomes 0.
    EXPECT_EQ(old[0].fillcolor, QMDoubleColor(208 / 255.0, 0.5, 0.0, 1.0));
}

TEST(EffectElements, HostileEffectElements) {
    registerValuesEffect();
    struct Case {
        const char* xml;
        bool created;
        int count;     // "count" afterwards (declared 5, bounds 0..100)
        double amount; // declared 0.5, bounds -1..1
        int mode;      // three labels
        bool enabled;
    };
    // Finite numbers outside the bounds go to the nearer bound: 1e12 gives count 100, -7 gives
    // amount -1, and mode 99 gives the last index, 2. A nan keeps the declared value. In the row
    // with a boolean named count, the float reader returns 0 for the wrong kind, so count ends at
    // 0 and not at 5. A missing enabled attribute means enabled.
    const Case cases[] = {
        {"<effect type=\"995\"/>", true, 5, 0.5, 0, true},
        {"<effect type=\"995\" enabled=\"0\"><float name=\"count\" value=\"1e12\"/>"
         "<float name=\"amount\" value=\"nan\"/><float name=\"mode\" value=\"99\"/></effect>",
         true, 100, 0.5, 2, false},
        {"<effect type=\"995\"><float name=\"count\" value=\"-1e12\"/>"
         "<float name=\"amount\" value=\"-7\"/><float name=\"mode\" value=\"-5\"/></effect>",
         true, 0, -1.0, 0, true},
        // another element kind reads as its empty value
        {"<effect type=\"995\"><boolean name=\"count\" value=\"1\"/>"
         "<float name=\"nosuch\" value=\"3\"/></effect>",
         true, 0, 0.5, 0, true},
        {"<effect type=\"15\"/>", false, 0, 0, 0, false},
        {"<effect/>", false, 0, 0, 0, false},
        {"<effect type=\"x\"/>", false, 0, 0, 0, false},
        {"<effect type=\"99999999999999\"/>", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ImageEffect> effect(readEffect(parse(c.xml), "/nonexistent/"));
        // An unusable type gives null and not a default effect. The other columns of those rows
        // are placeholders that are not looked at.
        ASSERT_EQ(effect != nullptr, c.created) << c.xml;
        if (!effect) continue;
        EXPECT_EQ(effect->getParameter("count", 0).getInt(), c.count) << c.xml;
        EXPECT_EQ(effect->getParameter("amount", 0).getDouble(), c.amount) << c.xml;
        EXPECT_EQ(effect->getParameter("mode", 0).getChoiceIndex(), c.mode) << c.xml;
        EXPECT_EQ(effect->isEnabledAtFrame(0), c.enabled) << c.xml;
    }
}

TEST(EffectElements, KeyframeMergeKeepsShapes) {
    registerValuesEffect();
    ValuesEffect target(true);
    // The source keyframe is disabled while the target is enabled, so the check on
    // keyframes[1].enabled shows that the state comes from the source.
    ValuesEffect keyframe(false);
    keyframe.keyframes[0].params[1].setInt(42);
    // A parameter set rebuilt by another version: the same index with another kind or key.
    keyframe.keyframes[0].params[2].key = "renamed";
    // The source now has one parameter fewer. The merged keyframe must still have as many as the
    // target's first one.
    keyframe.keyframes[0].params.pop_back();
    // The values come from the source's own first keyframe; the frame they go to is given only by
    // the last argument.
    EXPECT_TRUE(mergeEffectKeyframe(target, keyframe, 10));
    ASSERT_EQ(target.keyframes.size(), 2u);
    EXPECT_EQ(target.keyframes[1].frame, 10);
    EXPECT_FALSE(target.keyframes[1].enabled);
    EXPECT_EQ(target.getParameter("count", 10).getInt(), 42);
    EXPECT_EQ(target.getParameter("amount", 10).getDouble(), 0.5);
    EXPECT_EQ(target.keyframes[1].params.size(), target.keyframes[0].params.size());

    // The same frame twice updates that keyframe; frame 0, a negative frame, a frame past the
    // limit or another type change nothing.
    keyframe.keyframes[0].params[1].setInt(43);
    EXPECT_TRUE(mergeEffectKeyframe(target, keyframe, 10));
    EXPECT_EQ(target.keyframes.size(), 2u);
    EXPECT_EQ(target.getParameter("count", 10).getInt(), 43);
    // Keyframes stay sorted by frame, so the new one takes index 1 and frame 10 moves to index 2.
    EXPECT_TRUE(mergeEffectKeyframe(target, keyframe, 5)); // inserted before 10
    EXPECT_EQ(target.keyframes[1].frame, 5);
    EXPECT_EQ(target.keyframes[2].frame, 10);
    EXPECT_FALSE(mergeEffectKeyframe(target, keyframe, 0));
    EXPECT_FALSE(mergeEffectKeyframe(target, keyframe, -3));
    EXPECT_FALSE(mergeEffectKeyframe(target, keyframe, 1 << 30));
    std::unique_ptr<ImageEffect> other(createEffectFromType(EFFECT_TEXT));
    ASSERT_TRUE(other);
    EXPECT_FALSE(mergeEffectKeyframe(target, *other, 20));
    // The refused merges left nothing behind: only frames 0, 5 and 10 remain.
    EXPECT_EQ(target.keyframes.size(), 3u);
}

TEST(EffectElements, TextPlainSettings) {
    ImageEffectText text(true);
    // The default font can differ between machines, so its name is remembered here and not written
    // out as a literal.
    const std::string original = text.getFontName();
    text.color = QMDoubleColor(0.5, 0.25, 1.0, 0.5);
    text.alignment = 2;
    text.setDisplayText("a\"b");
    QMXmlNode parent;
    writeEffect(&text, &parent, 0);
    const QMXmlNode& e = parent.children[0];
    std::vector<std::string> names;
    for (const QMXmlNode& c : e.children) names.push_back(c.getAttribute("name", ""));
    // The order of the elements is part of the format, and the checks by index below depend on it:
    // 0 is color and 4 is alignment.
    EXPECT_EQ(names,
              (std::vector<std::string>{"color", "fontSize", "lineHeight", "opacity", "alignment",
                                        "displayText", "fontName", "antiAliasing"}));
    // The effect's alpha is 0.5, but the element holds full alpha, so reading gives 1.0.
    EXPECT_EQ(e.children[0].children[0].getAttribute("A", ""), "255.000000");
    EXPECT_EQ(e.children[0].children[0].getAttribute("R", ""), "127.500000");
    EXPECT_EQ(e.children[4].getAttribute("value", ""), "2.000000");

    std::unique_ptr<ImageEffect> read(readEffect(e, "/nonexistent/"));
    ASSERT_TRUE(read);
    auto* back = dynamic_cast<ImageEffectText*>(read.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->color, QMDoubleColor(0.5, 0.25, 1.0, 1.0)); // alpha is not stored
    EXPECT_EQ(back->getDisplayText(), "a\"b");
    EXPECT_EQ(back->getFontName(), original);

    // A font that is not installed keeps the one the effect was made with; hostile reals keep
    // the defaults, the alignment is held to its nine places.
    const QMXmlNode hostile =
        parse("<effect type=\"18\"><string name=\"fontName\" value=\"No Such Font Regular\"/>"
              "<float name=\"alignment\" value=\"1e20\"/><float name=\"fontSize\" value=\"inf\"/>"
              "<colorlist name=\"color\"/></effect>");
    std::unique_ptr<ImageEffect> h(readEffect(hostile, "/nonexistent/"));
    auto* ht = dynamic_cast<ImageEffectText*>(h.get());
    ASSERT_TRUE(ht);
    // Compared with a freshly made effect, since the fallback font depends on the machine.
    EXPECT_EQ(ht->getFontName(), ImageEffectText(true).getFontName());
    // The places run from 0 to 8, so 1e20 ends at the last one.
    EXPECT_EQ(ht->alignment, 8);
    EXPECT_EQ(ht->fontSize, 64.0f);
    // An empty colour list offers no first colour to take, so the default white stays.
    EXPECT_EQ(ht->color, QMDoubleColor(1, 1, 1, 1));
}

// Joins element kind and name, as in float:pSpeed, so a list comparison catches a changed kind as
// well as a changed order.
std::vector<std::string> childNames(const QMXmlNode& e) {
    std::vector<std::string> names;
    for (const QMXmlNode& c : e.children)
        names.push_back(c.name + ":" + c.getAttribute("name", ""));
    return names;
}

TEST(EffectElements, ParticleAndPalettePlainSettings) {
    ImageEffectParticles particles(true);
    ImageEffectRestrictPaletteLegacy palette(true);
    QMXmlNode parent;
    writeEffect(&particles, &parent, 0);
    writeEffect(&palette, &parent, 0);
    // This is the exact order in which the settings are written; a new setting has to be added
    // here at its place.
    const std::vector<std::string> particleNames = {
        "point2d:pDirection",          "float:pDirectionRange",     "float:pSpeed",
        "float:pSpeedRange",           "float:pScaleStartRange",    "float:pScaleSpeed",
        "float:pScaleSpeedRange",      "float:pRotationStartRange", "float:pRotationSpeed",
        "float:pRotationSpeedRange",   "float:pNumParticles",       "float:pRandomSeed",
        "float:pParticleType",         "float:pLifetime",           "float:pStartTime",
        "float:pEmitterRandomness",    "float:pWobbleWidth",        "float:pWobbleSpeed",
        "float:pWobbleRandomness",     "float:pFlickerOnTime",      "float:pFlickerOffTime",
        "float:pFlickerRandomness",    "float:pOpacitySpeed",       "float:pOpacityStartAmt",
        "float:pOpacityStartAmtRange", "float:pOpacityDelayTime",   "float:pOpacityDelayRange"};
    EXPECT_EQ(childNames(parent.children[0]), particleNames);
    // Index 10 is pNumParticles in the list above, and 20 is its default.
    EXPECT_EQ(parent.children[0].children[10].getAttribute("value", ""), "20.000000");
    EXPECT_EQ(childNames(parent.children[1]),
              (std::vector<std::string>{"colorlist:maincolors", "colorlist:remapcolors",
                                        "boolean:doremap"}));

    // Hostile settings: the type is held to its three kinds, counts are not negative,
    // non-finite reals keep the defaults; missing settings keep theirs.
    std::unique_ptr<ImageEffect> read(
        readEffect(parse("<effect type=\"17\"><float name=\"pParticleType\" value=\"9\"/>"
                         "<float name=\"pNumParticles\" value=\"-1e12\"/>"
                         "<float name=\"pSpeed\" value=\"nan\"/>"
                         "<point2d name=\"pDirection\" x=\"inf\" y=\"2\"/></effect>"),
                   "/nonexistent/"));
    auto* p = dynamic_cast<ImageEffectParticles*>(read.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pParticleType, ParticleSettings::PARTICLES_BURST);
    EXPECT_EQ(p->pNumParticles, 0);
    EXPECT_EQ(p->pSpeed, 0.0f);
    // The coordinates are handled one by one: the infinite x becomes 0 while y keeps its 2.
    EXPECT_EQ(p->pDirection.x, 0.0f);
    EXPECT_EQ(p->pDirection.y, 2.0f);
    EXPECT_EQ(p->pOpacityStartAmt, 1.0f);
    EXPECT_TRUE(p->isEnabledAtFrame(0));
}

TEST(EffectElements, LegacyCustomImageStaysInsideTheFolder) {
    registerValuesEffect();
    TempFolder outside;
    TempFolder folder;
    const IntImage image = tinyImage(3, 2, 9);
    ASSERT_TRUE(saveLayerImage(folder.path() + "/", "pattern", image));
    // The file really exists outside the folder, so a width of 0 for it means that the path was
    // refused and not that nothing was there.
    ASSERT_TRUE(saveLayerImage(outside.path() + "/", "secret", image));
    // Climbs out of the folder and into its neighbour. With the two folders at /tmp/a and /tmp/b
    // this gives ../b/secret.tsrz, which from /tmp/a/ names the real file.
    const std::string escape =
        "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.tsrz";
    // A width of 3 means the image was loaded into pattern; 0 means the parameter stayed empty.
    // The rows are a plain name, a relative way out, an absolute path, the parent folder itself
    // and a file that does not exist.
    const struct {
        std::string name;
        int width;
    } cases[] = {{"pattern.tsrz", 3},
                 {escape, 0},
                 {outside.file("secret.tsrz"), 0},
                 {"..", 0},
                 {"missing.tsrz", 0}};
    for (const auto& c : cases) {
        QMXmlNode e;
        e.name = "effect";
        e.setAttribute("type", "995");
        e.setAttribute("customimage", c.name);
        std::unique_ptr<ImageEffect> effect(readEffect(e, folder.path() + "/"));
        // A refused or missing image does not cost the effect: it is still created, only without
        // the picture.
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->getParameter("pattern", 0).getImage().getWidth(), c.width) << c.name;
    }
}

} // namespace

#include "std_core/data/qmparameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(QMParameter, ConstructedParameterHasNoType) {
    QMParameter p("radius");
    EXPECT_EQ(p.key, "radius");
    EXPECT_EQ(p.label, "radius");
    EXPECT_EQ(p.myType, QMParameter::TYPE_NONE);
    EXPECT_EQ(p.displayHint, QMParameter::HINT_NONE);
    EXPECT_FALSE(p.hidden);
    QMParameter q("k", "Label");
    EXPECT_EQ(q.key, "k");
    EXPECT_EQ(q.label, "Label");
}

TEST(QMParameter, WrongTypeAccessorsAssertWithTheirText) {
    struct Case {
        const char* text;
        std::function<void(QMParameter&)> access;
    };
    const Case cases[] = {
        {"myType == TYPE_BOOL", [](QMParameter& p) { p.getBool(); }},
        {"myType == TYPE_INT", [](QMParameter& p) { p.getInt(); }},
        {"myType == TYPE_DOUBLE", [](QMParameter& p) { p.setDouble(1.0); }},
        {"myType == TYPE_STRING", [](QMParameter& p) { p.getString(); }},
        {"myType == TYPE_COLOR", [](QMParameter& p) { p.getColor(); }},
        {"myType == TYPE_COLOR_LIST", [](QMParameter& p) { p.getColorList(); }},
        {"myType == TYPE_CHOICE", [](QMParameter& p) { p.getChoiceIndex(); }},
        {"myType == TYPE_POINT_2D", [](QMParameter& p) { p.getPoint2D(); }},
        {"myType == TYPE_IMAGE", [](QMParameter& p) { p.getImage(); }},
    };
    for (const Case& c : cases) {
        QMParameter p("p");
        p.initDouble(0.0, true, false, 0.0, 0.0);
        if (std::string(c.text) == "myType == TYPE_DOUBLE") p.initInt(0, false, false, 0, 0);
        EXPECT_DEATH(c.access(p), c.text) << c.text;
    }
}

TEST(QMParameter, InitReplacesKindAndBounds) {
    QMParameter p("p");
    p.initInt(5, true, true, 1, 10);
    p.setInt(50); // bounds describe the value, they do not clamp it
    EXPECT_EQ(p.getInt(), 50);
    p.initInt(3, false, false, 0, 0);
    EXPECT_FALSE(p.getIntRange().hasMin);
    EXPECT_FALSE(p.getIntRange().hasMax);
    EXPECT_EQ(p.getIntRange().max, 0);

    p.initChoice({"a", "b"}, 1);
    EXPECT_EQ(p.myType, QMParameter::TYPE_CHOICE);
    EXPECT_EQ(p.getChoiceLabel(), "b");
    p.setChoiceIndex(7); // indices come from files
    EXPECT_EQ(p.getChoiceLabel(), "");
    p.setChoiceIndex(-1);
    EXPECT_EQ(p.getChoiceLabel(), "");

    p.initColorList({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}, true, -1, 0);
    EXPECT_EQ(p.getColorList().minCount, 3);
    p.setColorList({{1, 1, 1, 1}});
    EXPECT_EQ(p.getColorList().minCount, 3);
    EXPECT_TRUE(p.getColorList().limitCount);

    p.initImage();
    EXPECT_EQ(p.getImage().getWidth(), 0);
    EXPECT_EQ(p.getImage().getPixelFormat(), IntImage::INT_IMG_RGBA);
    EXPECT_EQ(p.getImage().getBitDepth(), IntImage::INT_IMG_8);
}

TEST(QMParameter, CopiesAreDeepAndIndependent) {
    QMParameter source("colors", "Colours");
    source.initColorList({{1, 0, 0, 1}}, false, 1, 4);
    source.displayHint = QMParameter::HINT_COLOR_PAIRS;
    source.tags.push_back("TagShowColorListLabel");
    source.hidden = true;

    QMParameter copy = source;
    copy.getColorList().colors[0].r = 0.25;
    copy.tags.clear();
    EXPECT_EQ(source.getColorList().colors[0].r, 1.0);
    EXPECT_TRUE(source.hasTag("TagShowColorListLabel"));
    EXPECT_EQ(copy.displayHint, QMParameter::HINT_COLOR_PAIRS);
    EXPECT_TRUE(copy.hidden);
    EXPECT_EQ(copy.getColorList().maxCount, 4);

    QMParameter image("img");
    image.initImage();
    IntImage pixels(2, 2, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    pixels.fill(QMDoubleColor{1, 1, 1, 1});
    image.setImage(pixels);
    QMParameter imageCopy(image);
    imageCopy.getImage().fill(QMDoubleColor{0, 0, 0, 0});
    EXPECT_EQ(image.getImage().getData8()[3], 255);
}

TEST(QMParameter, SettersCallTheChangeCallback) {
    int calls = 0;
    QMParameter p("p");
    p.initBool();
    p.onChange = [&] { ++calls; };
    p.initBool(); // declaration never calls it
    p.setBool(true);
    EXPECT_TRUE(p.getBool());
    EXPECT_EQ(calls, 1);
}

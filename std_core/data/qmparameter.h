// QMParameter: a keyed, typed setting of a layer effect. Effects declare lists of them, keep one
// list per keyframe and interpolate between lists; files store them by key; the effects panel
// builds one control per parameter. A parameter is a plain value: copies are deep.
#pragma once

#include "std_core/graphics/intimage.h"
#include "std_core/graphics/point.h"
#include "std_core/graphics/qmcolor.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

// The display-hint tag by which an effect asks the colour-list widget to show the parameter's
// caption above its colours.
inline constexpr char kTagShowColorListLabel[] = "TagShowColorListLabel";

struct IntWithLimits {
    int value = 0;
    bool hasMin = false;
    bool hasMax = false;
    int min = 0;
    int max = 0;
};

struct DoubleWithLimits {
    double value = 0.0;
    bool hasMin = false;
    bool hasMax = false;
    double min = 0.0;
    double max = 0.0;
};

struct ChoiceValue {
    std::vector<std::string> labels;
    int index = 0;
};

struct ColorListValue {
    std::vector<QMDoubleColor> colors;
    bool limitCount = false; // true lets the user add and delete colours within the counts
    int minCount = 0;
    int maxCount = 0; // 0 or less: no upper limit
};

class QMParameter {
public:
    enum Type {
        TYPE_NONE = 0,
        TYPE_BOOL = 1,
        TYPE_INT = 2,
        TYPE_DOUBLE = 3,
        TYPE_STRING = 4,
        TYPE_COLOR = 5,
        TYPE_COLOR_LIST = 6,
        TYPE_CHOICE = 7,
        TYPE_POINT_2D = 8,
        TYPE_IMAGE = 9,
    };
    enum DisplayHint {
        HINT_NONE = 0,
        HINT_SLIDER = 2,
        HINT_DIRECTION = 5,
        HINT_COLOR_PAIRS = 6,
    };

    // The value kinds in the order the value holds them (choice before colour list).
    using Value = std::variant<bool, IntWithLimits, DoubleWithLimits, std::string, QMDoubleColor,
                               ChoiceValue, ColorListValue, Point2f, IntImage>;

    Value value = false;
    std::string key;
    std::string label;
    int myType = TYPE_NONE;
    int displayHint = HINT_NONE;
    std::vector<std::string> tags;
    std::function<void()> onChange;
    bool hidden = false;

    QMParameter() = default;
    explicit QMParameter(const std::string& name) : key(name), label(name) {}
    QMParameter(const std::string& parameterKey, const std::string& parameterLabel)
        : key(parameterKey), label(parameterLabel) {}

    void initBool();
    void initInt(int v, bool hasMin, bool hasMax, int min, int max);
    void initDouble(double v, bool hasMin, bool hasMax, double min, double max);
    void initString(const std::string& text);
    void initColor(const QMDoubleColor& color);
    // minCount -1 stands for the size of the initial list.
    void initColorList(const std::vector<QMDoubleColor>& colors, bool limitCount, int minCount,
                       int maxCount);
    void initChoice(const std::vector<std::string>& labels, int index);
    void initPoint2D(const Point2f& point);
    void initImage();

    bool getBool() const;
    void setBool(bool v);
    int getInt() const;
    void setInt(int v);
    const IntWithLimits& getIntRange() const;
    double getDouble() const;
    void setDouble(double v);
    const DoubleWithLimits& getDoubleRange() const;
    const std::string& getString() const;
    void setString(const std::string& text);
    const QMDoubleColor& getColor() const;
    void setColor(const QMDoubleColor& color);
    ColorListValue& getColorList();
    const ColorListValue& getColorList() const;
    void setColorList(const std::vector<QMDoubleColor>& colors);
    int getChoiceIndex() const;
    // Not compared with the number of labels: indices come from files, see getChoiceLabel.
    void setChoiceIndex(int index);
    const ChoiceValue& getChoice() const;
    // The selected label, or an empty label when the index lies outside the labels.
    const std::string& getChoiceLabel() const;
    const Point2f& getPoint2D() const;
    void setPoint2D(const Point2f& point);
    IntImage& getImage();
    const IntImage& getImage() const;
    void setImage(const IntImage& image);

    bool hasTag(const std::string& tag) const;
    void destroyValue() { value = false; }

private:
    void changed() const {
        if (onChange) onChange();
    }
};

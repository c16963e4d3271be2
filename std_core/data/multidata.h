// MultiData: one row of a small settings form (a named value of one of six kinds). The image
// adjustments keep their settings in rows, and the application's small dialogs build lists of
// them for the form widget, which writes edited values back into the rows.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

struct MultiDataStringArray {
    std::vector<std::string> items;
    int index = 0;
};
struct MultiDataInt {
    int value = 0;
    int min = 0;
    int max = 0;
};
struct MultiDataDouble {
    double value = 0.0;
    double min = 0.0;
    double max = 100.0;
};
struct MultiDataButton {
    std::string label;
    int id = 0;  // lets one callback serve several buttons
    std::function<void()> callback;
};
struct MultiDataString {
    std::string text;
};
struct MultiDataSection {
    std::string title;
    std::string section;
    bool expanded = true;
};

class MultiData {
public:
    enum Kind {
        MULTI_STRING_ARRAY = 0,
        MULTI_INT = 1,
        MULTI_DOUBLE = 2,
        MULTI_BUTTON = 3,
        MULTI_STRING = 4,
        MULTI_SECTION = 5,
    };

    using StringArray = MultiDataStringArray;
    using Int = MultiDataInt;
    using Double = MultiDataDouble;
    using Button = MultiDataButton;
    using String = MultiDataString;
    using Section = MultiDataSection;
    // Alternatives are in kind-code order, so index() is the kind.
    using Value = std::variant<StringArray, Int, Double, Button, String, Section>;

    std::string name;
    std::vector<std::string> sections;  // the row is shown only while all of these are expanded
    bool hidden = false;
    Value value;

    explicit MultiData(const std::string& rowName = std::string()) : name(rowName) {}

    Kind kind() const { return static_cast<Kind>(value.index()); }

    // Setting the kind a row already holds overwrites it in place; no setter clamps to the range.
    void setStringArray(const std::vector<std::string>& items, int index);
    void setInt(int v, int min, int max);
    // The amounts of the image adjustments: the range is always 0 to 100.
    void setDouble(double v);
    void setButton(const std::string& label, int id, std::function<void()> callback);
    void setString(const std::string& text);
    void setSection(const std::string& title, const std::string& section, bool expanded);

    // The held record, or null when the row holds another kind.
    Int* getInt() { return std::get_if<Int>(&value); }
    const Int* getInt() const { return std::get_if<Int>(&value); }
    Double* getDouble() { return std::get_if<Double>(&value); }
    const Double* getDouble() const { return std::get_if<Double>(&value); }
    StringArray* getStringArray() { return std::get_if<StringArray>(&value); }
    const StringArray* getStringArray() const { return std::get_if<StringArray>(&value); }
    Button* getButton() { return std::get_if<Button>(&value); }
    String* getString() { return std::get_if<String>(&value); }
    Section* getSection() { return std::get_if<Section>(&value); }
    const Section* getSection() const { return std::get_if<Section>(&value); }

    void destroyValue() { value = StringArray{}; }
};

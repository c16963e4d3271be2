// The typed reads and writes of the preferences file. Numbers are written and read in the C
// locale whatever LC_NUMERIC says, so a file stays readable after the user's locale changes.
#include "interface/app/preferences.h"

#include "std_core/data/checked.h"
#include "std_core/data/numbertext.h"

#include <cfloat>
#include <cmath>
#include <optional>

namespace {

// These words are stored in each entry's type attribute and compared on reading. Changing one
// makes entries in existing files count as the wrong type, so their readers return the default.
const char kTypeInt[] = "int";
const char kTypeFloat[] = "float";
const char kTypeBool[] = "bool";
const char kTypeString[] = "string";
const char kTypeStringArray[] = "string array";
const char kTypeAttribute[] = "type";
const char kItem[] = "Item";
const char kFileName[] = "Preferences.xml";

// The entry's text when it exists and has the type; nothing otherwise.
const std::string* typedText(const QMXmlNode* entry, const char* type) {
    if (!entry || entry->getAttribute(kTypeAttribute, std::string()) != type) return nullptr;
    // Points into the entry, so it must not be used after the entry is changed or removed.
    return &entry->text;
}

// A real that a float can hold: a text that is not finite, or lies beyond float's range, is no
// value of a "float" entry.
std::optional<float> readFloat(const std::string& text) {
    const char* end = nullptr;
    const double value = parseDouble(text.c_str(), &end);
    // An end still at the start means no number was found. The range is tested as a double because
    // narrowing a value beyond float's range is undefined: 1e39 is a finite double but is refused
    // here. Text after the number is not looked at.
    if (end == text.c_str() || !std::isfinite(value) || std::fabs(value) > double(FLT_MAX))
        return std::nullopt;
    return float(value);
}

// Shared by setFloat and the default that getFloat plants, so both write the same number form.
std::string floatText(float value) {
    return formatFixed6(double(value));
}

} // namespace

Preferences::Preferences(const QMString& path) : filePath(path) {
    // The result is not checked: a key the file did not supply gets its default when it is first
    // read.
    tree.readFile(filePath.toStdString(), kMaxFileBytes);
}

Preferences::~Preferences() {
    // Entries changed with writeNow off reach the file here if no earlier save wrote them.
    save();
}

// Takes over path and entries without saving the old ones, so call save() first if unwritten
// changes matter.
Preferences& Preferences::operator=(const Preferences& other) {
    if (this != &other) {
        filePath = other.filePath;
        tree = other.tree;
    }
    return *this;
}

bool Preferences::save() {
    // Without a path the preferences live in memory only, and every save reports false.
    if (filePath.length() == 0) return false;
    return tree.writeFile(filePath.toStdString(), XmlLineEnd::LF);
}

// Every write passes through here, including defaults planted by the getters. An existing entry is
// overwritten in place, so a key set through here is not added twice.
QMXmlNode* Preferences::setEntry(const QMString& key, const QMString& text, const QMString& type,
                                 bool writeNow) {
    QMXmlNode* entry = tree.findChild(key.toStdString());
    if (entry) {
        entry->text = text.toStdString();
        // Drops the items of an earlier list. setStringArray relies on this to replace a list
        // rather than extend it.
        entry->destroyChildren();
    } else {
        entry = tree.addChild(key.toStdString(), text.toStdString());
    }
    // Also set on an existing entry, so writing a value of another type converts the entry.
    entry->setAttribute(kTypeAttribute, type.toStdString());
    if (writeNow) {
        // Saving never adds or removes entries, so the pointer stays valid.
        save();
    }
    return entry;
}

// A missing key is first planted with the default and then read back like a stored one. An entry
// of another type, or one without a usable number, returns the default and is left as it is in the
// file.
int Preferences::getInt(const QMString& key, int defaultValue, bool writeNow) {
    const QMXmlNode* entry = tree.findChild(key.toStdString());
    if (!entry) entry = setEntry(key, QMString(defaultValue), kTypeInt, writeNow);
    const std::string* text = typedText(entry, kTypeInt);
    if (!text) return defaultValue;
    return parseLeadingIntInRange(text->c_str()).value_or(defaultValue);
}

float Preferences::getFloat(const QMString& key, float defaultValue, bool writeNow) {
    const QMXmlNode* entry = tree.findChild(key.toStdString());
    // The default returns by way of its text, so the first run gets the same value as later runs
    // that read the file.
    if (!entry) entry = setEntry(key, floatText(defaultValue).c_str(), kTypeFloat, writeNow);
    const std::string* text = typedText(entry, kTypeFloat);
    if (!text) return defaultValue;
    return readFloat(*text).value_or(defaultValue);
}

bool Preferences::getBool(const QMString& key, bool defaultValue, bool writeNow) {
    const QMXmlNode* entry = tree.findChild(key.toStdString());
    if (!entry) entry = setEntry(key, defaultValue ? "1" : "0", kTypeBool, writeNow);
    const std::string* text = typedText(entry, kTypeBool);
    if (!text) return defaultValue;
    const std::optional<int> value = parseLeadingIntInRange(text->c_str());
    // Any number but 0 counts as true, so 2 is true; text with no leading number gives the
    // default.
    return value ? *value != 0 : defaultValue;
}

QMString Preferences::getString(const QMString& key, const QMString& defaultValue, bool writeNow) {
    const QMXmlNode* entry = tree.findChild(key.toStdString());
    if (!entry) entry = setEntry(key, defaultValue, kTypeString, writeNow);
    const std::string* text = typedText(entry, kTypeString);
    // Only a wrong type leads here; a stored text is returned whatever it holds, even when empty.
    if (!text) return defaultValue;
    return QMString(text->c_str());
}

void Preferences::setInt(const QMString& key, int value, bool writeNow) {
    setEntry(key, QMString(value), kTypeInt, writeNow);
}

void Preferences::setFloat(const QMString& key, float value, bool writeNow) {
    setEntry(key, floatText(value).c_str(), kTypeFloat, writeNow);
}

void Preferences::setBool(const QMString& key, bool value, bool writeNow) {
    setEntry(key, value ? "1" : "0", kTypeBool, writeNow);
}

void Preferences::setString(const QMString& key, const QMString& value, bool writeNow) {
    setEntry(key, value, kTypeString, writeNow);
}

QMArray<QMString> Preferences::getStringArray(const QMString& key,
                                              const QMArray<QMString>& defaultValue) {
    const QMXmlNode* entry = tree.findChild(key.toStdString());
    if (!entry) {
        // Planted without writing, so the default reaches the file at the next save.
        setStringArray(key, defaultValue, false);
        return defaultValue;
    }
    // Only the type matters here, since the values are in the child entries. A stored list without
    // items comes back empty, not as the default.
    if (!typedText(entry, kTypeStringArray)) return defaultValue;
    QMArray<QMString> values;
    for (const QMXmlNode& child : entry->children)
        if (child.name == kItem) values.append(QMString(child.text.c_str()));
    return values;
}

void Preferences::setStringArray(const QMString& key, const QMArray<QMString>& values,
                                 bool writeNow) {
    // Not written yet: a save at this point would put the list in the file without its items. The
    // single save follows once they are added.
    QMXmlNode* entry = setEntry(key, QMString(), kTypeStringArray, false);
    for (const QMString& value : values) entry->addChild(kItem, value.toStdString());
    if (writeNow) save();
}

int Preferences::get(const PreferenceInt& key, bool writeNow) {
    return getInt(key.name, key.defaultValue, writeNow);
}

float Preferences::get(const PreferenceFloat& key, bool writeNow) {
    return getFloat(key.name, key.defaultValue, writeNow);
}

bool Preferences::get(const PreferenceBool& key, bool writeNow) {
    return getBool(key.name, key.defaultValue, writeNow);
}

QMString Preferences::get(const PreferenceString& key, bool writeNow) {
    return getString(key.name, key.defaultValue, writeNow);
}

QMArray<QMString> Preferences::get(const PreferenceStringArray& key) {
    return getStringArray(key.name, QMArray<QMString>());
}

void Preferences::set(const PreferenceInt& key, int value, bool writeNow) {
    setInt(key.name, value, writeNow);
}

void Preferences::set(const PreferenceFloat& key, float value, bool writeNow) {
    setFloat(key.name, value, writeNow);
}

void Preferences::set(const PreferenceBool& key, bool value, bool writeNow) {
    setBool(key.name, value, writeNow);
}

void Preferences::set(const PreferenceString& key, const QMString& value, bool writeNow) {
    setString(key.name, value, writeNow);
}

void Preferences::set(const PreferenceStringArray& key, const QMArray<QMString>& values,
                      bool writeNow) {
    setStringArray(key.name, values, writeNow);
}

// A missing key is planted as text by get, so the default colour goes through the same parsing as
// a stored one.
QMRGBColor Preferences::getColor(const PreferenceString& key, bool writeNow) {
    return colorFromPreferenceText(get(key, writeNow));
}

void Preferences::setColor(const PreferenceString& key, const QMRGBColor& color, bool writeNow) {
    set(key, colorToPreferenceText(color), writeNow);
}

// Alpha is not stored, so a colour read back has alpha 255 whatever it had before.
QMString colorToPreferenceText(const QMRGBColor& color) {
    const std::string text = formatFixed6(double(color.r)) + ' ' + formatFixed6(double(color.g)) +
                             ' ' + formatFixed6(double(color.b));
    return QMString(text.c_str());
}

QMRGBColor colorFromPreferenceText(const QMString& text) {
    // A copy, because each popFirstToken call takes a token off the front.
    QMString rest = text;
    float components[3];
    // Each component is limited on its own: "300 -5 70" gives 255, 0 and 70.
    for (float& component : components)
        component = float(checked::clamp(rest.popFirstToken().toDouble(), 0.0, 255.0));
    return QMRGBColor(components[0], components[1], components[2], 255.0f);
}

QMString preferencesFilePath(const std::string& appDataFolder) {
    // The separator is added here, so the folder is passed without a trailing slash.
    return QMString((appDataFolder + '/' + kFileName).c_str());
}

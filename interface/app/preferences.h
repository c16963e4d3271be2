// Preferences: the editor's one configuration store, "Preferences.xml" held in memory as an XML
// tree of typed entries. A key read before it exists is created with the reader's default.
#pragma once

#include "interface/app/preferencekeys.h"
#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"
#include "std_core/graphics/qmcolor.h"

#include <string>

class Preferences {
public:
    // The file is outside input: a real one holds a few kilobytes, and reading a larger one
    // whole could build a tree many times its size.
    static constexpr long long kMaxFileBytes = 1LL << 20;

    QMString filePath; // UTF-8
    QMXmlNode tree;    // unnamed root; its children are the entries, in the order first added

    // Reads the file; a missing, unreadable or oversized file, and an empty path, give an empty
    // store.
    explicit Preferences(const QMString& path = QMString());
    // Writes the file.
    ~Preferences();
    // A copy would write the file once more when it goes; the store is handed on by assignment
    // only.
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences& other);

    // Writes the whole tree over the file; false (the values stay in memory) when it cannot be
    // written or the path is empty.
    bool save();

    // The first entry named key gets the text (a new one is appended when there is none) and the
    // "type" attribute; any children it had go. Saves when writeNow.
    QMXmlNode* setEntry(const QMString& key, const QMString& text, const QMString& type,
                        bool writeNow);

    // A missing entry is created with the default (and the file written when writeNow). An entry
    // of another type, or whose text does not read as a value of the type, gives the default and
    // stays as it is.
    int getInt(const QMString& key, int defaultValue, bool writeNow = false);
    float getFloat(const QMString& key, float defaultValue, bool writeNow = false);
    bool getBool(const QMString& key, bool defaultValue, bool writeNow = false);
    QMString getString(const QMString& key, const QMString& defaultValue, bool writeNow = false);

    void setInt(const QMString& key, int value, bool writeNow = false);
    void setFloat(const QMString& key, float value, bool writeNow = false);
    void setBool(const QMString& key, bool value, bool writeNow = false);
    void setString(const QMString& key, const QMString& value, bool writeNow = false);

    // A missing entry is created with the default without writing the file.
    QMArray<QMString> getStringArray(const QMString& key, const QMArray<QMString>& defaultValue);
    void setStringArray(const QMString& key, const QMArray<QMString>& values,
                        bool writeNow = false);

    // The keys of the table, with its defaults.
    int get(const PreferenceInt& key, bool writeNow = false);
    float get(const PreferenceFloat& key, bool writeNow = false);
    bool get(const PreferenceBool& key, bool writeNow = false);
    QMString get(const PreferenceString& key, bool writeNow = false);
    QMArray<QMString> get(const PreferenceStringArray& key);
    void set(const PreferenceInt& key, int value, bool writeNow = false);
    void set(const PreferenceFloat& key, float value, bool writeNow = false);
    void set(const PreferenceBool& key, bool value, bool writeNow = false);
    void set(const PreferenceString& key, const QMString& value, bool writeNow = false);
    void set(const PreferenceStringArray& key, const QMArray<QMString>& values,
             bool writeNow = false);

    // Colour entries are "string" entries of the colour's text form.
    QMRGBColor getColor(const PreferenceString& key, bool writeNow = false);
    void setColor(const PreferenceString& key, const QMRGBColor& color, bool writeNow = false);
};

// "red green blue" with six decimals each.
QMString colorToPreferenceText(const QMRGBColor& color);
// Token by token; a missing or non-numeric token reads as 0, every component is held to
// 0..255, and alpha is 255.
QMRGBColor colorFromPreferenceText(const QMString& text);

// The file inside the application-data folder.
QMString preferencesFilePath(const std::string& appDataFolder);

/*
 * Checks how changed shortcuts become stored text and come back onto QActions. An entry is a bare
 * command name for a cleared shortcut, or the name, the mark |-!-| and the key sequence as
 * portable text. Each test fills a fresh Commands, whose actions the functions under test read or
 * change and whose defaults decide what counts as changed. Entries are applied first, shortcuts
 * then change, and the difference from the defaults is collected again. The last test takes the
 * entries through a preferences file over two lifetimes.
 */
#include "interface/app/shortcutoverrides.h"

#include "interface/app/preferences.h"
#include "support/commalocale.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

namespace {

QMArray<QMString> strings(const std::vector<std::string>& texts) {
    QMArray<QMString> out;
    for (const std::string& text : texts) out.append(QMString(text.c_str()));
    return out;
}

// Gives EXPECT_EQ a type that it compares by length and order and can print when the lists differ.
std::vector<std::string> toVector(const QMArray<QMString>& array) {
    std::vector<std::string> out;
    for (const QMString& s : array) out.push_back(s.toStdString());
    return out;
}

// A few commands as the menus would make them: the defaults taken before any override.
class Commands {
public:
    // Two names share a beginning, so a match on part of a name would show. Shift+Ctrl+v is
    // written in another order and case than the portable text Ctrl+Shift+V.
    Commands() {
        add("Brush", QKeySequence(Qt::Key_B));
        add("Save", QKeySequence(QStringLiteral("Ctrl+S")));
        add("Paste Layer Effects", QKeySequence());
        add("Paste Layer Effects (Replace)", QKeySequence(QStringLiteral("Shift+Ctrl+v")));
        add("Zoom In", QKeySequence(QStringLiteral("Ctrl+=")));
        add("Move Left", QKeySequence(Qt::Key_Left));
    }
    // Each QAction sits in its own allocation, so the raw pointer in the map stays valid while
    // owned grows. Shortcut and default are set alike, so a new command starts out unchanged.
    void add(const std::string& name, const QKeySequence& shortcut) {
        owned.push_back(std::make_unique<QAction>(QString::fromStdString(name)));
        owned.back()->setShortcut(shortcut);
        actions[name] = owned.back().get();
        defaults[name] = shortcut;
    }
    QKeySequence shortcut(const std::string& name) const { return actions.at(name)->shortcut(); }
    // Changes the action but not its default, which is what makes an override. An empty text gives
    // an empty sequence and so clears the shortcut.
    void set(const std::string& name, const char* portable) {
        actions.at(name)->setShortcut(QKeySequence(portable, QKeySequence::PortableText));
    }

    std::vector<std::unique_ptr<QAction>> owned;
    CommandActions actions;
    CommandShortcuts defaults;
};

// The changes are made out of name order, Save before Brush, so the expected list shows the
// sorting. A cleared Brush leaves its bare name, and Zoom In leaves nothing.
TEST(ShortcutOverrides, OnlyChangedShortcutsAreStoredInNameOrder) {
    Commands commands;
    EXPECT_TRUE(toVector(shortcutOverrideEntries(commands.actions, commands.defaults)).empty());

    commands.set("Save", "Ctrl+K");
    commands.set("Brush", "");
    commands.set("Paste Layer Effects", "Shift+Ctrl+V");
    commands.set("Zoom In", "Ctrl+=");               // its default again
    commands.add("Without Default", QKeySequence()); // stands in no default map below
    commands.set("Without Default", "Ctrl+W");
    // The action still has Ctrl+W but nothing to be compared with, and the expected list has no
    // entry for it. The null action below must be passed over in the same way.
    commands.defaults.erase("Without Default");
    commands.actions["No Action"] = nullptr;
    EXPECT_EQ(toVector(shortcutOverrideEntries(commands.actions, commands.defaults)),
              (std::vector<std::string>{"Brush", "Paste Layer Effects|-!-|Ctrl+Shift+V",
                                        "Save|-!-|Ctrl+K"}));
}

TEST(ShortcutOverrides, EntriesApplyByNameAndSkipWhatNoCommandHas) {
    Commands commands;
    // Two usable entries, then an unknown command, an empty text, an entry without a name and one
    // without keys. The bad ones must not stop the later Move Left from being applied.
    applyShortcutOverrideEntries(strings({"Save|-!-|Ctrl+K", "Brush", "Gone|-!-|Ctrl+G", "",
                                          "|-!-|Ctrl+J", "Move Left|-!-|"}),
                                 commands.actions);
    EXPECT_EQ(commands.shortcut("Save"), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_TRUE(commands.shortcut("Brush").isEmpty());
    // An empty second part is an empty sequence, as a bare name is.
    EXPECT_TRUE(commands.shortcut("Move Left").isEmpty());
    // A command that no entry names keeps the shortcut it had.
    EXPECT_EQ(commands.shortcut("Zoom In"), commands.defaults.at("Zoom In"));
    // Looking the name up with operator[] would have left a null action in the map.
    EXPECT_EQ(commands.actions.count("Gone"), 0u);
}

TEST(ShortcutOverrides, StoredTextRoundTripsThroughTheActions) {
    // All are already in portable form, so they must come back character for character. One is a
    // sequence of two chords with a comma inside. None is Ctrl+S, the default of Save, which would
    // store nothing.
    const char* const texts[] = {
        "Ctrl+K", "Ctrl+Shift+V", "Space",          "Left",   "Ctrl+=", "/",
        "[",      "Shift+B",      "Ctrl+K, Ctrl+L", "Alt+F4", "Ctrl+<", "Meta+Del"};
    for (const char* text : texts) {
        Commands commands;
        const std::string entry = std::string("Save|-!-|") + text;
        applyShortcutOverrideEntries(strings({entry}), commands.actions);
        // A text that could not be parsed would give an empty sequence.
        EXPECT_FALSE(commands.shortcut("Save").isEmpty()) << text;
        EXPECT_EQ(toVector(shortcutOverrideEntries(commands.actions, commands.defaults)),
                  std::vector<std::string>{entry})
            << text;
    }
}

// Key names in another language, as Qt's own translations would give them.
class GermanKeyNames : public QTranslator {
public:
    // Qt looks key names up in the context QShortcut. A null string means no translation here, so
    // the source text is used and other keys keep their names.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) != "QShortcut") return QString();
        if (QByteArray(source) == "Ctrl") return QStringLiteral("Strg");
        if (QByteArray(source) == "Shift") return QStringLiteral("Umschalt");
        return QString();
    }
    // The base class calls itself empty while no translation file is loaded.
    bool isEmpty() const override { return false; }
};

TEST(ShortcutOverrides, TranslatedKeyNamesDoNotChangeWhatIsStoredOrRead) {
    CommaLocale comma;
    GermanKeyNames german;
    QCoreApplication::installTranslator(&german);
    Commands commands;
    // The translations are active: the native text is not what is stored.
    EXPECT_EQ(commands.shortcut("Save").toString(QKeySequence::NativeText), "Strg+S");
    applyShortcutOverrideEntries(strings({"Save|-!-|Shift+Ctrl+K"}), commands.actions);
    // The modifiers are read by their English names although Strg and Umschalt are active, and are
    // stored with Ctrl first.
    EXPECT_EQ(commands.shortcut("Save"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    EXPECT_EQ(toVector(shortcutOverrideEntries(commands.actions, commands.defaults)),
              std::vector<std::string>{"Save|-!-|Ctrl+Shift+K"});
    // The application object outlives this test, so the German names must not stay installed.
    QCoreApplication::removeTranslator(&german);
}

TEST(ShortcutOverrides, OverridesLastOverTwoLifetimesOnOneFile) {
    TempFolder folder;
    const QMString path = preferencesFilePath(folder.path());
    {
        Preferences preferences(path);
        // An entry of a command that a later version renamed.
        preferences.set(prefkeys::kShortcutOverrides, strings({"Old Name|-!-|Ctrl+O"}), true);
    }
    {
        Preferences preferences(path);
        Commands commands;
        applyShortcutOverrides(preferences, commands.actions);
        commands.set("Brush", "Ctrl+K");
        commands.set("Save", "");
        commands.set("Zoom In", "Ctrl+=");
        // Saving replaces the stored list as a whole: Old Name is gone from the entries read
        // below, and Zoom In, set to its default, adds none.
        saveShortcutOverrides(preferences, commands.actions, commands.defaults);
        // Written at once, not only when the store goes.
        Preferences reread(path);
        EXPECT_EQ(toVector(reread.get(prefkeys::kShortcutOverrides)),
                  (std::vector<std::string>{"Brush|-!-|Ctrl+K", "Save"}));
    }
    Preferences preferences(path);
    // These actions start from the defaults, so whatever differs below came from the file.
    Commands commands;
    applyShortcutOverrides(preferences, commands.actions);
    EXPECT_EQ(commands.shortcut("Brush"), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_TRUE(commands.shortcut("Save").isEmpty());
    EXPECT_EQ(commands.shortcut("Zoom In"), commands.defaults.at("Zoom In"));
}

} // namespace

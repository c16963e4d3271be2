/*
 * Stores only the shortcuts that differ from their defaults, as text entries in the preferences,
 * and puts such entries back on the menu actions. An entry is the command name followed by the
 * separator and the keys, or the name alone when the shortcut was removed. Applying touches only
 * the commands named, so the others must already carry their defaults. After the dialog closes,
 * the list is rebuilt from the actions themselves, whatever the dialog's result.
 */
#include "interface/app/shortcutoverrides.h"

#include "interface/app/preferences.h"
#include "interface/app/qtshortcutsdialog.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QPointer>
#include <QStringList>

QMArray<QMString> shortcutOverrideEntries(const CommandActions& actions,
                                          const CommandShortcuts& defaults) {
    QMArray<QMString> entries;
    for (const auto& [name, action] : actions) {
        const auto standard = defaults.find(name);
        // Without a known default there is nothing to compare with, so the command is left out.
        if (!action || standard == defaults.end()) continue;
        const QKeySequence current = action->shortcut();
        if (current == standard->second) continue;
        std::string entry = name;
        if (!current.isEmpty())
            entry += kShortcutOverrideSeparator +
                     current.toString(QKeySequence::PortableText).toUtf8().toStdString();
        entries.append(QMString(entry.c_str()));
    }
    return entries;
}

void applyShortcutOverrideEntries(const QMArray<QMString>& entries, const CommandActions& actions) {
    for (const QMString& entry : entries) {
        const QStringList parts =
            QString::fromUtf8(entry.c_str())
                .split(QString::fromLatin1(kShortcutOverrideSeparator), Qt::KeepEmptyParts);
        // KeepEmptyParts yields at least one part even for an empty entry, so first() is valid.
        const auto found = actions.find(parts.first().toUtf8().toStdString());
        // An entry for an unknown command is skipped, and the next save drops it, since that list
        // is built from the actions.
        if (found == actions.end() || !found->second) continue;
        // Written in portable text, so read in it: native text would follow translated key
        // names.
        found->second->setShortcut(parts.size() >= 2
                                       ? QKeySequence(parts[1], QKeySequence::PortableText)
                                       : QKeySequence());
    }
}

void applyShortcutOverrides(Preferences& preferences, const CommandActions& actions) {
    applyShortcutOverrideEntries(preferences.get(prefkeys::kShortcutOverrides), actions);
}

void saveShortcutOverrides(Preferences& preferences, const CommandActions& actions,
                           const CommandShortcuts& defaults) {
    preferences.set(prefkeys::kShortcutOverrides, shortcutOverrideEntries(actions, defaults), true);
}

void editKeyboardShortcuts(QWidget* parent, Preferences& preferences, const CommandActions& actions,
                           const CommandShortcuts& defaults) {
    // On the heap: a parent closed while the dialog runs deletes it.
    QPointer<qtShortcutsDialog> dialog = new qtShortcutsDialog(parent, actions, defaults);
    execModalDialog(dialog);
    // Gone with its parent, the main window, whose actions went too.
    if (!dialog) return;
    delete dialog;
    saveShortcutOverrides(preferences, actions, defaults);
}

// The user's keyboard shortcuts: the "shortcutOverrides" preference entries and their effect on
// the menu actions. Commands are keyed by their interface text, so the functions take the main
// window's two maps: name → action, and name → the shortcut the menus were built with.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"

#include <QKeySequence>

#include <map>
#include <string>

class Preferences;
class QAction;
class QWidget;

using CommandActions = std::map<std::string, QAction*>;
using CommandShortcuts = std::map<std::string, QKeySequence>;

// Between a command's name and its shortcut in a stored entry.
inline constexpr const char* kShortcutOverrideSeparator = "|-!-|";

// One entry per command whose shortcut differs from its default, in name order: "name|-!-|"
// and the shortcut in portable text, or the bare name for an emptied shortcut. Commands without
// a default are not stored.
QMArray<QMString> shortcutOverrideEntries(const CommandActions& actions,
                                          const CommandShortcuts& defaults);
// Sets each named action's shortcut from its entry; names that no action has are skipped.
void applyShortcutOverrideEntries(const QMArray<QMString>& entries, const CommandActions& actions);

// The entries read from and written to the preferences; saving writes the file at once.
void applyShortcutOverrides(Preferences& preferences, const CommandActions& actions);
void saveShortcutOverrides(Preferences& preferences, const CommandActions& actions,
                           const CommandShortcuts& defaults);

// The shortcut editor through the modal seam, then the overrides saved; every change made in it
// holds, as it has no Cancel.
void editKeyboardShortcuts(QWidget* parent, Preferences& preferences, const CommandActions& actions,
                           const CommandShortcuts& defaults);

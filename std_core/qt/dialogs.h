// The modal message box, the confirm/cancel dialog, the open-file dialog and menu pop-ups
// through which the editor asks the user, plus running work on the GUI thread. All modal
// functions go through one answerer seam, so that tests can reply without a person.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

enum DialogKind { DIALOG_MESSAGE_BOX, DIALOG_OK_CANCEL, DIALOG_OPEN_FILE, DIALOG_MENU };

// What a modal function would show.
struct DialogRequest {
    DialogKind kind = DIALOG_MESSAGE_BOX;
    QString title;
    QString text;       // the message's rich text, or the open-file dialog's filter
    QStringList labels; // the buttons in order, or the menu's action texts
    QString folder;     // the open-file dialog's start folder
    QWidget* content = nullptr;
    QMenu* menu = nullptr;
};

// The answer a person would give: the button or menu action index (-1 for no action), 1 or 0
// for confirm or cancel, or the chosen file (empty when cancelled).
struct DialogReply {
    int index = 0;
    std::string path;
};

using DialogAnswerer = std::function<DialogReply(const DialogRequest&)>;

// While an answerer is set, modal functions ask it instead of showing anything; an empty one
// brings the real dialogs back.
void setDialogAnswerer(DialogAnswerer answerer);

// The index of the clicked button in the order of labels; an empty list gives one "OK" button.
// The message is rich text: callers escape outside text they put in it (messageTextEscaped).
// -1 when the box closed without a click (the application quitting under it).
int showMessageBox(QWidget* parent, QMString message, QMArray<QMString> labels);
int showMessageBoxStd(QWidget* parent, const std::string& message, std::vector<std::string> labels);
// The same box under another title than the product's name (the imaging layer's "Error").
int showTitledMessageBox(QWidget* parent, const QString& title, QMString message,
                         QMArray<QMString> labels);
// File names, key names and server text made safe to insert into a message.
std::string messageTextEscaped(const std::string& text);

// Shows content above an "OK" and a "Cancel" button; 1 when confirmed, 0 when cancelled. The
// caller owns content before and after; afterwards it has no parent.
int execOkCancelDialog(const std::string& title, QWidget* content, QWidget* parent);

// "File Types ( *.png *.jpg *.jpeg)" for the lists {"png", "jpg jpeg"}.
QString openFileFilter(const std::vector<std::string>& extensionLists);
// The chosen path in UTF-8, or empty when cancelled.
std::string openFileDialogStd(QWidget* parent, const std::string& caption,
                              const std::string& folder,
                              const std::vector<std::string>& extensionLists);

// The action chosen from menu popped up at globalPosition, or null.
QAction* execPopupMenu(QMenu* menu, const QPoint& globalPosition);

QString menuStyleSheet();

// Runs callback once on the GUI thread's event loop, later, from any thread. Dropped when no
// application object exists (during shut-down); callbacks that touch widgets hold QPointers.
void runOnGuiThread(std::function<void()> callback);

// The modal message box, the confirm/cancel dialog, the open- and save-file dialogs, custom
// dialogs, menu pop-ups and opened addresses through which the editor asks the user, plus
// running work on the GUI thread. All modal functions go through one answerer seam, so that
// tests can reply without a person.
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
class QDialog;
class QMenu;
class QUrl;
class QWidget;

enum DialogKind {
    DIALOG_MESSAGE_BOX,
    DIALOG_OK_CANCEL,
    DIALOG_OPEN_FILE,
    DIALOG_MENU,
    DIALOG_SAVE_FILE,
    DIALOG_CUSTOM,
    DIALOG_OPEN_URL,
};

// What a modal function would show.
struct DialogRequest {
    DialogKind kind = DIALOG_MESSAGE_BOX;
    QString title;      // also the file dialog's caption and the custom dialog's window title
    QString text;       // the message's rich text, the file dialog's filter or the encoded address
    QStringList labels; // the buttons in order, or the menu's action texts
    QString folder;     // the open-file dialog's start folder, the save dialog's start path
    QWidget* content = nullptr; // the OK/Cancel dialog's content, or the custom QDialog itself
    QMenu* menu = nullptr;
    // While dialogs are shown (setDialogsShown): the real window on screen, the message box,
    // either dialog, the file dialog or the menu; null otherwise.
    QWidget* shown = nullptr;
};

// The answer a person would give: the button or menu action index (-1 for no action), 1 or 0
// for confirm or cancel (the custom dialog's result), or the chosen file (empty when cancelled).
// For an address, an index of 0 or more stands for a browser that opened it.
struct DialogReply {
    int index = 0;
    std::string path;
};

using DialogAnswerer = std::function<DialogReply(const DialogRequest&)>;

// While an answerer is set, modal functions ask it instead of showing anything; an empty one
// brings the real dialogs back.
void setDialogAnswerer(DialogAnswerer answerer);
// With an answerer set, on: each modal function shows its real dialog as it would for a person
// and asks the answerer from the dialog's own event loop (request.shown names the window); the
// reply then closes the dialog as the person's answer would, and the function returns what the
// answer alone gives. Opened addresses have no window and are answered as before. Off by default.
void setDialogsShown(bool shown);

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

// The chosen path in UTF-8, or empty when cancelled. filter is a Qt name filter such as
// openFileFilter's; startPath may name a folder or a file in it. No extension is added.
std::string saveFileDialogFiltered(QWidget* parent, const std::string& caption,
                                   const std::string& startPath, const QString& filter);

// "snf files (*.snf)" for "snf".
QString saveFileFilter(const std::string& extension);
// The name a save writes: path with "." + extension appended unless it already ends, ASCII case
// ignored, in extension or one of the other extensions the dialog accepts. Empty stays empty.
std::string pathWithSaveExtension(const std::string& path, const std::string& extension,
                                  const std::vector<std::string>& alsoAccepted);

// The save dialogs. Qt's dialog on Linux adds no extension, so each result goes through
// pathWithSaveExtension; when that appended one and the file exists, the user is asked to
// replace it (the dialog confirmed only the name typed). They print "chose to save to file %s\n"
// with the final path, and give the empty string when cancelled or not replaced.
// The filter of saveFileFilter; alsoAccepted as for pathWithSaveExtension.
QMString saveFileDialog(QWidget* parent, const QMString& caption, const QMString& startPath,
                        const QMString& extension,
                        const std::vector<std::string>& alsoAccepted = {});
// A filter built like openFileFilter's; the first extension is the one appended, the others
// are accepted as they stand.
std::string saveFileDialogStd(QWidget* parent, const std::string& caption,
                              const std::string& startPath,
                              const std::vector<std::string>& extensions);
std::string saveFileDialogWithExtension(QWidget* parent, const std::string& caption,
                                        const std::string& startPath, const std::string& extension,
                                        const std::vector<std::string>& alsoAccepted = {});

// Runs every modal QDialog of the editor; the dialog's result (QDialog::Accepted 1, Rejected
// 0), or 0 when the dialog was deleted while it ran. The caller owns the dialog. A scripted
// answer may fill the dialog's fields first; its index then accepts (1) or rejects (0) it
// through accept() and reject(), so a dialog that checks its fields still does.
int execModalDialog(QDialog* dialog);

// Opens url in the user's browser or mail program; false when none would take it.
bool openUrlExternally(const QUrl& url);

// The action chosen from menu popped up at globalPosition, or null. The chosen action is
// triggered in both the real and the scripted path, so callers act on a choice only through
// QAction::triggered or QMenu::triggered. A scripted index naming a separator or a disabled
// action chooses nothing, as no person could choose it.
QAction* execPopupMenu(QMenu* menu, const QPoint& globalPosition);

QString menuStyleSheet();

// Runs callback once on the GUI thread's event loop, later, from any thread. Dropped when no
// application object exists (during shut-down); callbacks that touch widgets hold QPointers.
void runOnGuiThread(std::function<void()> callback);

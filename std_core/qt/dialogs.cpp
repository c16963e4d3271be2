// Modal dialogs on Qt Widgets. Each function first offers its request to the installed answerer
// (tests), then shows the real dialog. Dialogs live on the heap behind a QPointer because a
// parent closed during exec() deletes its children, the dialog included.
#include "std_core/qt/dialogs.h"

#include "std_core/data/files.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

namespace {

DialogAnswerer& answerer() {
    static DialogAnswerer installed;
    return installed;
}

bool& dialogsShown() {
    static bool shown = false;
    return shown;
}

// Scripted, with the real dialog on screen.
bool showingAnswered() {
    return answerer() && dialogsShown();
}

// Asks the answerer once the shown window's event loop runs (exec() shows the window, then its
// loop's first pass fires the timer) and hands the reply to close. It lives on the caller's
// stack, so no answer arrives after the modal function returned.
class AnswerWhenShown {
public:
    AnswerWhenShown(QWidget* window, DialogRequest request,
                    std::function<void(const DialogReply&)> close) {
        request.shown = window;
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [request, close = std::move(close)]() mutable {
            // A menu may fill itself as it is shown: the answer is to what a person sees.
            if (request.menu) {
                request.labels.clear();
                for (const QAction* action : request.menu->actions())
                    request.labels << action->text();
            }
            // A test may remove the answerer while the window is up.
            close(answerer() ? answerer()(request) : DialogReply{-1, std::string()});
        });
        timer_.start(0);
    }

private:
    QTimer timer_;
};

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

} // namespace

void setDialogAnswerer(DialogAnswerer replacement) {
    answerer() = std::move(replacement);
}

void setDialogsShown(bool shown) {
    dialogsShown() = shown;
}

int showMessageBox(QWidget* parent, QMString message, QMArray<QMString> labels) {
    return showTitledMessageBox(parent, QStringLiteral("Strenna"), std::move(message),
                                std::move(labels));
}

int showTitledMessageBox(QWidget* parent, const QString& title, QMString message,
                         QMArray<QMString> labels) {
    QStringList texts;
    for (const QMString& label : labels) texts << QString::fromUtf8(label.c_str());
    if (texts.isEmpty()) texts << QStringLiteral("OK");
    const QString richText =
        QStringLiteral("<p align='center'>") + QString::fromUtf8(message.c_str()) + "</p>";

    DialogRequest request;
    request.kind = DIALOG_MESSAGE_BOX;
    request.title = title;
    request.text = richText;
    request.labels = texts;
    if (answerer() && !dialogsShown()) return answerer()(request).index;

    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setStyleSheet(QStringLiteral("QWidget {font-weight: normal;background-color:#303030;}"
                                      "QLabel {margin:20px;}"));
    box->setWindowTitle(title);
    box->setTextFormat(Qt::RichText);
    box->setText(richText);
    std::vector<QAbstractButton*> buttons;
    for (const QString& text : texts)
        buttons.push_back(box->addButton(text, QMessageBox::AcceptRole));
    // With several buttons there is no escape button: the user has to choose one.
    if (buttons.size() == 1) box->setEscapeButton(buttons.front());
    std::optional<AnswerWhenShown> scripted;
    if (showingAnswered())
        scripted.emplace(box, request, [box, buttons](const DialogReply& reply) {
            if (!box) return;
            if (reply.index >= 0 && reply.index < int(buttons.size()))
                buttons[std::size_t(reply.index)]->click();
            else
                box->done(QDialog::Rejected);
        });
    box->exec();
    if (!box) return -1;
    int index = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box->clickedButton() == buttons[i]) index = int(i);
    delete box;
    return index;
}

int showMessageBoxStd(QWidget* parent, const std::string& message,
                      std::vector<std::string> labels) {
    QMArray<QMString> converted;
    for (const std::string& label : labels) converted.append(QMString(label.c_str()));
    return showMessageBox(parent, QMString(message.c_str()), converted);
}

std::string messageTextEscaped(const std::string& text) {
    return fromUtf8(text).toHtmlEscaped().toUtf8().toStdString();
}

int execOkCancelDialog(const std::string& title, QWidget* content, QWidget* parent) {
    DialogRequest request;
    request.kind = DIALOG_OK_CANCEL;
    request.title = fromUtf8(title);
    request.labels << QStringLiteral("Cancel") << QStringLiteral("OK");
    request.content = content;
    if (answerer() && !dialogsShown()) return answerer()(request).index != 0 ? 1 : 0;

    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(fromUtf8(title));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 30, 20, 30);
    if (content) layout->addWidget(content);
    auto* row = new QHBoxLayout;
    row->addWidget(new QWidget(dialog), 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* confirm = new QPushButton(QStringLiteral("OK"), dialog);
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    row->addWidget(cancel, 0, Qt::AlignRight);
    row->addWidget(confirm, 0, Qt::AlignRight);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<QWidget> guardedContent = content;
    std::optional<AnswerWhenShown> scripted;
    if (showingAnswered())
        scripted.emplace(dialog, request, [dialog](const DialogReply& reply) {
            if (!dialog) return;
            if (reply.index != 0)
                dialog->accept();
            else
                dialog->reject();
        });
    const int result = dialog->exec();
    if (!dialog) return 0;
    // The caller owns content: it must outlive the dialog.
    if (guardedContent) guardedContent->setParent(nullptr);
    delete dialog;
    return result == QDialog::Accepted ? 1 : 0;
}

QString openFileFilter(const std::vector<std::string>& extensionLists) {
    QString filter = QStringLiteral("File Types (");
    for (const std::string& list : extensionLists)
        for (const std::string& extension : splitWords(list))
            filter += QStringLiteral(" *.") + fromUtf8(extension);
    filter += ')';
    return filter;
}

namespace {

// Both file dialogs: the answerer's path, or the real dialog's choice in UTF-8.
std::string chooseFile(DialogKind kind, QWidget* parent, const std::string& caption,
                       const std::string& start, const QString& filter) {
    DialogRequest request;
    request.kind = kind;
    request.title = fromUtf8(caption);
    request.text = filter;
    request.folder = fromUtf8(start);
    if (answerer() && !dialogsShown()) return answerer()(request).path;
    if (answerer()) {
        // Qt's own dialog, as the static functions show it where no desktop offers one: a
        // native dialog is no widget to show.
        QPointer<QFileDialog> dialog =
            new QFileDialog(parent, request.title, request.folder, filter);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(kind == DIALOG_SAVE_FILE ? QFileDialog::AcceptSave
                                                       : QFileDialog::AcceptOpen);
        dialog->setFileMode(kind == DIALOG_SAVE_FILE ? QFileDialog::AnyFile
                                                     : QFileDialog::ExistingFile);
        std::string chosen;
        {
            AnswerWhenShown scripted(dialog, request, [dialog, &chosen](const DialogReply& reply) {
                chosen = reply.path;
                if (dialog) dialog->reject();
            });
            dialog->exec();
        }
        delete dialog;
        return chosen;
    }
    const QString path =
        kind == DIALOG_SAVE_FILE
            ? QFileDialog::getSaveFileName(parent, fromUtf8(caption), fromUtf8(start), filter)
            : QFileDialog::getOpenFileName(parent, fromUtf8(caption), fromUtf8(start), filter);
    return path.toUtf8().toStdString();
}

} // namespace

std::string openFileDialogStd(QWidget* parent, const std::string& caption,
                              const std::string& folder,
                              const std::vector<std::string>& extensionLists) {
    return chooseFile(DIALOG_OPEN_FILE, parent, caption, folder, openFileFilter(extensionLists));
}

std::string saveFileDialogFiltered(QWidget* parent, const std::string& caption,
                                   const std::string& startPath, const QString& filter) {
    return chooseFile(DIALOG_SAVE_FILE, parent, caption, startPath, filter);
}

QString saveFileFilter(const std::string& extension) {
    const QString text = fromUtf8(extension);
    return text + QStringLiteral(" files (*.") + text + ')';
}

std::string pathWithSaveExtension(const std::string& path, const std::string& extension,
                                  const std::vector<std::string>& alsoAccepted) {
    if (path.empty() || extension.empty()) return path;
    const std::string current = fileExtension(path);
    if (equalsIgnoringAsciiCase(current, extension)) return path;
    for (const std::string& accepted : alsoAccepted)
        if (equalsIgnoringAsciiCase(current, accepted)) return path;
    return path + "." + extension;
}

namespace {

std::string chooseSaveFile(QWidget* parent, const std::string& caption,
                           const std::string& startPath, const QString& filter,
                           const std::string& extension,
                           const std::vector<std::string>& alsoAccepted) {
    const std::string chosen = chooseFile(DIALOG_SAVE_FILE, parent, caption, startPath, filter);
    std::string path = pathWithSaveExtension(chosen, extension, alsoAccepted);
    if (path != chosen && QFileInfo::exists(fromUtf8(path))) {
        const std::string question =
            "\"" + messageTextEscaped(QFileInfo(fromUtf8(path)).fileName().toStdString()) +
            "\" already exists. Do you want to replace it?";
        if (showMessageBoxStd(parent, question, {"Cancel", "Replace"}) != 1) path.clear();
    }
    std::printf("chose to save to file %s\n", path.c_str());
    return path;
}

} // namespace

QMString saveFileDialog(QWidget* parent, const QMString& caption, const QMString& startPath,
                        const QMString& extension, const std::vector<std::string>& alsoAccepted) {
    const std::string path = chooseSaveFile(parent, caption.toStdString(), startPath.toStdString(),
                                            saveFileFilter(extension.toStdString()),
                                            extension.toStdString(), alsoAccepted);
    return QMString(path.c_str());
}

std::string saveFileDialogStd(QWidget* parent, const std::string& caption,
                              const std::string& startPath,
                              const std::vector<std::string>& extensions) {
    if (extensions.empty())
        return chooseSaveFile(parent, caption, startPath, openFileFilter(extensions), "", {});
    const std::vector<std::string> others(extensions.begin() + 1, extensions.end());
    return chooseSaveFile(parent, caption, startPath, openFileFilter(extensions), extensions[0],
                          others);
}

std::string saveFileDialogWithExtension(QWidget* parent, const std::string& caption,
                                        const std::string& startPath, const std::string& extension,
                                        const std::vector<std::string>& alsoAccepted) {
    std::vector<std::string> lists{extension};
    lists.insert(lists.end(), alsoAccepted.begin(), alsoAccepted.end());
    return chooseSaveFile(parent, caption, startPath, openFileFilter(lists), extension,
                          alsoAccepted);
}

int execModalDialog(QDialog* dialog) {
    if (!dialog) return 0;
    QPointer<QDialog> guard = dialog;
    DialogRequest request;
    request.kind = DIALOG_CUSTOM;
    request.title = dialog->windowTitle();
    request.content = dialog;
    if (showingAnswered()) {
        AnswerWhenShown scripted(dialog, request, [guard](const DialogReply& reply) {
            if (!guard) return;
            guard->setResult(QDialog::Rejected);
            if (reply.index == QDialog::Accepted)
                guard->accept();
            else
                guard->reject();
            // A dialog whose accept() refuses its fields would stay open; the script has no
            // second answer, so it closes with the rejected result as the scripted path keeps.
            if (guard && guard->isVisible()) guard->hide();
        });
        dialog->exec();
        return guard ? guard->result() : 0;
    }
    if (answerer()) {
        const int index = answerer()(request).index;
        if (!guard) return 0;
        // A dialog whose accept() refuses its fields keeps this result, as it would stay open.
        dialog->setResult(QDialog::Rejected);
        if (index == QDialog::Accepted)
            dialog->accept();
        else
            dialog->reject();
        return guard ? guard->result() : 0;
    }
    const int result = dialog->exec();
    return guard ? result : 0;
}

bool openUrlExternally(const QUrl& url) {
    if (answerer()) {
        DialogRequest request;
        request.kind = DIALOG_OPEN_URL;
        // As the browser receives it: percent-encoded, not the decoded display form.
        request.text = QString::fromUtf8(url.toEncoded());
        return answerer()(request).index >= 0;
    }
    return QDesktopServices::openUrl(url);
}

namespace {

// A scripted index naming an action a person could choose, or null.
QAction* choosableAction(const QList<QAction*>& actions, int index) {
    if (index < 0 || index >= actions.size()) return nullptr;
    QAction* action = actions.at(index);
    if (!action || action->isSeparator() || !action->isEnabled()) return nullptr;
    return action;
}

} // namespace

QAction* execPopupMenu(QMenu* menu, const QPoint& globalPosition) {
    if (!menu) return nullptr;
    if (answerer()) {
        DialogRequest request;
        request.kind = DIALOG_MENU;
        request.menu = menu;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) request.labels << action->text();
        QPointer<QAction> chosen;
        if (dialogsShown()) {
            QPointer<QMenu> shown = menu;
            AnswerWhenShown scripted(menu, request, [shown, &chosen](const DialogReply& reply) {
                if (!shown) return;
                chosen = choosableAction(shown->actions(), reply.index);
                shown->hide();
            });
            menu->exec(globalPosition);
        } else {
            chosen = choosableAction(actions, answerer()(request).index);
        }
        if (!chosen) return nullptr;
        // QMenu::exec triggers the chosen action before it returns; so does the script.
        chosen->trigger();
        return chosen;
    }
    return menu->exec(globalPosition);
}

QString menuStyleSheet() {
    return QStringLiteral("QWidget{background-color:#515151;}"
                          "QMenu::item::selected {background-color: #4F9CCC;}"
                          "QMenu::item::disabled {color: #222222; }");
}

namespace {

// Qt posts the call under a lock that race detectors cannot see, so the callback also crosses
// under this mutex: the posting thread holds it while the call is built and posted, and the GUI
// thread takes it before it reads or destroys anything the posting thread wrote. Recursive: the
// posting thread destroys the moved-from copies while it holds it.
std::recursive_mutex guiCallMutex;

class GuiThreadCall {
public:
    explicit GuiThreadCall(std::function<void()> callback)
        : callback(new std::function<void()>(std::move(callback))) {}
    GuiThreadCall(GuiThreadCall&& other) noexcept
        : callback(std::exchange(other.callback, nullptr)) {}
    GuiThreadCall(const GuiThreadCall&) = delete;
    GuiThreadCall& operator=(const GuiThreadCall&) = delete;
    GuiThreadCall& operator=(GuiThreadCall&&) = delete;
    // Also runs when the call is dropped undelivered with its application object.
    ~GuiThreadCall() {
        std::lock_guard<std::recursive_mutex> lock(guiCallMutex);
        delete callback;
    }

    void operator()() const {
        std::function<void()> run;
        {
            std::lock_guard<std::recursive_mutex> lock(guiCallMutex);
            run = std::move(*callback);
        }
        // Outside the lock: the callback may post again.
        run();
    }

private:
    std::function<void()>* callback;
};

} // namespace

void runOnGuiThread(std::function<void()> callback) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !callback) return;
    std::lock_guard<std::recursive_mutex> lock(guiCallMutex);
    QMetaObject::invokeMethod(application, GuiThreadCall(std::move(callback)),
                              Qt::QueuedConnection);
}

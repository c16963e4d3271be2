// Answering the editor's modal questions in tests: a scripted answerer for the dialog seam, and
// a presser that clicks a button of the next real modal dialog from the event loop.
#pragma once

#include "std_core/qt/dialogs.h"

#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Installed for its lifetime: each modal function takes the next scripted reply and its request
// is recorded. A request with no reply left fails the test and gets index -1 and no path.
// Replies are taken in the order they were scripted, whatever their kind.
class ScriptedDialogAnswerer {
public:
    ScriptedDialogAnswerer();
    ~ScriptedDialogAnswerer();
    ScriptedDialogAnswerer(const ScriptedDialogAnswerer&) = delete;
    ScriptedDialogAnswerer& operator=(const ScriptedDialogAnswerer&) = delete;

    void replyIndex(int index);
    void replyPath(const std::string& path);
    // A reply computed from the request when it comes: type into request.content (a custom
    // dialog, or the content of an OK/Cancel dialog), then return 1 for OK or 0 for Cancel.
    void replyBy(std::function<DialogReply(const DialogRequest&)> reply);
    // From now on for its lifetime the real dialogs appear (setDialogsShown): each one, once
    // exposed on screen, goes to whenShown before its scripted reply answers and closes it.
    void showRealDialogs(std::function<void(const DialogRequest&)> whenShown);
    const std::vector<DialogRequest>& requests() const { return requests_; }

private:
    std::deque<std::function<DialogReply(const DialogRequest&)>> replies_;
    std::function<void(const DialogRequest&)> whenShown_;
    std::vector<DialogRequest> requests_;
};

// Clicks the button labelled label in the next modal widget to appear. Should none appear with
// such a button within timeoutMs, the test fails and the modal dialog is closed so that the
// test does not hang.
void clickButtonWhenModal(const QString& label, int timeoutMs = 5000);

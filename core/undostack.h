// The per-document undo history: at most 20 steps, a redo list, grouping of several commands
// into one step, and the change counter the main window reads to tell unsaved changes.
#pragma once

#include "core/undocommand.h"
#include "std_core/data/qmarray.h"

#include <cstdint>
#include <functional>

// Several commands forming one step. Owns its children.
class URcombinedCommands : public UndoCommand {
public:
    QMArray<UndoCommand*> children; // in the order they were added

    URcombinedCommands() = default;
    // Takes ownership of every command of the list.
    explicit URcombinedCommands(const QMArray<UndoCommand*>& commands);
    ~URcombinedCommands() override;

    bool commit() override;
    // Last child first.
    bool undo() override;
    // First child first.
    bool redo() override;
};

// A command built from the caller's functions (the selection tools record selection edits
// this way). An empty undo or redo function does nothing and keeps the command.
class UndoCommandLambda : public UndoCommand {
public:
    UndoCommandLambda(std::function<bool()> undoFunction, std::function<bool()> redoFunction,
                      std::function<void()> releaseFunction);
    ~UndoCommandLambda() override;

    bool undo() override;
    bool redo() override;

private:
    std::function<bool()> undoFunction;
    std::function<bool()> redoFunction;
    std::function<void()> releaseFunction;
};

class UndoStack {
public:
    static constexpr int kMaxSteps = 20;
    // The counter value once the saved state can no longer be reached by undo or redo (a new
    // edit after undoing past the save): single steps never bring it back to 0.
    static constexpr int kSavedStateUnreachable = 1 << 30;

    QMArray<UndoCommand*> undoList; // oldest first
    QMArray<UndoCommand*> redoList; // most recently undone last
    int changeCounter = 0;          // 0: as saved
    URcombinedCommands* openGroup = nullptr;
    int groupDepth = 0;

    UndoStack();
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Records an edit already made; the stack owns the command from here on (also when the
    // result is false: the command was then deleted).
    bool add(UndoCommand* command);
    // Appends a command whose commit has already run, keeping at most kMaxSteps.
    void push(UndoCommand* command);
    void clearRedo();
    // Deletes both lists and any open group.
    void clear();
    void beginGroup();
    void endGroup();
    // Both do nothing while a group is open: an older step must not be undone beneath
    // unfinished newer changes.
    void undo();
    void redo();

    bool canUndo() const { return undoList.count > 0 && groupDepth == 0; }
    bool canRedo() const { return redoList.count > 0 && groupDepth == 0; }
    // Called after a successful save.
    void markSaved();
    // Changes whenever the lists or the change counter may have changed, to a value no stack
    // of this process has shown before: a caller that remembers it can tell, without keeping
    // a pointer that may dangle, that its last step is still the newest and still unsaved.
    std::uint64_t serial() const { return serialValue; }

private:
    // A new edit is being recorded: the redo list goes, and with it a saved state that lay on
    // the redo side.
    void startNewBranch();
    void bumpSerial();

    std::uint64_t serialValue = 0;
};

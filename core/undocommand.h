// The interface of one undoable edit: it holds the other side of what the edit changed, and
// undoing exchanges that with the document's state, so the same object can then redo.
#pragma once

class UndoCommand {
public:
    virtual ~UndoCommand() = default;

    // Called once, by UndoStack::add, after the edit was made: finishes the capture (comparing
    // before and after). False means the command is not worth keeping and is deleted.
    virtual bool commit() { return true; }
    // Exchanges the captured state with the document's; true keeps the command for redo.
    virtual bool undo() = 0;
    // Re-applies the edit; for the document's own commands the same exchange as undo.
    virtual bool redo() { return undo(); }

protected:
    UndoCommand() = default;
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;
};

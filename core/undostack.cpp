// Undo history bookkeeping: the 20-step limit, groups, and the change-counter arithmetic whose
// odd cases the main window's unsaved-changes question depends on.
#include "core/undostack.h"

#include <atomic>
#include <utility>

namespace {

// One sequence for every stack, so that no two stacks, nor a stack and a freed one at the same
// address, ever show the same serial.
std::uint64_t nextSerial() {
    // The increment comes first, so the first serial handed out is 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

// Takes over the commands in the list; the destructor deletes them.
URcombinedCommands::URcombinedCommands(const QMArray<UndoCommand*>& commands)
    : children(commands) {}

URcombinedCommands::~URcombinedCommands() {
    for (UndoCommand* child : children) delete child;
}

bool URcombinedCommands::commit() {
    for (UndoCommand* child : children) child->commit();
    return true;
}

// Children run newest first, since a later edit may build on an earlier one; redo runs them in
// their original order.
bool URcombinedCommands::undo() {
    for (int i = children.count - 1; i >= 0; --i) children[i]->undo();
    return true;
}

bool URcombinedCommands::redo() {
    for (UndoCommand* child : children) child->redo();
    return true;
}

UndoCommandLambda::UndoCommandLambda(std::function<bool()> undoFunction,
                                     std::function<bool()> redoFunction,
                                     std::function<void()> releaseFunction)
    : undoFunction(std::move(undoFunction)), redoFunction(std::move(redoFunction)),
      releaseFunction(std::move(releaseFunction)) {}

UndoCommandLambda::~UndoCommandLambda() {
    if (releaseFunction) releaseFunction();
}

bool UndoCommandLambda::undo() {
    return undoFunction ? undoFunction() : true;
}

bool UndoCommandLambda::redo() {
    return redoFunction ? redoFunction() : true;
}

UndoStack::UndoStack() : serialValue(nextSerial()) {}

void UndoStack::bumpSerial() {
    serialValue = nextSerial();
}

void UndoStack::markSaved() {
    changeCounter = 0;
    bumpSerial();
}

UndoStack::~UndoStack() {
    clear();
}

// A negative counter means the saved state lies ahead in the redo list. After saving and undoing
// once it is -1, and a new edit discards the only way back to that state.
void UndoStack::startNewBranch() {
    if (changeCounter < 0) changeCounter = kSavedStateUnreachable;
    clearRedo();
}

bool UndoStack::add(UndoCommand* command) {
    if (!command) return false;
    if (groupDepth > 0 && openGroup) {
        // The group owns the command from here. It is committed now because endGroup pushes the
        // group without calling commit.
        openGroup->children.append(command);
        return command->commit();
    }
    startNewBranch();
    if (!command->commit()) {
        delete command;
        return false;
    }
    push(command);
    return true;
}

void UndoStack::push(UndoCommand* command) {
    // At the limit the oldest step is deleted to make room, so that edit can no longer be undone.
    if (undoList.count >= kMaxSteps) {
        delete undoList[0];
        undoList.removeAt(0);
    }
    undoList.append(command);
    bumpSerial();
    if (changeCounter >= 0) {
        if (changeCounter < kSavedStateUnreachable) ++changeCounter;
    } else if (redoList.count > 0) {
        changeCounter = redoList.count + undoList.count + 1;
    } else {
        ++changeCounter;
    }
}

void UndoStack::clearRedo() {
    for (UndoCommand* command : redoList) delete command;
    redoList.release();
    bumpSerial();
}

void UndoStack::clear() {
    for (UndoCommand* command : undoList) delete command;
    undoList.release();
    clearRedo();
    // Deleting an open group deletes its children too. With the depth back at 0, a late endGroup
    // finds no group and does nothing.
    delete openGroup;
    openGroup = nullptr;
    groupDepth = 0;
    bumpSerial();
}

// Nested groups share one object: only the outermost endGroup, which brings the depth from 1 to 0,
// pushes it as a single step.
void UndoStack::beginGroup() {
    ++groupDepth;
    if (!openGroup) openGroup = new URcombinedCommands();
}

void UndoStack::endGroup() {
    if (groupDepth > 0) --groupDepth;
    if (groupDepth > 0 || !openGroup) return;
    URcombinedCommands* group = openGroup;
    openGroup = nullptr;
    startNewBranch();
    push(group);
}

void UndoStack::undo() {
    // While a group is open its edits are not in undoList yet, so undoing an older step would run
    // out of order.
    if (groupDepth > 0 || undoList.count == 0) return;
    --changeCounter;
    bumpSerial();
    UndoCommand* command = undoList[undoList.count - 1];
    undoList.removeAt(undoList.count - 1);
    if (command->undo())
        redoList.append(command);
    else
        delete command;
}

void UndoStack::redo() {
    if (groupDepth > 0 || redoList.count == 0) return;
    ++changeCounter;
    bumpSerial();
    UndoCommand* command = redoList[redoList.count - 1];
    redoList.removeAt(redoList.count - 1);
    if (command->redo())
        push(command);
    else
        delete command;
}

// The undo stack: the change counter over scripted sessions (including a saved state that new
// edits make unreachable), the 20-step limit and command ownership, and groups.
#include "core/undostack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Records its undo and redo calls into a shared log and flags its deletion.
class LogCommand : public UndoCommand {
public:
    LogCommand(std::string name, std::vector<std::string>* log, bool* deleted = nullptr,
               bool keep = true)
        : name(std::move(name)), log(log), deleted(deleted), keep(keep) {}
    ~LogCommand() override {
        if (deleted) *deleted = true;
    }
    bool commit() override {
        log->push_back("commit " + name);
        return keep;
    }
    bool undo() override {
        log->push_back("undo " + name);
        return true;
    }
    bool redo() override {
        log->push_back("redo " + name);
        return true;
    }

private:
    std::string name;
    std::vector<std::string>* log;
    bool* deleted;
    bool keep;
};

// One script step: 's' save, 'e' edit, 'u' undo, 'r' redo, 'b' begin group, 'g' end group.
void runScript(const char* script, std::vector<int>* counters) {
    std::vector<std::string> log;
    UndoStack stack;
    for (const char* c = script; *c; ++c) {
        switch (*c) {
        case 's':
            stack.markSaved();
            break;
        case 'e':
            stack.add(new LogCommand("x", &log));
            break;
        case 'u':
            stack.undo();
            break;
        case 'r':
            stack.redo();
            break;
        case 'b':
            stack.beginGroup();
            break;
        case 'g':
            stack.endGroup();
            break;
        }
        counters->push_back(stack.changeCounter);
    }
}

} // namespace

TEST(UndoStack, ChangeCounterScripts) {
    constexpr int U = UndoStack::kSavedStateUnreachable;
    struct Case {
        const char* script;
        std::vector<int> counters;
    };
    const Case cases[] = {
        // Save, edit, undo (as saved), redo: -> 1, then push makes it 2.
        {"seur", {0, 1, 0, 2}},
        // Two edits saved, undo twice, redo once: -1, then push finds one redo entry and one
        // undo entry and sets 3.
        {"eesuur", {1, 2, 0, -1, -2, 3}},
        // Save, undo, redo: 1.
        {"esur", {1, 0, -1, 1}},
        // A new edit after undoing past the save: the saved state is gone for good.
        {"esue", {1, 0, -1, U}},
        {"esueuu", {1, 0, -1, U, U - 1, U - 1}},
        {"eesuueuuu", {1, 2, 0, -1, -2, U, U - 1, U - 1, U - 1}},
        // The same through a group.
        {"esubeg", {1, 0, -1, -1, -1, U}},
        // Undo and redo are ignored while a group is open.
        {"eebuurg", {1, 2, 2, 2, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<int> counters;
        runScript(c.script, &counters);
        EXPECT_EQ(counters, c.counters) << c.script;
    }

    // 21 edits from the saved state, then 20 undos: the oldest edit fell out, so the document
    // never reads as saved.
    std::vector<int> counters;
    const std::string script = "s" + std::string(21, 'e') + std::string(20, 'u');
    runScript(script.c_str(), &counters);
    EXPECT_EQ(counters[21], 21);
    EXPECT_EQ(counters.back(), 1);
}

TEST(UndoStack, LimitAndOwnership) {
    std::vector<std::string> log;
    bool deleted[25] = {};
    UndoStack stack;
    for (int i = 0; i < 25; ++i) stack.add(new LogCommand(std::to_string(i), &log, &deleted[i]));
    EXPECT_EQ(stack.undoList.count, 20);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(deleted[i], i < 5) << i;
    for (int i = 0; i < 20; ++i) stack.undo();
    EXPECT_EQ(stack.undoList.count, 0);
    EXPECT_EQ(stack.redoList.count, 20);
    EXPECT_EQ(log.back(), "undo 5");
    const size_t before = log.size();
    stack.undo(); // nothing left
    EXPECT_EQ(log.size(), before);

    stack.redo();
    EXPECT_EQ(log.back(), "redo 5");
    bool extra = false;
    stack.add(new LogCommand("new", &log, &extra));
    for (int i = 6; i < 25; ++i) EXPECT_TRUE(deleted[i]) << i;
    EXPECT_FALSE(deleted[5]);
    EXPECT_EQ(stack.redoList.count, 0);
    EXPECT_EQ(stack.undoList.count, 2);

    // A command whose commit declines is deleted at once.
    bool declined = false;
    EXPECT_FALSE(stack.add(new LogCommand("no", &log, &declined, false)));
    EXPECT_TRUE(declined);
    EXPECT_EQ(stack.undoList.count, 2);

    stack.clear();
    EXPECT_TRUE(deleted[5]);
    EXPECT_TRUE(extra);
}

TEST(UndoStack, GroupsFormOneStepInOrder) {
    std::vector<std::string> log;
    UndoStack stack;
    stack.beginGroup();
    stack.add(new LogCommand("a", &log));
    stack.beginGroup();
    stack.add(new LogCommand("b", &log));
    stack.endGroup();
    EXPECT_EQ(stack.undoList.count, 0); // still open
    stack.add(new LogCommand("c", &log));
    stack.endGroup();
    ASSERT_EQ(stack.undoList.count, 1);
    EXPECT_EQ(stack.groupDepth, 0);
    EXPECT_EQ(stack.openGroup, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"commit a", "commit b", "commit c"}));

    log.clear();
    stack.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
    log.clear();
    stack.redo();
    EXPECT_EQ(log, (std::vector<std::string>{"redo a", "redo b", "redo c"}));

    // An empty group is one step; an end without a begin is harmless.
    stack.beginGroup();
    stack.endGroup();
    EXPECT_EQ(stack.undoList.count, 2);
    stack.endGroup();
    EXPECT_EQ(stack.groupDepth, 0);
    EXPECT_EQ(stack.undoList.count, 2);

    // clear drops an open group and its children.
    bool deleted = false;
    stack.beginGroup();
    stack.add(new LogCommand("open", &log, &deleted));
    stack.clear();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(stack.groupDepth, 0);
    EXPECT_EQ(stack.openGroup, nullptr);
}

TEST(UndoStack, LambdaCommandCallsItsFunctions) {
    int undos = 0, redos = 0, releases = 0;
    {
        UndoStack stack;
        stack.add(new UndoCommandLambda([&] { return ++undos, true; },
                                        [&] { return ++redos, true; }, [&] { ++releases; }));
        stack.undo();
        stack.redo();
        stack.undo();
        EXPECT_EQ(undos, 2);
        EXPECT_EQ(redos, 1);
        // Empty functions keep the command; a false result deletes it.
        stack.add(new UndoCommandLambda({}, {}, {}));
        stack.undo();
        EXPECT_EQ(stack.redoList.count, 1);
        stack.add(new UndoCommandLambda([] { return false; }, {}, [&] { ++releases; }));
        EXPECT_EQ(releases, 1); // the first was dropped with the redo list
        stack.undo();
        EXPECT_EQ(releases, 2);
        EXPECT_EQ(stack.redoList.count, 0);
    }
    EXPECT_EQ(releases, 2);
}

TEST(UndoStackSerial, EveryChangeOfTheListsOrCounterShowsANewSerialAndNoStackRepeatsOne) {
    std::vector<std::string> log;
    UndoStack stack;
    std::vector<std::uint64_t> seen{stack.serial()};
    auto changed = [&](const char* step) {
        const std::uint64_t now = stack.serial();
        for (std::uint64_t earlier : seen) EXPECT_NE(now, earlier) << step;
        seen.push_back(now);
    };
    stack.add(new LogCommand("a", &log));
    changed("add");
    stack.add(new LogCommand("b", &log));
    changed("second add");
    stack.markSaved();
    changed("save");
    stack.undo();
    changed("undo");
    stack.redo();
    changed("redo");
    stack.undo();
    stack.clearRedo();
    changed("clearing the redo list");
    stack.beginGroup();
    const std::uint64_t open = stack.serial();
    stack.add(new LogCommand("c", &log));
    EXPECT_EQ(stack.serial(), open) << "a command joining an open group is no step yet";
    stack.endGroup();
    changed("end of group");
    stack.clear();
    changed("clear");

    const std::uint64_t before = stack.serial();
    stack.undo(); // nothing to undo
    EXPECT_EQ(stack.serial(), before);
    UndoStack other;
    for (std::uint64_t earlier : seen) EXPECT_NE(other.serial(), earlier);
}

// QMArray: growth, the insert/remove rules, exact and self-safe assignment, deep normalised
// string copies, and the shallow cell copies that frame arrays depend on.
#include "std_core/data/qmarray.h"

#include "std_core/data/qmstring.h"

#include <gtest/gtest.h>

#include <new>
#include <type_traits>
#include <vector>

namespace {

std::vector<int> contents(const QMArray<int>& a) {
    return std::vector<int>(a.begin(), a.end());
}

// Stands in for a frame's image data: counts how many exist, so a test sees any free or clone.
struct FakeImage {
    static int alive;
    FakeImage() { ++alive; }
    FakeImage(const FakeImage&) { ++alive; }
    ~FakeImage() { --alive; }
};
int FakeImage::alive = 0;

// Stands in for a frame cell: a plain value holding a pointer it does not own.
struct FakeFrame {
    FakeImage* image = nullptr;
    int kind = 0;
};
static_assert(std::is_trivially_copyable_v<FakeFrame>);

// Stands in for a colour whose default is opaque black.
struct FakeColor {
    float r = 0, g = 0, b = 0, a = 255;
    bool operator==(const FakeColor&) const = default;
};

} // namespace

TEST(QMArray, AppendGrowsByDoublingFromTwo) {
    QMArray<int> a;
    EXPECT_EQ(a.data, nullptr);
    const int capacities[] = {2, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        a.append(i * 10);
        EXPECT_EQ(a.capacity, capacities[i]) << i;
    }
    EXPECT_EQ(contents(a), (std::vector<int>{0, 10, 20, 30, 40}));

    // An element of the array itself survives the grow that frees its old buffer.
    QMArray<QMString> s;
    s.append("first");
    s.append(s[0]);
    s.append(s[1]);
    EXPECT_EQ(s.capacity, 4);
    EXPECT_STREQ(s[2].c_str(), "first");
}

TEST(QMArray, GrowthRefusesToOverflowTheCapacity) {
    QMArray<char> a;
    a.grow();
    a.capacity = QMArray<char>::kMaxCapacity;
    EXPECT_THROW(a.grow(), std::bad_alloc);
    EXPECT_EQ(a.capacity, QMArray<char>::kMaxCapacity);
    a.capacity = 2;
}

TEST(QMArray, InsertAndRemove) {
    struct Case {
        std::vector<int> start;
        bool insert;
        int index;
        std::vector<int> result;
        int capacity;
    };
    const Case cases[] = {
        {{}, true, 0, {7}, 2},     // into an empty array
        {{1}, true, 1, {1, 7}, 4}, // count = capacity - 1 grows first
        {{1}, true, 0, {7, 1}, 4},
        {{1, 2, 3}, true, 1, {1, 7, 2, 3}, 8},
        {{1, 2, 3, 4, 5}, true, 5, {1, 2, 3, 4, 5, 7}, 8},
        {{1, 2, 3}, false, -1, {1, 2, 3}, 4}, // outside: nothing changes
        {{1, 2, 3}, false, 3, {1, 2, 3}, 4},
        {{1, 2, 3}, false, 0, {2, 3}, 4},
        {{1, 2, 3}, false, 2, {1, 2}, 4},
        {{}, false, 0, {}, 0},
    };
    for (const Case& c : cases) {
        QMArray<int> a;
        for (int v : c.start) a.append(v);
        if (c.insert)
            a.insertAt(c.index, 7);
        else
            a.removeAt(c.index);
        EXPECT_EQ(contents(a), c.result) << (c.insert ? "insert at " : "remove at ") << c.index;
        EXPECT_EQ(a.capacity, c.capacity) << c.index;
        if (c.insert) {
            EXPECT_LT(a.count, a.capacity) << "no free slot after insert at " << c.index;
        }
    }

    QMArray<QMString> s;
    s.append("b");
    s.insertAt(0, s[0]); // the element comes from the array itself
    s.insertAt(2, "c");
    s.removeAt(0);
    ASSERT_EQ(s.count, 2);
    EXPECT_STREQ(s[0].c_str(), "b");
    EXPECT_STREQ(s[1].c_str(), "c");
}

TEST(QMArray, InsertOutsideTheArrayIsACallerError) {
    QMArray<int> a;
    a.append(1);
    EXPECT_DEATH(a.insertAt(-1, 0), "index >= 0");
    EXPECT_DEATH(a.insertAt(2, 0), "index <= count");
}

TEST(QMArray, AssignCopiesExactlyAndSurvivesSelfAssignment) {
    QMArray<int> a;
    for (int v : {1, 2, 3, 4, 5}) a.append(v);
    QMArray<int> b;
    b.assign(a);
    EXPECT_EQ(b.capacity, 5);
    EXPECT_NE(b.data, a.data);
    b.append(6);
    EXPECT_EQ(b.capacity, 10);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3, 4, 5}));

    a.assign(a);
    QMArray<int>& alias = a;
    a = alias;
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3, 4, 5}));

    b.assign(QMArray<int>());
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    b.append(1);
    EXPECT_EQ(b.capacity, 2);

    QMArray<QMString> s;
    s.append("kept");
    s = s;
    s.assign(s);
    EXPECT_STREQ(s[0].c_str(), "kept");
}

TEST(QMArray, StringCopiesAreDeepAndNormalised) {
    QMArray<QMString> a;
    a.append("one");
    a.append("two");
    QMArray<QMString> b(a);
    QMArray<QMString> c;
    c = a;
    a[0].data[0] = 'X';
    a[1] = "changed";
    for (const QMArray<QMString>* copy : {&b, &c}) {
        ASSERT_EQ(copy->count, 2);
        EXPECT_STREQ((*copy)[0].c_str(), "one");
        EXPECT_STREQ((*copy)[1].c_str(), "two");
        EXPECT_NE((*copy)[0].data, a[0].data);
    }

    // A count-0 string and one without its NUL are stored as normal texts.
    QMString none("x");
    none.release();
    QMString unterminated;
    unterminated.release();
    unterminated.data = new char[3]{'a', 'b', 'c'};
    unterminated.count = unterminated.capacity = 3;
    QMArray<QMString> d;
    d.append(none);
    d.append(unterminated);
    EXPECT_EQ(d[0].count, 1);
    EXPECT_NE(d[0].data, nullptr);
    EXPECT_EQ(d[1].count, 4);
    EXPECT_STREQ(d[1].c_str(), "abc");
    EXPECT_STREQ(QMArray<QMString>(d)[1].c_str(), "abc");

    QMArray<QMString> grown;
    grown.grow();
    EXPECT_STREQ(grown.data[1].c_str(), ""); // unused slots hold the empty text
}

TEST(QMArray, FrameCellsAreCopiedShallowlyAndNeverFreeImages) {
    FakeImage* first = new FakeImage;
    FakeImage* second = new FakeImage;
    ASSERT_EQ(FakeImage::alive, 2);
    {
        QMArray<FakeFrame> cells;
        cells.append(FakeFrame{first, 2});
        cells.append(FakeFrame{second, 2});
        cells.append(FakeFrame{first, 3}); // grows: cells move as plain values
        {
            QMArray<FakeFrame> copy(cells);
            QMArray<FakeFrame> assigned;
            assigned = cells;
            for (const QMArray<FakeFrame>* a : {&copy, &assigned}) {
                ASSERT_EQ(a->count, 3);
                EXPECT_EQ((*a)[0].image, first);
                EXPECT_EQ((*a)[1].image, second);
                EXPECT_EQ((*a)[2].image, first);
            }
            copy.removeAt(0);
            copy[0] = FakeFrame{};
            copy.insertAt(0, FakeFrame{second, 2});
            assigned.freeStorage();
            EXPECT_EQ(assigned.count, 0);
            EXPECT_EQ(assigned.capacity, 0);
            EXPECT_EQ(FakeImage::alive, 2);
        }
        EXPECT_EQ(FakeImage::alive, 2);
        EXPECT_EQ(cells[1].image, second);
        cells.release();
    }
    EXPECT_EQ(FakeImage::alive, 2);
    delete first;
    delete second;
    EXPECT_EQ(FakeImage::alive, 0);
}

TEST(QMArray, PointerArrays) {
    int x = 0, y = 0, z = 0;
    QMArray<int*> empty;
    EXPECT_EQ(empty.indexOf(&x), -1);

    struct Case {
        int own;
        int other;
        int capacity;
    };
    const Case cases[] = {{1, 1, 2}, {3, 4, 7}, {0, 1, 2}, {0, 3, 3}};
    for (const Case& c : cases) {
        QMArray<int*> a, b;
        for (int i = 0; i < c.own; ++i) a.append(&x);
        for (int i = 0; i < c.other; ++i) b.append(&y);
        a.appendAll(b);
        EXPECT_EQ(a.count, c.own + c.other);
        EXPECT_EQ(a.capacity, c.capacity) << c.own << "+" << c.other;
        EXPECT_EQ(a.indexOf(&y), c.own);
        EXPECT_EQ(a.indexOf(&z), -1);
    }

    QMArray<int*> a;
    a.append(&x);
    a.append(&y);
    a.append(&z);
    const int capacity = a.capacity;
    a.appendAll(QMArray<int*>());
    EXPECT_EQ(a.capacity, capacity);
    a.appendAll(a);
    ASSERT_EQ(a.count, 6);
    EXPECT_EQ(a.capacity, 6);
    EXPECT_EQ(a[3], &x);
    EXPECT_EQ(a[5], &z);
    EXPECT_EQ(a.indexOf(&z), 2);
}

TEST(QMArray, ColourListsAndStandardVectors) {
    QMArray<FakeColor> palette;
    EXPECT_EQ(palette.last(), (FakeColor{0, 0, 0, 255}));
    palette.append(FakeColor{1, 2, 3, 4});
    palette.append(FakeColor{5, 6, 7, 8});
    EXPECT_EQ(palette.last(), (FakeColor{5, 6, 7, 8}));
    palette.grow();
    EXPECT_EQ(palette.data[palette.capacity - 1], FakeColor{});

    const std::vector<FakeColor> values = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    QMArray<FakeColor> fromVector = QMArray<FakeColor>::fromStdVector(values);
    EXPECT_EQ(fromVector.count, 3);
    EXPECT_EQ(fromVector.capacity, 3);
    EXPECT_EQ(fromVector.toStdVector(), values);
    QMArray<FakeColor> none = QMArray<FakeColor>::fromStdVector({});
    EXPECT_EQ(none.data, nullptr);
    EXPECT_TRUE(none.toStdVector().empty());
}

TEST(QMArray, ArraysOfArraysStoreExactCopies) {
    int x = 0;
    QMArray<int*> inner;
    for (int i = 0; i < 3; ++i) inner.append(&x);
    QMArray<QMArray<int*>> outer;
    outer.append(inner);
    outer.append(inner);
    outer.append(outer[0]);
    inner.release();
    ASSERT_EQ(outer.count, 3);
    for (const QMArray<int*>& a : outer) {
        EXPECT_EQ(a.count, 3);
        EXPECT_EQ(a.capacity, 3);
        EXPECT_EQ(a[2], &x);
    }
    EXPECT_NE(outer[0].data, outer[1].data);
}

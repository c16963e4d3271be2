// QMArray: the in-house growable array {data, count, capacity}. Capacity doubles from 2;
// assignment allocates exactly. Arrays of pointers never delete their pointees, and element
// types such as LayerFrame are copied as plain values (their pointers are shared, not cloned):
// no copy path of the array clones or frees what a cell points to.
#pragma once

#include "std_core/data/qmassert.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

template <typename T> class QMArray {
public:
    T* data = nullptr;
    int count = 0;
    int capacity = 0;

    // Doubling past this fails: 2 × capacity would overflow int.
    static constexpr int kMaxCapacity = 1 << 30;

    QMArray() = default;
    QMArray(const QMArray& other) { assign(other); }
    QMArray(QMArray&& other) noexcept
        : data(other.data), count(other.count), capacity(other.capacity) {
        other.data = nullptr;
        other.count = other.capacity = 0;
    }
    ~QMArray() { release(); }

    QMArray& operator=(const QMArray& other) {
        assign(other);
        return *this;
    }
    QMArray& operator=(QMArray&& other) noexcept {
        if (this != &other) {
            release();
            data = other.data;
            count = other.count;
            capacity = other.capacity;
            other.data = nullptr;
            other.count = other.capacity = 0;
        }
        return *this;
    }

    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    void append(const T& element) {
        if (count >= capacity) {
            // The element may live in this array's own buffer, which grow frees.
            T copy(element);
            grow();
            data[count++] = copy;
            return;
        }
        data[count++] = element;
    }

    // Doubles the capacity (2 from nothing). Every new slot is value-initialised: the type's
    // default, and zero for pointers and ints, so no slot is ever read uninitialised.
    void grow() {
        if (!data) {
            data = new T[2]();
            count = 0;
            capacity = 2;
            return;
        }
        if (capacity >= kMaxCapacity) throw std::bad_alloc();
        const int grown = capacity * 2;
        T* buffer = new T[grown]();
        for (int i = 0; i < capacity; ++i) buffer[i] = std::move(data[i]);
        delete[] data;
        data = buffer;
        capacity = grown;
    }

    // Exact-size copy of other's elements; safe when other is this array.
    void assign(const QMArray& other) {
        if (this == &other) return;
        if (other.count < 1) {
            release();
            return;
        }
        T* buffer = new T[other.count]();
        for (int i = 0; i < other.count; ++i) buffer[i] = other.data[i];
        delete[] data;
        data = buffer;
        count = capacity = other.count;
    }

    // index in 0 .. count (count appends); afterwards at least one slot is free. Any other
    // index is a caller error: callers clamp indices before they get here.
    void insertAt(int index, const T& element) {
        QM_ASSERT(index >= 0 && index <= count);
        T copy(element);
        while (index >= capacity) grow();
        while (count >= capacity - 1) grow();
        for (int i = count; i > index; --i) data[i] = std::move(data[i - 1]);
        data[index] = copy;
        ++count;
    }

    // Outside 0 .. count-1 nothing changes. The freed last slot keeps a plain value as it was;
    // an object element there is left moved-from.
    void removeAt(int index) {
        if (index < 0 || index >= count) return;
        for (int i = index; i + 1 < count; ++i) data[i] = std::move(data[i + 1]);
        --count;
    }

    void prepend(const T& element) { insertAt(0, element); }

    // Every element equal to element goes; the others keep their order.
    void removeAll(const T& element) {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (!(data[i] == element)) {
                if (kept != i) data[kept] = std::move(data[i]);
                ++kept;
            }
        count = kept;
    }

    void release() {
        delete[] data;
        data = nullptr;
        count = capacity = 0;
    }

    // Pointer arrays: the first index holding p, or -1.
    int indexOf(const T& element) const {
        for (int i = 0; i < count; ++i)
            if (data[i] == element) return i;
        return -1;
    }

    // Own elements followed by other's in one buffer of exactly max(2, count + other.count).
    void appendAll(const QMArray& other) {
        if (other.count < 1) return;
        const long long total = static_cast<long long>(count) + other.count;
        if (total > kMaxCapacity) throw std::bad_alloc();
        const int size = total < 2 ? 2 : static_cast<int>(total);
        T* buffer = new T[size]();
        for (int i = 0; i < count; ++i) buffer[i] = data[i];
        for (int i = 0; i < other.count; ++i) buffer[count + i] = other.data[i];
        delete[] data;
        data = buffer;
        count = static_cast<int>(total);
        capacity = size;
    }

    // The last element, or a default one (opaque black for colours) when the array is empty.
    T last() const { return count > 0 ? data[count - 1] : T(); }

    std::vector<T> toStdVector() const { return std::vector<T>(data, data + count); }

    static QMArray fromStdVector(const std::vector<T>& values) {
        QMArray result;
        if (values.empty()) return result;
        if (values.size() > static_cast<std::size_t>(kMaxCapacity)) throw std::bad_alloc();
        result.data = new T[values.size()]();
        for (std::size_t i = 0; i < values.size(); ++i) result.data[i] = values[i];
        result.count = result.capacity = static_cast<int>(values.size());
        return result;
    }

    // Frame-cell arrays: frees the cells (never the images they point to).
    void freeStorage() { release(); }
};

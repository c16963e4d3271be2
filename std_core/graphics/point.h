// Two- and three-float points: curve positions and handles, tool point lists, and the corner,
// size and centre answers of layers and frame data. Plain values, copied freely.
#pragma once

#include <cmath>
#include <type_traits>

struct Point2f {
    float x = 0.0f;
    float y = 0.0f;
};

struct Point3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

static_assert(std::is_trivially_copyable_v<Point2f>);
static_assert(std::is_trivially_copyable_v<Point3f>);

// All arithmetic is single precision and componentwise, so an expression over points rounds
// exactly as the same expression written out per coordinate.
inline Point2f operator+(Point2f a, Point2f b) {
    return {a.x + b.x, a.y + b.y};
}
inline Point2f operator-(Point2f a, Point2f b) {
    return {a.x - b.x, a.y - b.y};
}
inline Point2f operator-(Point2f a) {
    return {-a.x, -a.y};
}
inline Point2f operator*(Point2f a, float s) {
    return {a.x * s, a.y * s};
}
inline Point2f operator*(float s, Point2f a) {
    return {s * a.x, s * a.y};
}
inline Point2f operator/(Point2f a, float s) {
    return {a.x / s, a.y / s};
}
inline Point2f& operator+=(Point2f& a, Point2f b) {
    return a = a + b;
}
inline Point2f& operator-=(Point2f& a, Point2f b) {
    return a = a - b;
}
inline bool operator==(Point2f a, Point2f b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(Point2f a, Point2f b) {
    return !(a == b);
}

inline float dot(Point2f a, Point2f b) {
    return a.x * b.x + a.y * b.y;
}
inline float lengthSquared(Point2f a) {
    return a.x * a.x + a.y * a.y;
}
inline float length(Point2f a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// The unit vector along a; (0, 0) when a has no length, so no NaN comes out of a zero vector.
inline Point2f normalized(Point2f a) {
    const float l = length(a);
    if (!(l > 0.0f)) return {0.0f, 0.0f};
    return {a.x / l, a.y / l};
}

inline Point3f operator+(Point3f a, Point3f b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Point3f operator-(Point3f a, Point3f b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Point3f operator-(Point3f a) {
    return {-a.x, -a.y, -a.z};
}
inline Point3f operator*(Point3f a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Point3f operator*(float s, Point3f a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline Point3f& operator+=(Point3f& a, Point3f b) {
    return a = a + b;
}
inline Point3f& operator-=(Point3f& a, Point3f b) {
    return a = a - b;
}
inline bool operator==(Point3f a, Point3f b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(Point3f a, Point3f b) {
    return !(a == b);
}

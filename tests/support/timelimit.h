// Wall-clock guards of the bounded-time tests, stretched by one factor for the whole build:
// sanitizers slow the code several times over, and a guard is there to catch a hang or a
// blow-up in the amount of work, not to measure speed.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STRENNA_TEST_UNDER_TSAN 1
#endif
#if __has_feature(address_sanitizer)
#define STRENNA_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define STRENNA_TEST_UNDER_TSAN 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define STRENNA_TEST_UNDER_ASAN 1
#endif

namespace testlimits {

#if defined(STRENNA_TEST_UNDER_TSAN)
inline constexpr double kSanitizerSlowdown = 20.0;
#elif defined(STRENNA_TEST_UNDER_ASAN)
inline constexpr double kSanitizerSlowdown = 10.0;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
#endif

// The limit for work that takes a fraction of seconds in an optimised build on an idle machine.
inline constexpr double seconds(double plain) {
    return plain * kSanitizerSlowdown;
}

} // namespace testlimits

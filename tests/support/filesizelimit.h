// A soft file-size limit for one scope, so that writes fail as on a full disk: mode bits do not
// stop root, and CI runs as root.
#pragma once

#include <sys/resource.h>

// While it lives, a write that would take a regular file past maxBytes fails with EFBIG instead
// of raising SIGXFSZ; the earlier limit and signal handler come back with its end. It is the
// process's limit: every thread's writes fail, the test's own output to a file included.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes = 0);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be lowered; nothing is then changed.
    bool active() const { return active_; }

private:
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

// The scoped file-size limit of filesizelimit.h.
#include "support/filesizelimit.h"

#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t maxBytes) {
    if (getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
    struct rlimit limited = previous_;
    // Only the soft limit drops: the hard one stays, so the destructor can raise the soft limit
    // again without privileges.
    limited.rlim_cur = maxBytes;
    // Ignored before the limit falls, as SIGXFSZ by default ends the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    if (!active_) std::signal(SIGXFSZ, previousHandler_);
}

FileSizeLimit::~FileSizeLimit() {
    if (!active_) return;
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

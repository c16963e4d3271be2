// No person answers a benchmark: every modal question closes at once, as if dismissed, so a box
// that appears by itself (the what's-new message of a first start) cannot stop the run.
#pragma once

#include "std_core/qt/dialogs.h"

inline DialogReply dismissEveryDialog(const DialogRequest&) {
    DialogReply reply;
    reply.index = -1;
    return reply;
}

#include "common/process_guard.h"

#include <csignal>

namespace rc {

void ignore_broken_pipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace rc

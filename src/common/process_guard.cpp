#include "common/process_guard.h"

#include <csignal>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rc {

void ignore_broken_pipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void open_standard_descriptors() {
#if defined(__unix__) || defined(__APPLE__)
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one: the ones below it are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) return;  // nothing to put there; the program goes on as it was started
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
#endif
}

}  // namespace rc

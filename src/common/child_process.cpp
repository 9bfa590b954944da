#include "common/child_process.h"

#include <QObject>
#include <QProcess>

#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace rc {

namespace {

constexpr std::size_t kPlaces = 256;
using Places = std::array<std::atomic<qint64>, kPlaces>;
static_assert(std::atomic<qint64>::is_always_lock_free);

// The running children, by process id (0: a free place). Fixed and lock-free, so a signal handler
// may read it; in memory shared with the guard process (start_child_guard), which reads it once
// the program is gone. A child that finds no free place still has the parent-death signal.
Places& children() {
    static Places* places = [] {
#ifdef Q_OS_UNIX
        void* shared = ::mmap(nullptr, sizeof(Places), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared != MAP_FAILED) return new (shared) Places{};
#endif
        return new Places{};
    }();
    return *places;
}

void list_child(qint64 pid) {
    for (std::atomic<qint64>& place : children()) {
        qint64 free = 0;
        if (place.compare_exchange_strong(free, pid)) return;
    }
}

void unlist_child(qint64 pid) {
    for (std::atomic<qint64>& place : children()) {
        qint64 listed = pid;
        if (place.compare_exchange_strong(listed, 0)) return;
    }
}

void kill_group(qint64 pid) noexcept {
#ifdef Q_OS_UNIX
    if (pid <= 0) return;
    ::kill(-pid_t(pid), SIGKILL);  // the child's own group: the child and what it started
    ::kill(pid_t(pid), SIGKILL);   // in case it could not make its group
#else
    (void)pid;
#endif
}

}  // namespace

bool is_secret_setting(const QString& variable) {
    static const QString prefix = QStringLiteral("REEFCANVAS_");
    if (!variable.startsWith(prefix, Qt::CaseInsensitive)) return false;
    const QString name = variable.mid(prefix.size()).toUpper();
    for (const char* word : {"KEY", "SECRET", "TOKEN", "PASSWORD", "PASSPHRASE", "PSK"})
        if (name.contains(QLatin1String(word))) return true;
    return false;
}

QProcessEnvironment child_environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (is_secret_setting(name)) env.remove(name);
    return env;
}

void prepare_child(QProcess& process) {
    process.setProcessEnvironment(child_environment());
#ifdef Q_OS_UNIX
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([parent = ::getpid()] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent died before the signal was asked for
#else
        (void)parent;
#endif
    });
#endif
    // Listed from its start to its end; both signals come on the process's own thread.
    auto listed = std::make_shared<qint64>(0);
    QObject::connect(&process, &QProcess::started, [&process, listed] {
        *listed = process.processId();
        list_child(*listed);
    });
    const auto unlist = [listed] {
        if (*listed > 0) unlist_child(std::exchange(*listed, 0));
    };
    QObject::connect(&process, &QProcess::stateChanged, [unlist](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning) unlist();
    });
    QObject::connect(&process, &QObject::destroyed, unlist);
}

void end_child(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    kill_group(process.processId());
    process.waitForFinished(-1);
}

void end_child_processes() noexcept {
    for (std::atomic<qint64>& place : children()) kill_group(place.load());
}

#ifdef Q_OS_UNIX
namespace {

// The guard's whole life, in the second child of a fork (async-signal-safe calls only): it keeps
// the read end of a pipe whose only write end the program holds (close-on-exec), and when a read
// finds the pipe's end (the program has ended, however, or replaced its image) it kills every
// child still listed, with their groups.
[[noreturn]] void run_guard(int read_end) {
    ::setpgid(0, 0);  // a kill of the program's group or the terminal's signals leave it be
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
    if (read_end != 3) {
        ::dup2(read_end, 3);
        ::close(read_end);
    }
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        if (null >= 0 && null != fd) ::dup2(null, fd);
    if (::close_range(4, ~0U, 0) != 0)
        for (int fd = 4; fd < 1024; ++fd) ::close(fd);
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_NAME, "reefcanvas-guard");
#endif
    char byte;
    for (;;) {
        const ssize_t got = ::read(3, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    end_child_processes();
    ::_exit(0);
}

}  // namespace
#endif

bool start_child_guard() noexcept {
#ifdef Q_OS_UNIX
    static bool started = false;
    if (started) return true;
    (void)children();  // the shared list exists before the guard forks, so both see one list
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (middle == 0) {
        // A second fork, so that the guard is nobody's child to collect: its parent ends at once.
        ::close(ends[1]);
        if (::fork() == 0) run_guard(ends[0]);
        ::_exit(0);
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    started = true;  // the write end stays open, unused, until the program ends
    return true;
#else
    return false;
#endif
}

}  // namespace rc

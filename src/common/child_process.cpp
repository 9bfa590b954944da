#include "common/child_process.h"

#include <QObject>
#include <QProcess>

#include <array>
#include <atomic>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace rc {

namespace {

// The running children, by process id (0: a free place). Fixed and lock-free, so a signal handler
// may read it. A child that finds no free place still has the parent-death signal.
std::array<std::atomic<qint64>, 256> g_children{};

void list_child(qint64 pid) {
    for (std::atomic<qint64>& place : g_children) {
        qint64 free = 0;
        if (place.compare_exchange_strong(free, pid)) return;
    }
}

void unlist_child(qint64 pid) {
    for (std::atomic<qint64>& place : g_children) {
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
    for (std::atomic<qint64>& place : g_children) kill_group(place.load());
}

}  // namespace rc

/*
 * Restarts the program by replacing its process image, or hands the prepared command to a hook.
 * prepare_restart() builds the command, gives it a random mark and lets the keeper save under that
 * mark; exec_restart() then releases what the new image needs, ends the children and calls execve.
 * If that returns, the released things are retaken and the saved state is dropped. Callbacks and
 * the start environment share one mutex; callbacks are copied under it and called outside it, so
 * they may use these functions themselves.
 */
#include "common/restart.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/child_process.h"

namespace rc {
namespace {

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}
RestartHook& hook_slot() {
    static RestartHook hook;
    return hook;
}
// `release` runs just before execve, `retake` only when execve has failed. Either may be empty.
struct Handover {
    std::function<void()> release, retake;
};
Handover& handover() {
    static Handover h;
    return h;
}
// `save` gets the mark of the coming restart; `drop` is called when that restart fails.
struct Keeper {
    std::function<void(const QString&)> save;
    std::function<void()> drop;
};
Keeper& keeper() {
    static Keeper k;
    return k;
}

// Empty until keep_start_environment() runs, which tells "not kept" apart from an environment
// without entries.
std::optional<QByteArrayList>& start_environment() {
    static std::optional<QByteArrayList> kept;
    return kept;
}

QByteArrayList environment_now() {
    QByteArrayList entries;
    // `environ` itself can be null. Each entry is copied, so later changes to the environment do
    // not reach the list.
    for (char** e = environ; e && *e; ++e) entries << QByteArray(*e);
    return entries;
}

}  // namespace

void keep_start_environment() {
    std::lock_guard lock(hook_mutex());
    // The first call wins. It has to come before the program changes its own environment, or those
    // changes are passed on to the restarted program.
    if (!start_environment()) start_environment() = environment_now();
}

QByteArrayList restart_environment(const QString& mark) {
    QByteArrayList entries;
    {
        std::lock_guard lock(hook_mutex());
        entries = start_environment() ? *start_environment() : environment_now();
    }
    const QByteArray mark_entry = QByteArray(kRestartedVariable) + '=';
    // A program that was itself restarted may have inherited a mark; removing it leaves exactly
    // one. The '=' in the prefix spares variables whose names merely begin the same way.
    entries.removeIf([&mark_entry](const QByteArray& e) { return e.startsWith(mark_entry); });
    entries << mark_entry + mark.toLatin1();
    return entries;
}

// Returned by reference so that callers can set it. While it is false, restart_command() ignores
// the image path and uses the executable.
bool& appimage_from_environment() {
    static bool from_env = false;
    return from_env;
}

RestartCommand restart_command(const QString& appimage, bool appimage_from_env, const QString& executable_path,
                               const QStringList& arguments) {
    const QFileInfo image(appimage);
    if (appimage_from_env && !appimage.isEmpty() && image.isFile() && image.isExecutable())
        return {image.absoluteFilePath(), arguments};
    return {executable_path, arguments};
}

RestartCommand current_restart_command() {
    QStringList args = QCoreApplication::arguments();
    // The first argument is the program's own name; exec_restart() puts the chosen program in its
    // place.
    if (!args.isEmpty()) args.removeFirst();
    return restart_command(qEnvironmentVariable("APPIMAGE"), appimage_from_environment(),
                           QCoreApplication::applicationFilePath(), args);
}

void set_restart_hook(RestartHook hook) {
    std::lock_guard lock(hook_mutex());
    hook_slot() = std::move(hook);
}

void set_restart_handover(std::function<void()> release, std::function<void()> retake) {
    std::lock_guard lock(hook_mutex());
    handover() = Handover{std::move(release), std::move(retake)};
}

void set_restart_keeper(std::function<void(const QString& mark)> save, std::function<void()> drop) {
    std::lock_guard lock(hook_mutex());
    keeper() = Keeper{std::move(save), std::move(drop)};
}

RestartCommand prepare_restart() {
    RestartCommand cmd = current_restart_command();
    cmd.working_dir = QDir::currentPath();
    // Four 32-bit words are 16 bytes, so the mark has 32 hexadecimal digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray raw(reinterpret_cast<const char*>(words), sizeof(words));
    cmd.mark = QString::fromLatin1(raw.toHex());
    cmd.environment = restart_environment(cmd.mark);
    Keeper k;
    {
        std::lock_guard lock(hook_mutex());
        k = keeper();
    }
    // Saving comes last, when the mark is already part of the environment. A caller whose restart
    // then fails has to call restart_failed() to drop what was saved.
    if (k.save) k.save(cmd.mark);
    return cmd;
}

void restart_failed() {
    Keeper k;
    {
        std::lock_guard lock(hook_mutex());
        k = keeper();
    }
    if (k.drop) k.drop();
}

QString& restart_mark_of_this_start() {
    static QString mark;
    return mark;
}

RestartHook restart_hook() {
    std::lock_guard lock(hook_mutex());
    return hook_slot();
}

// Returns true only when a hook took the command, since a successful execve does not return. False
// means that execve failed, with its reason in `*error` when given.
bool exec_restart(QString* error) {
    // The process image is replaced: the working folder stays as it is.
    const RestartCommand cmd = prepare_restart();
    // With a hook, the state has been saved, but nothing is released and no child process is ended
    // here.
    if (RestartHook hook = restart_hook()) {
        hook(cmd);
        return true;
    }
    std::vector<std::string> words;
    words.push_back(cmd.program.toStdString());
    for (const QString& a : cmd.arguments) words.push_back(a.toStdString());
    std::vector<char*> argv;
    // Pointers are taken only after `words` is complete: a later push_back could move the strings
    // and leave them dangling. `words` must outlive the execve call.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The new image gets the environment the program was started with and the restart's mark.
    QByteArrayList environment = cmd.environment;
    // execve wants writable, null-terminated pointer arrays, hence the non-const copy of the list,
    // which has to live until the call.
    std::vector<char*> envp;
    for (QByteArray& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    Handover h;
    {
        std::lock_guard lock(hook_mutex());
        h = handover();
    }
    if (h.release) h.release();
    end_child_processes();  // the children end with this program image
    // execve discards the stdio buffers without writing them, so pending output would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::execve(argv[0], argv.data(), envp.data());
    // Saved at once, because the callbacks below may change errno.
    const int exec_errno = errno;
    if (h.retake) h.retake();
    restart_failed();
    if (error) *error = QString::fromLocal8Bit(std::strerror(exec_errno));
    return false;
}

}  // namespace rc

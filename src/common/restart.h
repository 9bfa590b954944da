#pragma once
// How the program starts itself anew: what runs, and the seam through which tests see a restart
// instead of having their process replaced.
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>

namespace rc {

// Whether APPIMAGE was set in the real process environment (before the environment file loaded).
bool& appimage_from_environment();

// Keeps the environment as it is now as the one the program was started with, once: the first call
// counts (start-up makes it before the environment file adds to the environment, and reading the
// file makes it too). The program's own restart passes that environment on, so that nothing the
// file set counts as real in the new process.
void keep_start_environment();
// The environment of the program's own restart ("NAME=value" entries): the kept start environment
// (the environment now when none was kept) with `mark` in kRestartedVariable instead of any mark
// the start itself was given.
QByteArrayList restart_environment(const QString& mark);

// What a restart runs: $APPIMAGE when it came from the real environment and names an executable
// file, otherwise the running executable; with the same arguments (without the program word).
// The new process keeps the working folder of the one it replaces; `mark` is what the new start
// finds in kRestartedVariable, and what the hand-over it reads must carry; `environment` is the
// whole environment it gets (restart_environment of the mark).
struct RestartCommand {
    QString program;
    QStringList arguments;
    QString working_dir = {};
    QString mark = {};
    QByteArrayList environment = {};
};
RestartCommand restart_command(const QString& appimage, bool appimage_from_env, const QString& executable_path,
                               const QStringList& arguments);
// The restart command of this process (its executable or AppImage, its own arguments).
RestartCommand current_restart_command();

// Tests: receive restart commands instead of a real restart (empty: real restarts again).
using RestartHook = std::function<void(const RestartCommand&)>;
void set_restart_hook(RestartHook hook);
// The installed hook, or an empty function.
RestartHook restart_hook();

// Set in the environment of the program's own restart, to a mark made for that one restart: the
// new start waits for the program it replaces to end instead of refusing to run beside it on the
// same data folder, and takes over the slots that the program handed over under that mark.
inline constexpr char kRestartedVariable[] = "REEFCANVAS_RESTARTED";
// What the program lets go of just before its process is replaced (`release`), and takes again
// when the replacement failed (`retake`).
void set_restart_handover(std::function<void()> release, std::function<void()> retake);
// What the program hands over to its restart (it writes the hand-over file under the given mark;
// restarts are made on the UI thread), and drops when the restart failed. Empty functions: nothing is handed over.
void set_restart_keeper(std::function<void(const QString& mark)> save, std::function<void()> drop);
// The command of a restart about to happen: current_restart_command() with the working folder, a
// fresh mark and the environment for it, after the keeper has handed over its work under that mark.
RestartCommand prepare_restart();
// The restart failed: the keeper drops its hand-over.
void restart_failed();
// The mark this start was given by the program it replaced (empty for a normal start). Start-up
// takes it from the environment; the slots' autoload uses it once.
QString& restart_mark_of_this_start();

// Replaces the running process by a fresh start of current_restart_command() (exec). With a hook
// installed the command goes to the hook and the call returns true. Returns false (reason in
// *error) when the new program could not be started; the process then goes on.
bool exec_restart(QString* error = nullptr);

}  // namespace rc

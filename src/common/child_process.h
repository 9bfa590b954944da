#pragma once
// What every child process of the program (curl, nmcli, esptool, lsof, python3, ...) starts with,
// and how the program's children end with it.
//
// No child outlives the program, however it ends. Each child started through prepare_child()
// leads a process group of its own (so whatever it starts in turn ends with it) and is listed
// while it runs; the program's ways out (the window's close, SIGTERM, SIGINT, SIGHUP, SIGQUIT, a
// fatal start-up error) call end_child_processes(), which kills every listed group. On Linux the
// kernel also kills a child whose parent dies without a word (SIGKILL): the child asks for the
// parent-death signal. That signal comes when the thread that started the child ends, so a
// QProcess must end its child before its thread ends: every child here belongs to a QProcess that
// lives on the starting thread's stack or on the UI thread, and ~QProcess ends the child. What a
// child started in turn gets no such signal: for that, the program starts a guard process first
// thing (start_child_guard), which outlives it and kills the listed groups once it has gone.
// Still out of reach: a grandchild that leaves its group (setsid, a daemon), and any child while
// the guard itself has been killed.
#include <QProcessEnvironment>
#include <QString>

class QProcess;

namespace rc {

// True for a setting that holds a secret: REEFCANVAS_<NAME> where NAME speaks of a key, secret,
// token, password or passphrase (REEFCANVAS_AI_KEY, REEFCANVAS_SPEECH_KEY, a Wi-Fi key, ...).
bool is_secret_setting(const QString& variable);

// This process's environment without its secret settings: a child needs none of them.
QProcessEnvironment child_environment();

// Gives `process` child_environment(), a process group of its own and the parent-death signal,
// and lists it while it runs; call before starting it on the thread that owns it. (The program's
// own restart keeps the whole environment and does not go through here.)
void prepare_child(QProcess& process);

// Kills a running child of prepare_child() together with everything in its process group, and
// waits for it. The thread that owns the process.
void end_child(QProcess& process);

// Kills every listed child's process group. Safe in a signal handler; any thread; idempotent.
void end_child_processes() noexcept;

// Starts the guard: a small process of its own (no child of the program's, in a group of its own,
// deaf to the terminal's signals) that waits for the program to end, however it ends (SIGKILL
// included), or to replace its image, and then kills every child still listed with its group.
// Call first thing in main(), while the program has one thread and before it opens any file.
// Returns whether the guard runs (at most one per process image).
bool start_child_guard() noexcept;

}  // namespace rc

#pragma once
// Child commands of the board analysis and of provisioning: executable look-up on PATH, the esptool
// launcher, and a runner with captured output, a time-out and an interrupt (Ctrl+C in the commands).
// Everything here blocks the calling thread; call it from a worker, never from the UI thread.
#include <QString>
#include <QStringList>

#include <atomic>
#include <stdexcept>

namespace rc {

// Exit code and captured output of one finished child command.
struct CommandResult {
    int returncode = 0;
    QString stdout_text;
    QString stderr_text;
};

// The child ran longer than its time-out; it has been killed and waited for.
struct CommandTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The program could not be started (not found, not executable). The text names the program.
struct CommandStartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The job that ran the command was asked to stop (this_job_stop()); the child has been ended.
struct CommandStopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The user interrupted (see interrupt_requested()). Deliberately not a std::exception: the steps
// that swallow ordinary failures let it through.
struct Interrupted {};

// Set from a signal handler (SIGINT) to stop a running command at once: the child is killed and
// the waiting call throws Interrupted. Lock-free, so it may be set from a signal handler.
std::atomic<bool>& interrupt_requested();
// Throws Interrupted when an interrupt was requested.
void throw_if_interrupted();
// Sleeps `seconds` through pause_for, waking early (and throwing Interrupted) when an interrupt is
// requested.
void interruptible_sleep(double seconds);

// Full path of an executable `name` on PATH (looked up anew on every call), or "" when none.
QString find_on_path(const QString& name);

// How the captured output's line breaks are handed back: CR LF and lone CR turned into LF, or as
// the child wrote them.
enum class LineBreaks { Unified, Kept };

// Starts command[0] with the other elements as its arguments (no shell), captures both streams
// (decoded as UTF-8, line breaks as `breaks` says) and waits at most `timeout_s` seconds.
// Inside a job, the job's stop ends the child at once. Throws CommandTimeout, CommandStartError,
// CommandStopped or Interrupted; a non-zero exit code is a result.
CommandResult run_command(const QStringList& command, double timeout_s, LineBreaks breaks = LineBreaks::Unified);

// How esptool is started: an `esptool` executable on PATH, else `esptool.py` on PATH, else
// `python3 -m esptool` when that Python has the module (a Python start, up to 10 s). When none is
// there the launcher is the bare word "esptool", whose start error names everything looked for.
// Looked up anew on every call, except inside a job (EsptoolJob).
QStringList esptool_command();

// One job's esptool launcher (an analysis, an installation run, a database run): while an object of
// this lives on a thread, esptool_command() on that thread looks the launcher up once and then gives
// the same answer. The next job looks anew, so an esptool installed meanwhile is found. A job inside
// a job uses the outer one's launcher.
class EsptoolJob {
public:
    EsptoolJob();
    ~EsptoolJob();
    EsptoolJob(const EsptoolJob&) = delete;
    EsptoolJob& operator=(const EsptoolJob&) = delete;
};

// esptool 4 knows its commands only in the underscore spelling ("chip_id", "read_flash") and refuses
// the hyphenated one with an "invalid choice" and exit code 2.
bool esptool_refused_command(const CommandResult& result);
// `args` with the esptool command `command` ("chip-id") in its underscore spelling ("chip_id").
QStringList underscore_spelling(QStringList args, const QString& command);
// Runs `args` (launcher, options and the command `command`) through `run`; when esptool refuses
// the command as an invalid choice, runs it once more in its underscore spelling and returns that
// run's result.
template <typename Run>
CommandResult run_esptool_either_spelling(Run&& run, const QStringList& args, const QString& command) {
    CommandResult result = run(args);
    if (!command.contains(QLatin1Char('-')) || !esptool_refused_command(result)) return result;
    return run(underscore_spelling(args, command));
}

}  // namespace rc

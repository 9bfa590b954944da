/*
 * Runs child commands on the calling thread and works out how esptool is to be started.
 * run_command() polls in short rounds, so one loop serves the child's output, the deadline, the
 * process-wide interrupt flag and the stop of the current job. A child that outlives one of these
 * is ended before the matching exception leaves the loop. The esptool launcher is kept per thread
 * while an EsptoolJob lives there, so a job creates that object before its first
 * esptool_command().
 */
#include "analysis/command_runner.h"

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <optional>
#include <thread>

#include "common/child_process.h"
#include "common/jobs.h"
#include "common/platform.h"

namespace rc {

namespace {

// Text for the start error alone. The search itself is written out in look_up_esptool(), so a
// change there has to be repeated here.
const char* const kEsptoolSearched = "esptool, esptool.py, python3 -m esptool";

// CR LF has to go first: "a\r\nb" becomes "a\nb", while replacing lone CR first would leave two
// line breaks.
QString unify_line_breaks(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString joined(const QStringList& command) { return command.join(QLatin1Char(' ')); }

}  // namespace

// None of the functions here clears the flag, so once it is set each later run_command() throws
// until a caller resets it.
std::atomic<bool>& interrupt_requested() {
    static std::atomic<bool> flag{false};
    return flag;
}

void throw_if_interrupted() {
    if (interrupt_requested().load()) throw Interrupted{};
}

// The check after the pause turns an early wake into the exception; the one before it avoids
// starting a pause at all.
void interruptible_sleep(double seconds) {
    throw_if_interrupted();
    pause_for(seconds, [] { return interrupt_requested().load(); });
    throw_if_interrupted();
}

QString find_on_path(const QString& name) { return QStandardPaths::findExecutable(name); }

CommandResult run_command(const QStringList& command, double timeout_s, LineBreaks breaks) {
    throw_if_interrupted();
    if (command.isEmpty()) throw CommandStartError("leeres Kommando");
    const StopToken stop = this_job_stop();
    QProcess process;
    process.setProgram(command.front());
    process.setArguments(command.mid(1));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    prepare_child(process);
    process.start(QIODevice::ReadOnly);
    // The wait for the start has no limit of its own; timeout_s is counted from the moment the
    // child runs.
    if (!process.waitForStarted(-1)) {
        QString why = process.errorString();
        // The bare word is what look_up_esptool() returns when it found nothing. A launcher given
        // as a full path keeps Qt's own error text.
        if (command.front() == QLatin1String("esptool"))
            why = QStringLiteral("esptool nicht gefunden (gesucht auf PATH: %1)").arg(kEsptoolSearched);
        throw CommandStartError(QStringLiteral("%1 konnte nicht gestartet werden: %2").arg(command.front(), why).toStdString());
    }
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeout_s));
    QByteArray out, err;
    for (;;) {
        // Short waits keep the interrupt and the deadline responsive; the pipes are drained each
        // round so a chatty child never blocks on a full pipe.
        const bool finished = process.waitForFinished(50);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        // waitForFinished() also returns false for a process that has already ended, so the state
        // is asked as well; otherwise such a child would be waited for until the deadline.
        if (finished || process.state() == QProcess::NotRunning) break;
        const bool interrupted = interrupt_requested().load();
        const bool stopped = stop.stop_requested();
        // When several reasons hold in the same round, the interrupt wins over the job's stop and
        // the stop over the time-out.
        if (interrupted || stopped || steady_clock::now() >= deadline) {
            end_child(process);
            if (interrupted) throw Interrupted{};
            if (stopped) throw CommandStopped(QStringLiteral("angehalten: %1").arg(joined(command)).toStdString());
            throw CommandTimeout(QStringLiteral("Zeitüberschreitung nach %1 s: %2")
                                     .arg(timeout_s)
                                     .arg(joined(command))
                                     .toStdString());
        }
    }
    // Ctrl+C in a terminal reaches the child too; its early end is the interrupt, not a result.
    throw_if_interrupted();
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
    CommandResult result;
    // A child ended by a signal reports a crash; it counts as a failed run, not a success.
    result.returncode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Decoding waits until all bytes are there, because a UTF-8 character or a CR LF pair may be
    // split between two reads.
    if (breaks == LineBreaks::Kept) {
        result.stdout_text = QString::fromUtf8(out);
        result.stderr_text = QString::fromUtf8(err);
    } else {
        result.stdout_text = unify_line_breaks(out);
        result.stderr_text = unify_line_breaks(err);
    }
    return result;
}

namespace {

// The running jobs on this thread and the launcher the outermost one found.
struct EsptoolJobs {
    // Counts the nested EsptoolJob objects of this thread; 0 means that no launcher is kept.
    int depth = 0;
    std::optional<QStringList> launcher;
};
thread_local EsptoolJobs esptool_jobs;

QStringList look_up_esptool() {
    if (QString path = find_on_path(QStringLiteral("esptool")); !path.isEmpty()) return {path};
    if (QString path = find_on_path(QStringLiteral("esptool.py")); !path.isEmpty()) return {path};
    if (QString python = find_on_path(QStringLiteral("python3")); !python.isEmpty()) {
        QProcess probe;
        prepare_child(probe);
        // find_spec() tells whether the module exists without importing it, and the exit code
        // carries the answer back.
        probe.start(python, {QStringLiteral("-c"),
                             QStringLiteral("import importlib.util, sys; "
                                            "sys.exit(0 if importlib.util.find_spec('esptool') else 1)")});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return {python, QStringLiteral("-m"), QStringLiteral("esptool")};
        // Reached when the module is absent, the start failed or the probe hung for 10 s; a probe
        // still running must not outlive this call.
        end_child(probe);
    }
    return {QStringLiteral("esptool")};
}

}  // namespace

EsptoolJob::EsptoolJob() { ++esptool_jobs.depth; }

// Only the outermost job drops the launcher: going from depth 2 to 1 keeps it, going from 1 to 0
// forgets it.
EsptoolJob::~EsptoolJob() {
    if (--esptool_jobs.depth == 0) esptool_jobs.launcher.reset();
}

QStringList esptool_command() {
    if (esptool_jobs.depth == 0) return look_up_esptool();
    if (!esptool_jobs.launcher) esptool_jobs.launcher = look_up_esptool();
    return *esptool_jobs.launcher;
}

// Exit code 2 alone would not do, since command-line parsers use it for other usage errors too;
// the message may be on either stream.
bool esptool_refused_command(const CommandResult& result) {
    return result.returncode == 2 && (result.stderr_text.contains(QLatin1String("invalid choice")) ||
                                      result.stdout_text.contains(QLatin1String("invalid choice")));
}

// Changes just the first element that equals the whole command, so a file name with hyphens among
// the arguments stays as it is. Without such an element the list comes back unchanged.
QStringList underscore_spelling(QStringList args, const QString& command) {
    const qsizetype at = args.indexOf(command);
    if (at >= 0) args[at].replace(QLatin1Char('-'), QLatin1Char('_'));
    return args;
}

}  // namespace rc

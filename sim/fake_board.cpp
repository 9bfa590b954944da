/*
 * Runs a simulated controller board as a child process and lets a test look at it through files.
 * One temporary folder links the two sides: it holds the board's flash, the log of its events and
 * the pty's link. The constructor prepares the folder, start() launches socat with Node behind it
 * and polls the event log for the first boot, and from then on the file and event methods work on
 * the folder alone, without talking to the process.
 */
#include "sim/fake_board.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace rc::test {

FakeBoard::FakeBoard(Mode mode) : mode_(mode) { QDir().mkpath(dir_.filePath(QStringLiteral("flash"))); }

FakeBoard::~FakeBoard() {
    // The process must be gone before the members are destroyed, because it works in the temporary
    // folder that dir_ removes. It gets 5 s to end on SIGTERM before it is killed.
    if (link_.state() != QProcess::NotRunning) {
        link_.terminate();
        if (!link_.waitForFinished(5000)) {
            link_.kill();
            link_.waitForFinished(5000);
        }
    }
}

QString FakeBoard::missing_prerequisites() {
    QStringList missing;
    for (const char* program : {"node", "socat"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) missing << QString::fromLatin1(program);
    // The path is fixed at build time through REEFCANVAS_SOURCE_DIR, so the check looks in the
    // source tree whatever the working directory is.
    const QString interpreter = QStringLiteral(
        REEFCANVAS_SOURCE_DIR "/sim/board/node_modules/@micropython/micropython-webassembly-pyscript/micropython.mjs");
    if (!QFileInfo::exists(interpreter)) missing << QStringLiteral("the npm packages in sim/board/node_modules");
    if (missing.isEmpty()) return {};
    return QStringLiteral("the fake board cannot run without ") + missing.join(QStringLiteral(", ")) +
           QStringLiteral(" (scripts/setup installs them)");
}

bool FakeBoard::start() {
    error_ = missing_prerequisites();
    if (!error_.isEmpty()) return false;
    const QString script = QStringLiteral(REEFCANVAS_SOURCE_DIR "/sim/board/board.mjs");
    const char* mode = mode_ == Mode::ReadOnly ? "readonly" : mode_ == Mode::Silent ? "silent" : mode_ == Mode::Slow ? "slow" : "ok";
    // The five values go into one arg() call, which fills all places in a single pass; a "%1"
    // inside a path is therefore not taken for a placeholder.
    const QString exec = QStringLiteral("EXEC:node %1 --files %2 --events %3 --mode %4 --hold %5")
                             .arg(script, dir_.filePath(QStringLiteral("flash")), dir_.filePath(QStringLiteral("events")),
                                  QString::fromLatin1(mode), device());
    // The board's error output goes straight to the test's own stderr, where a Node failure can be
    // read.
    link_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    link_.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=") + device() + QStringLiteral(",rawer"), exec});
    if (!link_.waitForStarted(10000)) {
        error_ = QStringLiteral("socat did not start: ") + link_.errorString();
        return false;
    }
    // The board ends at once when node cannot run it: report that instead of waiting for the boot.
    QDeadlineTimer deadline(30000);
    while (events().count(QStringLiteral("boot")) < 1) {
        // This is both the pause between two looks at the log (up to 20 ms) and the check for an
        // early end.
        if (link_.waitForFinished(20)) {
            error_ = QStringLiteral("the fake board ended before it booted (exit status %1)").arg(link_.exitCode());
            return false;
        }
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("the fake board did not boot within 30 s");
            return false;
        }
    }
    return true;
}

QString FakeBoard::device() const { return dir_.filePath(QStringLiteral("ttyACM0")); }

SerialPortEntry FakeBoard::usb_port(int vid) const {
    SerialPortEntry p;
    p.device = device();
    p.description = QStringLiteral("USB JTAG/serial debug unit");
    p.vid = vid;
    p.pid = 0x1001;
    p.manufacturer = QStringLiteral("Espressif");
    return p;
}

// A missing file and an empty one both come back as an empty array.
QByteArray FakeBoard::file(const QString& name) const {
    QFile f(dir_.filePath(QStringLiteral("flash/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FakeBoard::put_file(const QString& name, const QByteArray& bytes) {
    QFile f(dir_.filePath(QStringLiteral("flash/") + name));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QStringList FakeBoard::events() const {
    // Before the board has written its log the list is empty, which start() counts as not booted
    // yet.
    QFile f(dir_.filePath(QStringLiteral("events")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Counts whole lines equal to `kind` since the log began, not since the call: to wait for a second
// "soft-reset", pass 2.
bool FakeBoard::wait_for_event(const QString& kind, int count, int timeout_ms) const {
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        if (events().count(kind) >= count) return true;
        QThread::msleep(20);
    }
    // One last look, for an event that came during the final sleep.
    return events().count(kind) >= count;
}

}  // namespace rc::test

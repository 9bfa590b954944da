#include "sim/fake_board.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace rc::test {

FakeBoard::FakeBoard(Mode mode) : mode_(mode) { QDir().mkpath(dir_.filePath(QStringLiteral("flash"))); }

FakeBoard::~FakeBoard() {
    if (link_.state() != QProcess::NotRunning) {
        link_.terminate();
        if (!link_.waitForFinished(5000)) {
            link_.kill();
            link_.waitForFinished(5000);
        }
    }
}

bool FakeBoard::start() {
    const QString script = QStringLiteral(REEFCANVAS_SOURCE_DIR "/sim/board/board.mjs");
    const char* mode = mode_ == Mode::ReadOnly ? "readonly" : mode_ == Mode::Silent ? "silent" : "ok";
    const QString exec = QStringLiteral("EXEC:node %1 --files %2 --events %3 --mode %4 --hold %5")
                             .arg(script, dir_.filePath(QStringLiteral("flash")), dir_.filePath(QStringLiteral("events")),
                                  QString::fromLatin1(mode), device());
    link_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    link_.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=") + device() + QStringLiteral(",rawer"), exec});
    if (!link_.waitForStarted(10000)) {
        error_ = QStringLiteral("socat did not start: ") + link_.errorString();
        return false;
    }
    if (!wait_for_event(QStringLiteral("boot"), 1, 30000)) {
        error_ = QStringLiteral("the fake board did not boot (node and sim/board/node_modules present?)");
        return false;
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

QByteArray FakeBoard::file(const QString& name) const {
    QFile f(dir_.filePath(QStringLiteral("flash/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FakeBoard::put_file(const QString& name, const QByteArray& bytes) {
    QFile f(dir_.filePath(QStringLiteral("flash/") + name));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QStringList FakeBoard::events() const {
    QFile f(dir_.filePath(QStringLiteral("events")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool FakeBoard::wait_for_event(const QString& kind, int count, int timeout_ms) const {
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        if (events().count(kind) >= count) return true;
        QThread::msleep(20);
    }
    return events().count(kind) >= count;
}

}  // namespace rc::test

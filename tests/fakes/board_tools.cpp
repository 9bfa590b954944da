/*
 * Steers the code under test to fake tools and fake serial ports through process-wide settings:
 * PATH and the FAKE_* variables for child processes, and the port lister for calls made inside the
 * process. BoardTools passes answers in as files of its case folder and reads calls back from a
 * log file.
 */
#include "fakes/board_tools.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "analysis/serial_ports.h"
#include "fakes/testkit.h"

namespace rc::test {

QString fakes_bin_dir() { return QStringLiteral(REEFCANVAS_SOURCE_DIR "/sim/bin"); }

BoardTools::BoardTools(bool fake_lsof, bool with_lsof) : old_path_(qgetenv("PATH")) {
    QDir(dir_.path()).mkpath(QStringLiteral("case"));
    QString path;
    // This case wins over fake_lsof: with PATH reduced to one folder holding a link to esptool, no
    // other tool is found through it.
    if (!with_lsof) {
        const QString only = dir_.filePath(QStringLiteral("bin"));
        QDir().mkpath(only);
        QFile::link(fakes_bin_dir() + QStringLiteral("/esptool"), only + QStringLiteral("/esptool"));
        path = only;
    } else if (fake_lsof) {
        path = fakes_bin_dir() + QLatin1Char(':') + QString::fromLocal8Bit(old_path_);
    } else {
        const QString only = dir_.filePath(QStringLiteral("bin"));
        QDir().mkpath(only);
        // Linking esptool alone keeps the fake lsof of the same folder off PATH, so an lsof from
        // the old PATH is used.
        QFile::link(fakes_bin_dir() + QStringLiteral("/esptool"), only + QStringLiteral("/esptool"));
        path = only + QLatin1Char(':') + QString::fromLocal8Bit(old_path_);
    }
    qputenv("PATH", path.toLocal8Bit());
    qputenv("FAKE_ESPTOOL_FIXTURES", QByteArray(REEFCANVAS_SOURCE_DIR "/sim/esptool"));
    qputenv("FAKE_ESPTOOL_CASE", case_dir().toLocal8Bit());
    qputenv("FAKE_ESPTOOL_LOG", dir_.filePath(QStringLiteral("esptool.log")).toLocal8Bit());
}

BoardTools::~BoardTools() {
    qputenv("PATH", old_path_);
    qunsetenv("FAKE_ESPTOOL_FIXTURES");
    qunsetenv("FAKE_ESPTOOL_CASE");
    qunsetenv("FAKE_ESPTOOL_LOG");
    // The constructor does not set this one; clearing it keeps a test's own choice from reaching
    // the next test.
    qunsetenv("FAKE_LSOF_MODE");
}

void BoardTools::answer(const QString& name, const QByteArray& content) {
    QFile f(QDir(case_dir()).filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}

QStringList BoardTools::esptool_calls() const {
    QFile f(dir_.filePath(QStringLiteral("esptool.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A final newline leaves an empty last piece: "a\nb\n" splits into three, and two remain.
    lines.removeAll(QString());
    return lines;
}

HeldPty::HeldPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // On failure the path stays empty and slave_ stays -1, which the destructor skips.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path = QString::fromLocal8Bit(ptsname(master_));
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
}

HeldPty::~HeldPty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

OfferedPort::OfferedPort(const QString& device, const QString& vid, const QString& pid) {
    // The strings are captured by value because the lister runs after the constructor's arguments
    // are gone.
    set_port_lister([device, vid, pid] {
        SerialPortEntry p;
        p.device = device;
        p.description = QStringLiteral("Ziziv Udur");
        p.manufacturer = QStringLiteral("VuvoDIV");
        p.product = QStringLiteral("Ziziv Udur");
        p.serial_number = QStringLiteral("F412FA3C5E81");
        // Parsed as hexadecimal, so "303A" becomes 12346; text that is not hexadecimal gives 0.
        // The hwid below keeps the text as passed.
        p.vid = vid.toInt(nullptr, 16);
        p.pid = pid.toInt(nullptr, 16);
        p.hwid = QStringLiteral("USB VID:PID=%1:%2 SER=F412FA3C5E81 LOCATION=1-1:1.0").arg(vid, pid);
        p.location = QStringLiteral("1-1:1.0");
        return std::vector<SerialPortEntry>{p};
    });
}

OfferedPort::~OfferedPort() { set_port_lister({}); }

}  // namespace rc::test

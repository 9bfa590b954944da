#pragma once
// Stand-ins for the analysis's outside tools, set up per test and undone by the destructor:
// the fake `esptool` and `lsof` (sim/bin) first on PATH, a per-test case folder for the
// fake esptool's answers, its argument log, a pty posing as a USB board in the port lister.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include "analysis/serial_ports.h"

namespace rc::test {

QString fakes_bin_dir();

class BoardTools {
public:
    // with_lsof false: PATH holds only a folder with the fake esptool (no lsof anywhere).
    explicit BoardTools(bool fake_lsof = false, bool with_lsof = true);
    ~BoardTools();

    // Writes a file of the fake esptool's case folder ("chip-id.exit", "read-flash-0x8000.bin", ...).
    void answer(const QString& name, const QByteArray& content);
    // Argument lines of the esptool calls so far (tab-separated arguments).
    QStringList esptool_calls() const;
    QString case_dir() const { return dir_.filePath(QStringLiteral("case")); }
    QString temp_dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_path_;
};

// A pseudo-terminal held open while the object lives; `path` is its device (/dev/pts/N).
class HeldPty {
public:
    HeldPty();
    ~HeldPty();
    QString path;

private:
    int master_ = -1, slave_ = -1;
};

// Offers `device` as a USB serial port (VID 303A, PID 1001) while the object lives.
class OfferedPort {
public:
    explicit OfferedPort(const QString& device, const QString& vid = QStringLiteral("303A"),
                         const QString& pid = QStringLiteral("1001"));
    ~OfferedPort();  // the system's list again
};

}  // namespace rc::test

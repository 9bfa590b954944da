#pragma once
// A controller board on a pty that runs real MicroPython (sim/board/board.mjs under Node,
// linked to the pty by socat). The pty's path ends in "ttyACM0", as a USB board's would.
//
//   rc::test::FakeBoard board;                 // or FakeBoard(FakeBoard::Mode::ReadOnly)
//   QVERIFY2(board.start(), qPrintable(board.error()));
//   rc::set_port_lister([&] { return std::vector{board.usb_port()}; });
//   ... the program writes wlan.json ...
//   QCOMPARE(board.file("wlan.json"), expected);
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "common/platform.h"

namespace rc::test {

class FakeBoard {
public:
    enum class Mode { Ok, ReadOnly, Silent, Slow };  // see --mode in sim/board/board.mjs
    explicit FakeBoard(Mode mode = Mode::Ok);
    ~FakeBoard();
    FakeBoard(const FakeBoard&) = delete;
    FakeBoard& operator=(const FakeBoard&) = delete;

    // Starts the board and waits (generously) until it has booted. False: see error(); at once
    // when node, socat or the board's npm packages are missing, or when the board process ends.
    bool start();
    // Why no board can run here ("" when node, socat and the npm packages are all present).
    static QString missing_prerequisites();
    QString error() const { return error_; }

    QString device() const;  // the pty the program opens
    // The board as the port list shows a USB board (Espressif's vendor id unless given).
    SerialPortEntry usb_port(int vid = 0x303A) const;
    // A file of the board's flash, as the board last wrote it ("" when missing).
    QByteArray file(const QString& name) const;
    void put_file(const QString& name, const QByteArray& bytes);
    // "boot", "soft-reset", "reset" in the order they happened.
    QStringList events() const;
    // Waits until `count` events of `kind` happened; false after timeout_ms.
    bool wait_for_event(const QString& kind, int count = 1, int timeout_ms = 20000) const;

private:
    Mode mode_;
    QTemporaryDir dir_;
    QProcess link_;
    QString error_;
};

}  // namespace rc::test

#pragma once
// The MicroPython raw REPL over a serial port, for worker threads (blocking calls, no event loop).
//
// A program is sent after Ctrl-A (raw mode) and run by Ctrl-D; the board answers
//   "OK" <program output> 0x04 <error output> 0x04 ">"
// Programs go out in pieces of at most 256 bytes, each written through before the next, so that a
// board's small receive buffer never overflows; the bytes that reach the board are unchanged.
#include <QByteArray>
#include <QList>
#include <QString>

class QSerialPort;

namespace rc {

inline constexpr char kCtrlA = '\x01';  // enter the raw REPL
inline constexpr char kCtrlB = '\x02';  // leave the raw REPL
inline constexpr char kCtrlC = '\x03';  // interrupt the running program
inline constexpr char kCtrlD = '\x04';  // run the program sent; on an empty line: soft reset
inline constexpr int kRawReplChunk = 256;

// One reply of the raw REPL, split at its markers. Bytes before the "OK" (a late prompt or banner
// from entering raw mode) are skipped.
struct RawReplReply {
    QByteArray raw;        // every byte read
    bool accepted = false; // "OK" came
    bool complete = false; // both 0x04 markers and the prompt came
    QByteArray output;     // what the program printed
    QByteArray error;      // what the program reported as an error (a Traceback)

    // The program ran without an error: "OK", both markers, nothing between the markers.
    bool ok() const { return accepted && complete && error.trimmed().isEmpty(); }
    // Why the reply is not ok (English, for log lines), or "" when it is.
    QString problem() const;
};

RawReplReply parse_raw_reply(const QByteArray& bytes);

// Port name, baud rate, 8 data bits, no parity, one stop bit, no flow control (before opening).
void configure_serial_port(QSerialPort& port, const QString& name, int baud = 115200);

// Writes `data` in pieces of at most kRawReplChunk bytes, waiting until each is written out.
// False (reason in *error) on a write failure or a piece not written within `timeout_ms`.
bool write_paced(QSerialPort& port, const QByteArray& data, QString* error = nullptr, int timeout_ms = 5000);

// Reads until a complete reply has come, `max_bytes` have come, or `timeout_ms` has passed.
RawReplReply read_raw_reply(QSerialPort& port, int timeout_ms, int max_bytes = 4096);

// Sends the program and Ctrl-D and reads the reply (the port is in raw mode already).
RawReplReply run_raw_program(QSerialPort& port, const QByteArray& program, int timeout_ms, QString* error = nullptr);

// The bytes literal MicroPython and Python write for `bytes`: b'…' (b"…" when the bytes hold a single
// quote and no double quote); backslash doubled, \t \n \r, other control bytes and 0x7F–0xFF as
// \xNN with lower-case digits, printable ASCII as itself. Pure ASCII.
QByteArray bytes_literal(const QByteArray& bytes);

// Bytes in a printable form for console lines (bytes_literal). Every occurrence of a non-empty
// `hidden` byte form is shown as "***" first.
QString printable_bytes(QByteArray bytes, const QList<QByteArray>& hidden = {});

}  // namespace rc

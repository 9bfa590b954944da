/*
 * Sends a program to a board's raw prompt over a serial port and turns the answer into output,
 * error text and a verdict. A run writes the program in chunks, then a lone Ctrl-D to start it,
 * and reads until the reply parses as complete, the size cap is reached or time runs out. The port
 * must already be open with the raw prompt waiting, since nothing here opens it or enters that
 * mode.
 */
#include "link/raw_repl.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <algorithm>

namespace rc {

// Checks run from the earliest stage to the latest, so the first one that failed is named; an
// empty string means success.
QString RawReplReply::problem() const {
    if (raw.isEmpty()) return QStringLiteral("no answer from the board");
    if (!accepted) return QStringLiteral("the board did not accept the program");
    if (!complete) return QStringLiteral("the board's answer ended early");
    const QByteArray err = error.trimmed();
    if (!err.isEmpty()) {
        // The last line of a Traceback names the error ("OSError: [Errno 13] EACCES").
        const QList<QByteArray> lines = err.split('\n');
        return QStringLiteral("the board reported an error: ") + QString::fromUtf8(lines.last().trimmed());
    }
    return {};
}

// Splits OK, output, Ctrl-D, error, Ctrl-D, '>'. "OK5" then two Ctrl-Ds and ">" gives output "5"
// and an empty error. A cut-off reply keeps the parts that arrived, with complete still false.
RawReplReply parse_raw_reply(const QByteArray& bytes) {
    RawReplReply r;
    r.raw = bytes;
    const qsizetype ok = bytes.indexOf("OK");
    if (ok < 0) return r;
    r.accepted = true;
    const qsizetype first = bytes.indexOf(kCtrlD, ok + 2);
    if (first < 0) {
        r.output = bytes.mid(ok + 2);
        return r;
    }
    r.output = bytes.mid(ok + 2, first - ok - 2);
    const qsizetype second = bytes.indexOf(kCtrlD, first + 1);
    if (second < 0) {
        r.error = bytes.mid(first + 1);
        return r;
    }
    r.error = bytes.mid(first + 1, second - first - 1);
    // Searched only past the second Ctrl-D, so a '>' the program printed cannot end the reply.
    r.complete = bytes.indexOf('>', second + 1) >= 0;
    return r;
}

void configure_serial_port(QSerialPort& port, const QString& name, int baud) {
    port.setPortName(name);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

// Each chunk drains before the next is queued. The time-out covers one wait, not the whole
// transfer.
bool write_paced(QSerialPort& port, const QByteArray& data, QString* error, int timeout_ms) {
    for (qsizetype at = 0; at < data.size(); at += kRawReplChunk) {
        const QByteArray piece = data.mid(at, kRawReplChunk);
        if (port.write(piece) != piece.size()) {
            if (error) *error = port.errorString();
            return false;
        }
        while (port.bytesToWrite() > 0) {
            if (!port.waitForBytesWritten(timeout_ms)) {
                if (error) *error = QStringLiteral("write time-out: ") + port.errorString();
                return false;
            }
        }
    }
    return true;
}

RawReplReply read_raw_reply(QSerialPort& port, int timeout_ms, int max_bytes) {
    QByteArray got;
    QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        // Reading before the deadline check keeps bytes that came during the last wait.
        got += port.read(max_bytes - got.size());
        if (got.size() >= max_bytes || parse_raw_reply(got).complete) break;
        const qint64 left = deadline.remainingTime();
        if (left <= 0) break;
        port.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
    }
    return parse_raw_reply(got);
}

RawReplReply run_raw_program(QSerialPort& port, const QByteArray& program, int timeout_ms, QString* error) {
    // A failed write returns an empty reply, which problem() calls "no answer", so check `error`
    // first.
    if (!write_paced(port, program, error) || !write_paced(port, QByteArray(1, kCtrlD), error)) return {};
    return read_raw_reply(port, timeout_ms);
}

// Double quotes are used only when they save escaping: it's becomes b"it's". Byte 0xe9 becomes
// \xe9.
QByteArray bytes_literal(const QByteArray& bytes) {
    const char quote = bytes.contains('\'') && !bytes.contains('"') ? '"' : '\'';
    QByteArray text("b");
    text.reserve(bytes.size() * 2 + 3);
    text += quote;
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') text += "\\\\";
        else if (ch == quote) (text += '\\') += ch;
        else if (c == '\t') text += "\\t";
        else if (c == '\n') text += "\\n";
        else if (c == '\r') text += "\\r";
        else if (c >= 0x20 && c < 0x7f) text += ch;
        else ((text += "\\x") += hex[c >> 4]) += hex[c & 15];
    }
    return text += quote;
}

QString printable_bytes(QByteArray bytes, const QList<QByteArray>& hidden) {
    // Masking precedes escaping, which would change the bytes to match.
    for (const QByteArray& form : hidden)
        if (!form.isEmpty()) bytes.replace(form, "***");
    return QString::fromLatin1(bytes_literal(bytes));
}

}  // namespace rc

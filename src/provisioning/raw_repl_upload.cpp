/*
 * Puts a board into the MicroPython raw REPL, sends it small Python programs that write files
 * there, and takes it out again. enter_raw_repl() has to come first, upload_controller_file() then
 * runs once per file, and either leave_raw_repl_keeping_wifi() or write_wifi_credentials() ends
 * the session. The functions share nothing but the open port, so keeping that order is up to the
 * caller. A failed write or a refused reply is thrown as UploadError, while progress goes to the
 * callbacks in UploadReport.
 */
#include "provisioning/raw_repl_upload.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>
#include <cmath>

#include "common/platform.h"
#include "link/raw_repl.h"
#include "link/wifi_provisioning.h"

namespace rc {
namespace {

constexpr int kReadTimeoutMs = 3000;  // the upload port's read time-out
// Limits how much of an unaccepted reply is quoted in the error text.
constexpr int kShownReplyBytes = 200;

// Each callback of UploadReport may be left unset; its lines are then dropped.
void say(const std::function<void(const QString&)>& to, const QString& line) {
    if (to) to(line);
}

// Turns a failed paced write into an UploadError that starts with `what`, so the message names the
// key or file being sent.
void send(QSerialPort& port, const QByteArray& bytes, const QString& what) {
    QString error;
    if (!write_paced(port, bytes, &error)) throw UploadError(what + QStringLiteral(": ") + error);
}

// Up to `max_bytes`, returning early once they came or the time-out passed.
QByteArray read_up_to(QSerialPort& port, int max_bytes, int timeout_ms) {
    QByteArray got;
    QDeadlineTimer deadline(timeout_ms);
    while (got.size() < max_bytes) {
        got += port.read(max_bytes - got.size());
        if (got.size() >= max_bytes) break;
        const qint64 left = deadline.remainingTime();
        if (left <= 0) break;
        // Waits in slices of at most 100 ms and then reads again, so the loop ends soon after the
        // last wanted byte or the deadline. Running out of time is no error: the bytes gathered so
        // far are returned.
        port.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
    }
    return got;
}

// Whatever the board has sent so far, without waiting.
QByteArray read_waiting(QSerialPort& port) {
    // A wait of 0 ms lets the port take in bytes that have already arrived, without blocking for
    // more.
    port.waitForReadyRead(0);
    return port.readAll();
}

// Why a reply ends the upload, or "" when it may go on. An empty reply only warns.
QString refusal(const RawReplReply& reply, const QList<QByteArray>& hidden) {
    if (reply.raw.isEmpty() || reply.ok()) return {};
    QString why = reply.problem();
    // Without the board's acceptance the problem text alone says little, so the start of the raw
    // reply is quoted, with the hidden forms passed along for masking.
    if (!reply.accepted) why += QStringLiteral(": ") + printable_bytes(reply.raw.left(kShownReplyBytes), hidden);
    // Masks the whole message once more, since the text from reply.problem() can repeat what the
    // board was sent. Empty forms are skipped because an empty search text would match between all
    // characters.
    for (const QByteArray& form : hidden)
        if (!form.isEmpty()) why.replace(QString::fromUtf8(form), QStringLiteral("***"));
    return why;
}

}  // namespace

QByteArray cmd_write(const QString& board_name, const QByteArray& content) {
    QByteArray program = "with open('" + board_name.toUtf8() + "', 'wb') as f:\n";
    // Slices keep each literal short for the board's parser: 2,500 bytes of content become three
    // write lines of 1,024, 1,024 and 452 bytes. The leading space in each line puts it inside the
    // with block.
    for (qsizetype at = 0; at < content.size(); at += kUploadSlice)
        program += " f.write(" + bytes_literal(content.mid(at, kUploadSlice)) + ")\n";
    return program;
}

double upload_wait_time(qsizetype program_bytes) {
    // The two terms meet at 6,750 bytes: a shorter program gets 1.5 s, one of 45,000 bytes gets 10
    // s.
    return std::max(1.5, static_cast<double>(program_bytes) / 4500.0);
}

int upload_reply_timeout_ms(qsizetype program_bytes) {
    // The sum is in seconds and is rounded up to whole milliseconds: a program of up to 6,750
    // bytes gets 8,500 ms, one of 45,000 bytes gets 17,000 ms.
    return static_cast<int>(std::ceil((upload_wait_time(program_bytes) + 2.0 + 5.0) * 1000.0));
}

std::vector<ControllerFile> files_to_upload(const QString& boot_py, const QString& effects, const QString& preset_manager,
                                            const QString& controller_profiles, const QString& main_program) {
    return {{boot_py, QStringLiteral("boot.py")},
            {effects, QStringLiteral("hardware_effects.mpy")},
            {preset_manager, QStringLiteral("preset_manager.mpy")},
            {controller_profiles, QStringLiteral("controller_profiles.json")},
            {main_program, QStringLiteral("main.mpy")}};
}

// Sends Ctrl-C to stop a running program, then Ctrl-A to switch to the raw REPL; the order
// matters, as a busy program would not act on Ctrl-A. The pauses add up to 11 s, and the first
// read adds up to 3 s more unless 200 bytes come sooner. Only a failed write throws here; a board
// that stays silent shows up later, in the replies to the uploads.
void enter_raw_repl(QSerialPort& port, const UploadReport& report) {
    pause_for(3.0);
    send(port, QByteArray(1, kCtrlC), QStringLiteral("Ctrl-C"));
    pause_for(1.0);
    send(port, QByteArray(1, kCtrlA), QStringLiteral("Ctrl-A"));
    pause_for(2.0);
    say(report.log, QStringLiteral("⚡ [SERIAL] RAW-REPL mode requested"));
    const QByteArray first = read_up_to(port, 200, kReadTimeoutMs);
    say(report.log, QStringLiteral("🔎 [RAW-REPL] Response: ") + QString::fromLatin1(bytes_literal(first)));
    say(report.log, QStringLiteral("⏳ [RAW-REPL] Waiting for MicroPython startup..."));
    pause_for(5.0);
    const QByteArray more = read_waiting(port);
    say(report.log, QStringLiteral("🔎 [RAW-REPL] Additional response: ") + QString::fromLatin1(bytes_literal(more)));
}

// Reads the local file whole, wraps it in a cmd_write() program, sends and runs that, and judges
// the reply before returning. The file is thus confirmed or warned about before the next one
// starts.
void upload_controller_file(QSerialPort& port, const ControllerFile& file, const UploadReport& report) {
    const QFileInfo info(file.local_path);
    if (!info.isFile()) return;
    say(report.console, QStringLiteral("UPLOAD QUELLE: ") + file.local_path);
    say(report.console, QStringLiteral("DATEIGRÖSSE: %1").arg(info.size()));
    QFile in(file.local_path);
    if (!in.open(QIODevice::ReadOnly)) throw UploadError(file.local_path + QStringLiteral(": ") + in.errorString());
    const QByteArray content = in.readAll();
    // readAll() gives back what it got even when reading broke off, so the error state is checked
    // to keep a cut-off file from being written to the board.
    if (in.error() != QFileDevice::NoError) throw UploadError(file.local_path + QStringLiteral(": ") + in.errorString());
    const QByteArray program = cmd_write(file.board_name, content);
    // This is the length of the program text, not of the file; the log lines and the reply
    // time-out below use it, so it differs from the size reported to the console.
    const qsizetype n = program.size();

    say(report.status, QStringLiteral("Uploading %1...").arg(file.board_name));
    say(report.log, QStringLiteral("📥 [UPLOAD] Writing system file: %1 (%2 Bytes)...").arg(file.board_name).arg(n));
    say(report.log, QStringLiteral("DEBUG: sende %1 - %2 Bytes").arg(file.board_name).arg(n));
    send(port, program, file.board_name);
    say(report.log, QStringLiteral("DEBUG: ser.write ready"));
    say(report.log, QStringLiteral("📤 RAW-REPL sent: %1 von %2 Bytes").arg(n).arg(n));
    // Run it at once and take the board's reply as soon as it is complete: the board buffers the
    // whole text and runs it on Ctrl-D, so nothing is gained by pausing first.
    send(port, QByteArray(1, kCtrlD), file.board_name);
    const RawReplReply reply = read_raw_reply(port, upload_reply_timeout_ms(n));
    if (reply.raw.isEmpty()) say(report.log, QStringLiteral("⚠️ Keine RAW-REPL Antwort erhalten"));
    else say(report.log, QStringLiteral("🔎 ESP Response: ") + QString::fromLatin1(bytes_literal(reply.raw)));
    const QString why = refusal(reply, {});
    if (!why.isEmpty()) throw UploadError(file.board_name + QStringLiteral(": ") + why);
    // Drops leftover input so that late bytes of this reply are not read as the start of the next
    // file's reply.
    port.clear(QSerialPort::Input);
    port.readAll();
}

void leave_raw_repl_keeping_wifi(QSerialPort& port, const UploadReport& report) {
    say(report.log, QStringLiteral("🔧 [REPAIR MODE] WLAN provisioning skipped. Existing WLAN configuration will be preserved."));
    // No program text goes before this Ctrl-D, which the raw REPL takes as a soft reset. Ctrl-B
    // then returns the board to the friendly REPL after a second's pause.
    send(port, QByteArray(1, kCtrlD), QStringLiteral("Ctrl-D"));
    pause_for(1.0);
    send(port, QByteArray(1, kCtrlB), QStringLiteral("Ctrl-B"));
    pause_for(2.0);
}

// Unlike the file upload, the program text holds the key, so the log gets fixed lines only and the
// board's reply is not quoted there.
void write_wifi_credentials(QSerialPort& port, const QString& ssid, const QString& key, const UploadReport& report) {
    const QByteArray program = wlan_write_program(wlan_json_text(ssid, key));
    say(report.log, QStringLiteral("✍️ DEBUG: send wlan.json Befehl"));
    send(port, program, QStringLiteral("wlan.json"));
    say(report.log, QStringLiteral("✍️ DEBUG: Befehl sent"));
    pause_for(1.0);
    send(port, QByteArray(1, kCtrlD), QStringLiteral("wlan.json"));
    say(report.log, QStringLiteral("✍️ DEBUG: RAW REPL confirmed"));
    pause_for(2.0);
    const RawReplReply reply = read_raw_reply(port, kReadTimeoutMs);
    // A silent board only warns (as for the files); "written" is said only when the board confirmed it.
    if (reply.raw.isEmpty()) {
        say(report.log, QStringLiteral("⚠️ Keine RAW-REPL Antwort erhalten"));
    } else {
        // key_byte_forms() supplies the forms of the key that refusal() replaces by ***, because
        // an error from the board may echo the program line holding it.
        const QString why = refusal(reply, key_byte_forms(key));
        if (!why.isEmpty()) throw UploadError(QStringLiteral("wlan.json: ") + why);
        say(report.log, QStringLiteral("✅ wlan.json written"));
    }
    // Also reached after a silent reply, so the board is sent back to the friendly REPL in that
    // case too.
    send(port, QByteArray(1, kCtrlB), QStringLiteral("Ctrl-B"));
    pause_for(2.0);
}

}  // namespace rc

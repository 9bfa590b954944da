#pragma once
// Writing the controller-side program files and the Wi-Fi credentials onto a freshly flashed board
// through the MicroPython raw REPL. Blocking calls for the provisioning worker; every fixed pause
// goes through pause_for().
//
// One file is one program text: "with open('<name>', 'wb') as f:" and one " f.write(b'…')" line
// per 1,024 bytes of the file. The text goes out paced (see link/raw_repl.h), is run by Ctrl-D right
// after it, and the board's reply is read until it is complete (at most upload_reply_timeout_ms), then
// split and checked: an error reported by the board, or a reply without "OK", ends the upload with
// the board's text; no reply at all is only a warning line.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

class QSerialPort;

namespace rc {

// A step of the upload that failed; what() is the reason shown to the user (never a secret).
struct UploadError : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit UploadError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

inline constexpr int kUploadSlice = 1024;

// The file program for one board file (ASCII, lines ended by a line feed).
QByteArray cmd_write(const QString& board_name, const QByteArray& content);
// The fixed pause a file program of `program_bytes` was once given before Ctrl-D: the larger of
// 1.5 s and n / 4500 s.
double upload_wait_time(qsizetype program_bytes);
// How long the upload waits for the board's complete reply to a file program: that pause, the 2 s
// that used to follow Ctrl-D, and 5 s more.
int upload_reply_timeout_ms(qsizetype program_bytes);

// A controller-side file: where it lies beside the program, and its name on the board.
struct ControllerFile {
    QString local_path;
    QString board_name;
};
// The installer's five controller files in upload order, each with its board name: boot.py,
// hardware_effects.mpy, preset_manager.mpy, controller_profiles.json, main.mpy.
std::vector<ControllerFile> files_to_upload(const QString& boot_py, const QString& effects, const QString& preset_manager,
                                            const QString& controller_profiles, const QString& main_program);

// Who hears about the upload: the subsystem's log, the console, the overlay's status line.
struct UploadReport {
    std::function<void(const QString&)> log;
    std::function<void(const QString&)> console;
    std::function<void(const QString& status)> status;
};

// Interrupts the board and enters the raw REPL; the board's answers are logged, not examined.
void enter_raw_repl(QSerialPort& port, const UploadReport& report);
// Writes one file (a missing local file is skipped silently). Throws UploadError.
void upload_controller_file(QSerialPort& port, const ControllerFile& file, const UploadReport& report);
// Repair: leaves the raw REPL and keeps the board's wlan.json. Throws UploadError.
void leave_raw_repl_keeping_wifi(QSerialPort& port, const UploadReport& report);
// Writes wlan.json with the credentials, checks the board's reply and leaves the raw REPL.
// Neither the key nor the program nor the reply is ever logged. Throws UploadError.
void write_wifi_credentials(QSerialPort& port, const QString& ssid, const QString& key, const UploadReport& report);

}  // namespace rc

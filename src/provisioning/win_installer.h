#pragma once
// The provisioning platform layer: running esptool as a child process, flashing, the board's serial
// port (open, reset through the REPL, wait for it to come back) and the restart of the program.
// Free functions without state; every one blocks its caller (call them off the UI thread).
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <QSerialPort>

namespace rc::win_installer {

// The subsystem's logging callback (the installer's log); absent: the console.
using Logger = std::function<void(const QString&)>;
void log(const Logger& logger, const QString& message);

// Exit status and both captured streams of one esptool run.
struct EsptoolResult {
    int returncode = 0;
    QString stdout_text;
    QString stderr_text;
};

// True: the program runs as its built executable (always so for this program).
bool is_frozen();

// Runs esptool (`esptool`, `esptool.py` or `python3 -m esptool`, looked up on every call) with
// `args`; its output is kept as written (CR and CR LF too). Not found: 1, empty stdout, the load error in stderr. A crash, kill or time-out: 1 with
// the error appended to stderr.
EsptoolResult run_esptool(const QStringList& args, const Logger& logger = {});
EsptoolResult detect_chip(const QString& port, const Logger& logger = {});

// The speed of the flash write.
inline constexpr int kFlashBaud = 460800;
// esptool's arguments for writing `firmware` at `flash_address`: --chip CHIP --port PORT --baud BAUD
// write_flash -z ADDRESS FIRMWARE. The one place the flash command is put together: the logged
// command and the command run both come from here.
QStringList flash_arguments(const QString& chip, const QString& port, const QString& firmware,
                            const QString& flash_address = QStringLiteral("0x0"), int baud = kFlashBaud);
EsptoolResult flash_firmware(const QString& chip, const QString& port, const QString& firmware,
                             const QString& flash_address = QStringLiteral("0x0"), int baud = kFlashBaud,
                             const Logger& logger = {});

// Opens the port (8N1, no flow control, DTR then RTS set false; a failure there is ignored).
// Null with the reason in *error when the port cannot be opened.
std::unique_ptr<QSerialPort> open_serial(const QString& port, int baudrate = 115200, double timeout = 3.0,
                                         double write_timeout = 5.0, QString* error = nullptr);

// machine.reset() through the friendly REPL, three lines 0.3 s apart. Always true: a port that
// is missing or leaves during the reset is a normal outcome ("ℹ️ [RESET] …" line).
bool reset_controller(const QString& port, const Logger& logger = {});

// Polls the port list until `port` is listed (true) or the time-out has passed (false).
bool wait_for_port(const QString& port, double timeout = 20.0, double interval = 0.25, const Logger& logger = {});

// Starts the program anew (detached, working folder the program's folder, same arguments) and ends
// this process at once with status 0. With a restart hook installed the hook gets the command and
// the call returns true. False (reason in *error, the program stays up) when the start failed.
bool restart_application(const Logger& logger = {}, QString* error = nullptr);

}  // namespace rc::win_installer

/*
 * Runs esptool as a child process, talks to the board's serial port and restarts the program.
 * detect_chip() and flash_firmware() only build arguments and hand them to run_esptool(), which
 * reports failures in its result instead of throwing them on. reset_controller() and
 * wait_for_port() fit together: the first makes the board reboot and perhaps drop off the bus, the
 * second polls until its port is listed again. No state is kept between calls, and each message
 * passes through log().
 */
#include "provisioning/win_installer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>

#include <cstdio>
#include <unistd.h>

#include "analysis/command_runner.h"
#include "common/console.h"
#include "common/platform.h"
#include "common/restart.h"
#include "link/raw_repl.h"

namespace rc::win_installer {
namespace {

// esptool may run long (a flash of several MiB at low speed); a run beyond this is stuck.
constexpr double kEsptoolTimeoutS = 900.0;

// Trims the end only, so leading blanks in esptool's output keep their place in the log.
QString rstripped(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

// Lowers DTR first and touches RTS only if that worked. On common ESP boards these two lines drive
// reset and boot mode, so leaving them raised could hold the board or start its loader.
void lower_lines(QSerialPort& port) {
    if (port.setDataTerminalReady(false)) port.setRequestToSend(false);
}

}  // namespace

void log(const Logger& logger, const QString& message) {
    if (logger) logger(message);
    else console_line(message);
}

bool is_frozen() { return true; }

EsptoolResult run_esptool(const QStringList& args, const Logger& logger) {
    EsptoolResult result;
    const QStringList launcher = esptool_command();
    // A launcher made of the bare word "esptool" is how the lookup's miss is recognised; a longer
    // list or another word counts as found. Reporting it here gives the user an install hint
    // instead of a failed process start.
    const bool found = !(launcher.size() == 1 && launcher.front() == QLatin1String("esptool"));
    if (!found) {
        result.returncode = 1;
        result.stderr_text = QStringLiteral(
            "esptool not found (searched PATH for esptool and esptool.py, and python3 -m esptool); "
            "install it with \"pip install esptool\" or your system's esptool package");
        log(logger, QStringLiteral("❌ [WINDOWS] Embedded esptool could not be loaded: ") + result.stderr_text);
        return result;
    }
    log(logger, QStringLiteral("🪟 [WINDOWS] Embedded esptool: esptool ") + args.join(QLatin1Char(' ')));
    try {
        // Its progress lines end in CR; the log gets them as esptool wrote them.
        const CommandResult run = run_command(launcher + args, kEsptoolTimeoutS, LineBreaks::Kept);
        result.stdout_text = run.stdout_text;
        result.stderr_text = run.stderr_text;
        // A negative status means the child ended by a signal. It is turned into 1, with the
        // reason added to stderr, so callers need only compare with 0.
        if (run.returncode < 0) {
            result.returncode = 1;
            result.stderr_text += QStringLiteral("esptool was ended by a signal (crash or kill)");
        } else {
            result.returncode = run.returncode;
        }
    } catch (const std::exception& e) {
        // An exception from run_command() comes before the copies above, so stdout stays empty and
        // stderr holds just the message.
        result.returncode = 1;
        result.stderr_text += QString::fromUtf8(e.what());
    }
    // Only the logged copy is trimmed; the result keeps both streams as they came.
    if (!result.stdout_text.isEmpty()) log(logger, rstripped(result.stdout_text));
    if (!result.stderr_text.isEmpty()) log(logger, rstripped(result.stderr_text));
    return result;
}

EsptoolResult detect_chip(const QString& port, const Logger& logger) {
    return run_esptool({QStringLiteral("--port"), port, QStringLiteral("chip-id")}, logger);
}

// The global options have to stand before write_flash, and the address directly before its file.
// With the defaults the list ends in --baud 460800 write_flash -z 0x0 FIRMWARE, where -z asks
// esptool to compress the data for the transfer.
QStringList flash_arguments(const QString& chip, const QString& port, const QString& firmware, const QString& flash_address,
                            int baud) {
    return {QStringLiteral("--chip"), chip, QStringLiteral("--port"), port, QStringLiteral("--baud"), QString::number(baud),
            QStringLiteral("write_flash"), QStringLiteral("-z"), flash_address, firmware};
}

EsptoolResult flash_firmware(const QString& chip, const QString& port, const QString& firmware,
                             const QString& flash_address, int baud, const Logger& logger) {
    return run_esptool(flash_arguments(chip, port, firmware, flash_address, baud), logger);
}

// The caller owns the returned port, which closes when the pointer is destroyed. `error` may be
// null and is written only on failure.
std::unique_ptr<QSerialPort> open_serial(const QString& port, int baudrate, double timeout, double write_timeout,
                                         QString* error) {
    (void)timeout;
    (void)write_timeout;  // the callers pass them to their own reads and writes
    auto serial = std::make_unique<QSerialPort>();
    configure_serial_port(*serial, port, baudrate);
    if (!serial->open(QIODevice::ReadWrite)) {
        if (error) *error = port + QStringLiteral(": ") + serial->errorString();
        return nullptr;
    }
    // Has to follow open(): QSerialPort can set these lines only on an open port.
    lower_lines(*serial);
    return serial;
}

// Types the reset into the REPL as a user would, so the board must be at its friendly prompt. The
// result doesn't tell whether the board reset; the log line does.
bool reset_controller(const QString& port, const Logger& logger) {
    log(logger, QStringLiteral("🪟 [RESET] Windows serial backend: ") + port);
    QSerialPort serial;
    configure_serial_port(serial, port, 115200);
    QString error;
    if (!serial.open(QIODevice::ReadWrite)) {
        log(logger, QStringLiteral("ℹ️ [RESET] COM-Port während Reset getrennt: ") + serial.errorString());
        return true;
    }
    lower_lines(serial);
    constexpr int kWriteTimeoutMs = 1000;
    bool ok = true;
    // The blank line gets a fresh prompt, and the import has to come before the call that uses the
    // module. If either write fails, the loop stops and machine.reset() is not sent.
    for (const QByteArray& line : {QByteArray("\r\n"), QByteArray("import machine\r\n")}) {
        pause_for(0.3);
        if (!write_paced(serial, line, &error, kWriteTimeoutMs)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        pause_for(0.3);
        // The board may leave the bus before this last write is through: not an error.
        write_paced(serial, QByteArray("machine.reset()\r\n"), &error, kWriteTimeoutMs);
        log(logger, QStringLiteral("✅ [RESET] machine.reset() gesendet"));
    } else {
        log(logger, QStringLiteral("ℹ️ [RESET] COM-Port während Reset getrennt: ") + error);
    }
    serial.close();
    return true;
}

// Compares the device name exactly and scans at least once for a positive time-out; with 0 it
// returns false without scanning. The defaults of 20 s and 0.25 s allow about 80 scans. A port
// that is still listed at the first scan counts as available, so a caller waiting for a reboot has
// to let it vanish first.
bool wait_for_port(const QString& port, double timeout, double interval, const Logger& logger) {
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + static_cast<qint64>(timeout * 1000.0);
    log(logger, QStringLiteral("🪟 [WINDOWS] Waiting for %1 to reconnect...").arg(port));
    while (QDateTime::currentMSecsSinceEpoch() < deadline) {
        // The try sits inside the loop, so a scan that throws costs one interval and the polling
        // goes on.
        try {
            for (const SerialPortEntry& info : list_serial_ports())
                if (info.device == port) {
                    log(logger, QStringLiteral("✅ [WINDOWS] %1 is available again.").arg(port));
                    return true;
                }
        } catch (const std::exception& e) {
            log(logger, QStringLiteral("⚠️ [WINDOWS] COM scan failed: ") + QString::fromUtf8(e.what()));
        }
        pause_for(interval);
    }
    // One decimal is printed: a time-out of 20 appears as 20.0s.
    log(logger, QStringLiteral("❌ [WINDOWS] %1 did not reconnect within %2s.").arg(port, QString::number(timeout, 'f', 1)));
    return false;
}

// Returns true only by way of the hook; a successful real start ends the process and does not
// return. prepare_restart() comes first because both ways use its command, mark and environment.
bool restart_application(const Logger& logger, QString* error) {
    const RestartCommand cmd = prepare_restart();
    const QString path = QFileInfo(cmd.program).absoluteFilePath();
    log(logger, QStringLiteral("🪟 [RESTART] Frozen executable: ") + path);
    // The new process keeps the working folder of this one (where the keeper's autosaves go), not
    // the program's folder, which an installed program cannot write.
    const QString work_dir = cmd.working_dir;
    log(logger, QStringLiteral("🪟 [RESTART] Starting Reefcanvas..."));
    // An installed hook takes the place of the start: it gets the complete command, and this
    // process stays alive.
    if (RestartHook hook = restart_hook()) {
        hook({path, cmd.arguments, work_dir, cmd.mark, cmd.environment});
        log(logger, QStringLiteral("✅ [RESTART] Reefcanvas restart started."));
        return true;
    }
    // The new start waits until this process has ended (it ends right below); it gets the
    // environment this program was started with and the restart's mark.
    QStringList environment;
    for (const QByteArray& entry : cmd.environment) environment << QString::fromLocal8Bit(entry);
    QProcess process;
    process.setProgram(path);
    process.setArguments(cmd.arguments);
    process.setWorkingDirectory(work_dir);
    process.setEnvironment(environment);
    if (!process.startDetached()) {
        // Tells the restart code that the start prepared above came to nothing, since this process
        // goes on running.
        restart_failed();
        if (error) *error = QStringLiteral("could not start ") + path;
        return false;
    }
    log(logger, QStringLiteral("✅ [RESTART] Reefcanvas restart started."));
    // _exit() skips the flushing of stdio buffers, exit handlers and static destructors, so the
    // last lines would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

}  // namespace rc::win_installer

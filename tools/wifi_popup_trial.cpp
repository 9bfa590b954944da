// Tries the Wi-Fi pop-up over the real main window with a board on a given serial port (for
// example the fake board's pty), the way a user would, and writes pictures along the way:
//   wifi_popup_trial --port PATH --shots DIR [--ssid NAME] [--key-file FILE]
// The key is read from the first line of FILE ("-": standard input), never taken on the command
// line (where every user of the machine could read it), and never printed.
// On Linux the program's port choice takes only names containing "ttyACM" or "ttyUSB": link a
// pty under such a name (e.g. /tmp/ttyACM7). Any other path is refused, since the run would
// silently go to /dev/ttyACM0 instead.
// It opens the pop-up, presses SCAN NETWORKS (the system's listing command on PATH), fills the
// fields (the first network found unless --ssid is given), presses PROVISION and, instead of
// restarting, prints the restart command, takes the last pictures and ends.
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "app/main_window.h"
#include "trial_shots.h"
#include "app/startup.h"
#include "common/platform.h"
#include "common/restart.h"
#include "common/threading.h"
#include "link/hardware_network.h"
#include "link/wifi_provisioning.h"
#include "ui/link/wifi_popup.h"
#include "ui/theme/cyber_ui.h"
#include "common/process_guard.h"

namespace {

using rc::trial::shot;

}  // namespace

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tries the Wi-Fi pop-up over the real main window with a board on PATH and writes pictures.\n"
        "It scans, fills the fields (the first network found unless --ssid is given), presses PROVISION\n"
        "and prints the restart command instead of restarting. On Linux PATH must contain \"ttyACM\" or\n"
        "\"ttyUSB\" (link a pty under such a name, e.g. /tmp/ttyACM7). The key is read from the first\n"
        "line of the --key-file FILE (\"-\": standard input); without it the key stays empty."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("serial port of the board"), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("shots"), QStringLiteral("folder for the pictures"), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("ssid"), QStringLiteral("network name to type"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("key-file"), QStringLiteral("file whose first line is the key to type (\"-\": standard input)"),
                      QStringLiteral("FILE")});
    // Taken only to refuse it with a word on what to do instead.
    QCommandLineOption key_option(QStringLiteral("key"), QString(), QStringLiteral("KEY"));
    key_option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(key_option);
    parser.process(application);
    if (parser.isSet(key_option)) {
        std::fprintf(stderr, "wifi_popup_trial: the key is not taken on the command line (every user of the machine can "
                             "read it there); put it in a file and give --key-file FILE, or give --key-file - and type it "
                             "on standard input\n");
        return 2;
    }
    if (!parser.isSet(QStringLiteral("port")) || !parser.isSet(QStringLiteral("shots"))) {
        std::fprintf(stderr, "usage: wifi_popup_trial --port PATH --shots DIR [--ssid NAME] [--key-file FILE]\n"
                             "  on Linux PATH must contain \"ttyACM\" or \"ttyUSB\" (e.g. a pty linked as /tmp/ttyACM7)\n");
        return 2;
    }
    QString key;
    if (parser.isSet(QStringLiteral("key-file"))) {
        const QString key_file = parser.value(QStringLiteral("key-file"));
        QFile in;
        const bool opened = key_file == QLatin1String("-") ? in.open(stdin, QIODevice::ReadOnly)
                                                           : (in.setFileName(key_file), in.open(QIODevice::ReadOnly));
        if (!opened) {
            std::fprintf(stderr, "wifi_popup_trial: cannot read the key file %s: %s\n", qPrintable(key_file),
                         qPrintable(in.errorString()));
            return 2;
        }
        QByteArray line = in.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        key = QString::fromUtf8(line);
    }
    const QString port = parser.value(QStringLiteral("port"));
    rc::SerialPortEntry board;
    board.device = port;
    board.description = QStringLiteral("USB JTAG/serial debug unit");
    board.vid = 0x303A;
    board.pid = 0x1001;
    if (rc::choose_wifi_port(QString(), {board}, rc::platform_system()) != port) {
        std::fprintf(stderr,
                     "wifi_popup_trial: the program would not choose %s as the board's port; on Linux link it "
                     "under a name containing \"ttyACM\" or \"ttyUSB\" (e.g. /tmp/ttyACM7)\n",
                     qPrintable(port));
        return 2;
    }
    const QDir shots(parser.value(QStringLiteral("shots")));
    QDir().mkpath(shots.path());

    rc::install_emoji_fonts();
    rc::app_paths() = rc::make_app_paths(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath());
    rc::create_data_folders(rc::app_paths());
    rc::set_port_lister([board] { return std::vector<rc::SerialPortEntry>{board}; });

    auto* window = new rc::VuvoDIVApp();
    window->show();
    rc::WindowNetworkManager manager(window->network_manager_parts());
    rc::set_restart_hook([window, shots](const rc::RestartCommand& cmd) {
        // The arguments hold no key (it never comes on the command line).
        std::printf("RESTART: %s %s\n", qPrintable(cmd.program), qPrintable(cmd.arguments.join(QLatin1Char(' '))));
        std::fflush(stdout);
        rc::post_to_ui([window, shots]() {
            shot(window, shots, QStringLiteral("4_main_window_after_provision"));
            QTimer::singleShot(300, qApp, &QApplication::quit);
        });
    });

    const QString ssid = parser.value(QStringLiteral("ssid"));
    QTimer::singleShot(2000, window, [&manager]() { manager.open_wifi_popup(); });
    QTimer::singleShot(3000, window, [&manager, shots]() {
        shot(manager.wifi_popup, shots, QStringLiteral("1_popup_open"));
        if (auto* popup = qobject_cast<rc::WifiProvisioningPopup*>(manager.wifi_popup.data())) popup->scan_button->click();
    });
    QTimer::singleShot(5000, window, [&manager, shots, ssid, key]() {
        auto* popup = qobject_cast<rc::WifiProvisioningPopup*>(manager.wifi_popup.data());
        if (!popup) return;
        shot(popup, shots, QStringLiteral("2_popup_scanned"));
        if (!ssid.isEmpty()) popup->combo->setCurrentText(ssid);
        popup->key_entry->setText(key);
        shot(popup, shots, QStringLiteral("3_popup_filled"));
        popup->provision_button->click();
    });
    QTimer::singleShot(120000, qApp, &QApplication::quit);
    const int status = application.exec();
    return status;
}

// Tries the Wi-Fi pop-up over the real main window with a board on a given serial port (for
// example the fake board's pty), the way a user would, and writes pictures along the way:
//   wifi_popup_trial --port PATH --shots DIR [--ssid NAME --key KEY]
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

namespace {

using rc::trial::shot;

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("port"), QStringLiteral("serial port of the board"), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("shots"), QStringLiteral("folder for the pictures"), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("ssid"), QStringLiteral("network name to type"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("key"), QStringLiteral("key to type"), QStringLiteral("KEY")});
    parser.process(application);
    if (!parser.isSet(QStringLiteral("port")) || !parser.isSet(QStringLiteral("shots"))) {
        std::fprintf(stderr, "usage: wifi_popup_trial --port PATH --shots DIR [--ssid NAME --key KEY]\n"
                             "  on Linux PATH must contain \"ttyACM\" or \"ttyUSB\" (e.g. a pty linked as /tmp/ttyACM7)\n");
        return 2;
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
    rc::HardwareNetworkManager manager(*window);
    rc::set_restart_hook([window, shots](const rc::RestartCommand& cmd) {
        std::printf("RESTART: %s %s\n", qPrintable(cmd.program), qPrintable(cmd.arguments.join(QLatin1Char(' '))));
        std::fflush(stdout);
        rc::post_to_ui([window, shots]() {
            shot(window, shots, QStringLiteral("4_main_window_after_provision"));
            QTimer::singleShot(300, qApp, &QApplication::quit);
        });
    });

    const QString ssid = parser.value(QStringLiteral("ssid"));
    const QString key = parser.value(QStringLiteral("key"));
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

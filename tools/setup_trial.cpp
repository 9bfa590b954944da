// Tries a whole board setup over the real main window, the way a user would, and writes pictures:
//   setup_trial --port PATH --shots DIR [--ssid NAME] [--close-popup] [--timeout SECONDS]
// The board on PATH (for example the fake board's pty) is offered as a USB serial port. The trial
// presses the setup button, IDENTIFY and Start in the port selection, confirms the first firmware
// of the selector, and types the network name into the Wi-Fi pop-up (or closes it). Instead of
// restarting it prints the restart command. The catalogue, esptool and the controller files come
// from the settings and PATH as for the program itself. When a step does not come within the
// time-out (300 s unless given), it says what it was waiting for and ends with status 3.
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "trial_shots.h"
#include "app/startup.h"
#include "common/platform.h"
#include "common/restart.h"
#include "common/threading.h"
#include "ui/analysis/firmware_windows.h"
#include "ui/link/wifi_popup.h"
#include "ui/provisioning/installation_run.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "common/process_guard.h"

namespace {

using rc::trial::when;

using rc::trial::shot;

}  // namespace

// Sets up a chain of waits before the event loop starts: each `when` below polls every 100 ms for
// a window state, and its step makes the click that should bring up the state the next one looks
// for. The polls run side by side, so the order of the steps comes from the program's own windows.
// The end is a quit (status 0) after the restart hook or after the closed pop-up, or the time-out
// (status 3). Missing or bad values end with 2 before any window is built, and an option the
// parser does not know ends the process inside `process`.
int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tries a whole board setup over the real main window and writes pictures along the way.\n"
        "The board on PATH is offered as a USB serial port; the trial presses the setup button, IDENTIFY\n"
        "and Start, confirms the first firmware and fills the Wi-Fi pop-up (or closes it). Instead of\n"
        "restarting it prints the restart command. When a step does not come in time it says which."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("serial port of the board"), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("shots"), QStringLiteral("folder for the pictures"), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("ssid"), QStringLiteral("network name to type"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("close-popup"), QStringLiteral("close the Wi-Fi pop-up instead of sending")});
    parser.addOption({QStringLiteral("timeout"), QStringLiteral("give up after this many seconds (default 300)"),
                      QStringLiteral("SECONDS"), QStringLiteral("300")});
    parser.process(application);
    if (!parser.isSet(QStringLiteral("port")) || !parser.isSet(QStringLiteral("shots"))) {
        std::fprintf(stderr, "usage: setup_trial --port PATH --shots DIR [--ssid NAME] [--close-popup] [--timeout SECONDS]\n");
        return 2;
    }
    // The default "300" goes through the same check. "abc" and "1.5" fail the conversion; "0" and
    // "-5" convert but are refused by the comparison.
    bool timeout_ok = false;
    const int timeout_s = parser.value(QStringLiteral("timeout")).toInt(&timeout_ok);
    if (!timeout_ok || timeout_s <= 0) {
        std::fprintf(stderr, "setup_trial: --timeout takes a whole number of seconds above 0\n");
        return 2;
    }
    const QString port = parser.value(QStringLiteral("port"));
    const QDir shots(parser.value(QStringLiteral("shots")));
    // `isSet` tells a missing option from an empty one: without --ssid the name is HomeNet, while
    // --ssid "" types an empty name.
    const QString ssid = parser.isSet(QStringLiteral("ssid")) ? parser.value(QStringLiteral("ssid")) : QStringLiteral("HomeNet");
    const bool close_popup = parser.isSet(QStringLiteral("close-popup"));
    // `shot` does not create folders. If this fails, the trial still runs and each picture reports
    // FAILED.
    QDir().mkpath(shots.path());

    rc::install_emoji_fonts();
    // The base folder is the parent of the one holding the executable: /opt/x/bin/setup_trial
    // gives /opt/x. The paths are set before the window is built, so that its construction already
    // finds them and the data folders.
    rc::app_paths() = rc::make_app_paths(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath());
    rc::create_data_folders(rc::app_paths());
    // Set before the window exists, so that a port listing asked for during its construction
    // already gets this entry. The path is captured by value and the list is built anew on each
    // call, always with exactly one board.
    rc::set_port_lister([port] {
        rc::SerialPortEntry board;
        board.device = port;
        board.description = QStringLiteral("USB JTAG/serial debug unit");
        board.product = board.description;
        board.manufacturer = QStringLiteral("Espressif");
        board.vid = 0x303A;
        board.pid = 0x1001;
        return std::vector<rc::SerialPortEntry>{board};
    });

    // Not deleted in this function: the hook and the polls below keep the bare pointer, so the
    // window has to last as long as the event loop.
    auto* window = new rc::VuvoDIVApp();
    window->show();
    // Widgets may only be touched in the UI thread, so the picture goes through `post_to_ui`,
    // while the printed line needs no such detour. `shot` has saved its file by the time it
    // returns, so the quit 300 ms later cannot cut it off.
    rc::set_restart_hook([window, shots](const rc::RestartCommand& cmd) {
        std::printf("RESTART: %s %s\n", qPrintable(cmd.program), qPrintable(cmd.arguments.join(QLatin1Char(' '))));
        std::fflush(stdout);
        rc::post_to_ui([window, shots] {
            shot(window, shots, QStringLiteral("7_after_setup"));
            QTimer::singleShot(300, qApp, &QApplication::quit);
        });
    });

    // What the trial waits for now, for the message when it gives up.
    auto waiting_for = std::make_shared<std::function<QString()>>([window] {
        // Runs only when the time-out fires, so the message quotes the button as it reads then,
        // not as it read at the start. Without a sidebar the quoted text is empty.
        const QString text = window->findChild<rc::ModernModeSidebar*>() ? window->findChild<rc::ModernModeSidebar*>()->btn_hw_setup->text() : QString();
        return QStringLiteral("the setup button to read \"🔌 VuvoDIV Setup\" (it reads \"%1\"; a controller found on the "
                              "LAN at start, e.g. through REEFCANVAS_LAN_FALLBACK_PREFIX, makes it System Management)")
            .arg(text);
    });
    // Replaces the function inside the shared object, not the pointer, so the time-out handler,
    // which holds a copy of the pointer, sees the latest text.
    const auto now_waiting_for = [waiting_for](const QString& what) { *waiting_for = [what] { return what; }; };

    // Setup button (once discovery has given it its setup text), then the port selection.
    when(window, [window] { return window->findChild<rc::ModernModeSidebar*>() && window->findChild<rc::ModernModeSidebar*>()->btn_hw_setup->text() == QStringLiteral("🔌 VuvoDIV Setup"); },
         [window, now_waiting_for] {
             // Named before the click, because `click` runs the connected slots before it returns:
             // should one of them keep an event loop going, the time-out already reports the right
             // step.
             now_waiting_for(QStringLiteral("the port selection window after pressing the setup button"));
             window->findChild<rc::ModernModeSidebar*>()->btn_hw_setup->click();
         });
    // Polls from the start but finds nothing until the setup button has opened the window.
    // `findChild` searches the whole object tree below the main window, so the selector must be a
    // descendant of it.
    when(window, [window] { return window->findChild<rc::PortSelectorWindow*>() != nullptr; }, [window, shots, now_waiting_for] {
        auto* selector = window->findChild<rc::PortSelectorWindow*>();
        shot(selector, shots, QStringLiteral("1_port_selector"));
        now_waiting_for(QStringLiteral("IDENTIFY's answer in the port selection"));
        // The first row is the board given with --port, the only entry the lister returns.
        selector->rows.front().identify->click();
        // This poll belongs to the selector, so it dies with it and never reads a deleted row.
        // Both answers end the wait: Start is pressed after ❌ as well as after ✅.
        when(selector, [selector] { return selector->rows.front().status->text().startsWith(QStringLiteral("✅")) ||
                                           selector->rows.front().status->text().startsWith(QStringLiteral("❌")); },
             [selector, shots, now_waiting_for] {
                 shot(selector, shots, QStringLiteral("2_identified"));
                 now_waiting_for(QStringLiteral("the firmware selector after pressing Start (see the log view)"));
                 selector->start_button->click();
             });
    });
    // A window can be in the object tree before it is shown, so the step also waits for it to be
    // visible.
    when(window, [window] { auto* w = window->findChild<rc::FirmwareSelectorWindow*>(); return w && w->isVisible(); },
         [window, shots, now_waiting_for] {
             auto* w = window->findChild<rc::FirmwareSelectorWindow*>();
             shot(window, shots, QStringLiteral("3_firmware_selector_over_window"));
             // The choice comes before the picture and the confirmation, so picture 4 shows the
             // firmware that is then confirmed.
             w->radios.front()->click();
             shot(w, shots, QStringLiteral("4_firmware_selector"));
             now_waiting_for(QStringLiteral("the Wi-Fi pop-up after confirming the firmware (see the log view)"));
             w->confirm_button->click();
         });
    when(window, [window] { auto* w = window->findChild<rc::WifiProvisioningPopup*>(); return w && w->isVisible(); },
         [window, shots, ssid, close_popup, now_waiting_for] {
             auto* popup = window->findChild<rc::WifiProvisioningPopup*>();
             now_waiting_for(QStringLiteral("the restart at the end of the setup (see the log view)"));
             shot(window, shots, QStringLiteral("5_overlay_and_popup"));
             if (close_popup) {
                 popup->close();
                 // This branch does not depend on a restart: the picture comes 3 s after closing
                 // and the quit 0.3 s later, 3.3 s in all. A restart within that time still goes
                 // through the hook above.
                 QTimer::singleShot(3000, window, [window, shots] {
                     shot(window, shots, QStringLiteral("6_after_closing_popup"));
                     QTimer::singleShot(300, qApp, &QApplication::quit);
                 });
                 return;
             }
             // Sets the text of the editable field, so the name need not be among the entries of
             // the list.
             popup->combo->setEditText(ssid);
             popup->key_entry->setText(QStringLiteral("trial-key"));
             shot(popup, shots, QStringLiteral("6_popup_filled"));
             popup->provision_button->click();
         });
    // One limit for the whole trial, not for each step: with the default, 300 s from here. The
    // text is fetched when the timer fires, and `exit(3)` becomes the return value of `exec`
    // below.
    QTimer::singleShot(timeout_s * 1000, qApp, [timeout_s, waiting_for] {
        std::fprintf(stderr, "setup_trial: gave up after %d s waiting for %s\n", timeout_s, qPrintable((*waiting_for)()));
        std::fflush(stderr);
        QCoreApplication::exit(3);
    });
    return application.exec();
}

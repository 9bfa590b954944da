/*
 * Builds the dialog for a network name and key and carries the entered pair either to an installer
 * callback or, over USB, to the controller board. Opening it fills the fields from the saved file
 * and credential store, and the scan button fills the name list from a background job. The
 * provision button saves the pair first and then takes one of the two routes. The USB route runs
 * as a job on a worker thread, which hands everything that touches widgets back to the UI thread.
 * The dialog and the main window can vanish while a job or callback is pending, so late code
 * reaches them through guarded pointers and a shared flag.
 */
#include "ui/link/wifi_popup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProxyStyle>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/console.h"
#include "common/jobs.h"
#include "common/numbers.h"
#include "common/platform.h"
#include "common/restart.h"
#include "link/hardware_network.h"
#include "link/wifi_credentials.h"
#include "link/wifi_provisioning.h"
#include "link/wifi_scan.h"
#include "ui/provisioning/window_installer.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"
#include "ui/window_host.h"

namespace rc {
namespace {

constexpr int kPopupWidth = 450;
constexpr int kPopupHeight = 380;
const QString kScanPlaceholder = QStringLiteral("🔎 Scanne WLAN...");

// Shows every character of a password entry as "*".
class StarPasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the password character is answered here; every other hint goes to the base style, so
    // the entry otherwise looks and behaves as usual.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QString field_style(const QString& widget) {
    return theme::wifi_field_sheet(widget);
}

QPushButton* popup_button(QWidget* parent, const QString& text, const QString& fill, const QString& color) {
    auto* button = new QPushButton(text, parent);
    set_button_look(button, {fill, QString(), QString(), color, 0, 6});
    set_consolas(button, 11, true);
    button->setFixedHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A list as the console shows it: ['a', 'b'].
QString list_text(const QStringList& names) {
    // The names Home and Lab give ['Home', 'Lab'], and an empty list gives [].
    QStringList quoted;
    for (const QString& n : names) quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The main window as a USB run sees it from its worker: every call goes through the run's progress
// hook to the UI thread and reaches the window only while it exists; `gone` is set (on the UI
// thread) when it is destroyed, so the worker can tell without touching the window.
struct RunWindow {
    HostPointer app;
    // Shared with the handler of the window's destroyed signal, so the flag stays valid whichever
    // of window and run ends first.
    std::shared_ptr<std::atomic<bool>> gone;
    JobProgress progress;

    // The hook may run the call after this object is gone, so the pointer and the function are
    // captured by value. The pointer is tested inside the lambda, on the UI thread, where the
    // window cannot disappear between test and use. Only the address of the text in what is kept,
    // so pass a string literal.
    void on_ui(std::function<void(WindowHost&)> fn, const char* what) const {
        progress([app = app, fn = std::move(fn), what] {
            if (app) guarded_call([&] { fn(*app); }, what);
        });
    }
    void log(const QString& message, const QString& level) const {
        on_ui([message, level](WindowHost& w) { w.log_message(message, level); }, "Logging");
    }
    // A missing flag counts as a closed window. The worker may ask at any time, because only the
    // atomic is read.
    bool closed() const { return !gone || gone->load(); }
};

// A USB run that failed (the port could not be chosen, opened, written or read, or the restart after
// a written wlan.json could not start): console line, "err" line in the log view, an error box, and
// the program goes on with everything the keeper has not saved yet. A window that went away
// meanwhile means the program is ending: nothing is shown then.
void report_failure(const RunWindow& window, const QString& error) {
    const QString line = QStringLiteral("❌ [CRITICAL] Injektion gescheitert: ") + error;
    // Written before the closed check, so the failure reaches the console even when the window is
    // gone and no box can be shown.
    console_line(line);
    if (window.closed()) return;
    window.on_ui(
        [line, error](WindowHost& host) {
            QWidget& w = host.host_widget();
            if (!w.isVisible()) w.show();  // hidden for a restart that did not happen
            host.log_message(line, QStringLiteral("err"));
            showerror(QStringLiteral("WiFi Provisioning"),
                      QStringLiteral("wlan.json could not be written to the board:\n\n") + error +
                          QStringLiteral("\n\nThe program was not restarted. Check the USB connection and try again."),
                      &w);
        },
        "WiFi Provisioning");
}

}  // namespace

// ---- The pop-up -----------------------------------------------------------------------------

WifiProvisioningPopup::WifiProvisioningPopup(WindowHost& host, WindowNetworkManager& manager)
    : QWidget(&host.host_widget(), Qt::Dialog), app_(host.host_widget()), on_cancel_(manager.installer_cancel_callback) {
    QWidget& app = app_;
    // Closing destroys the pop-up and its child widgets, which is why the manager's later
    // callbacks hold QPointers to them.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("⚙ WiFi Provisioning Engine"));
    setFixedSize(kPopupWidth, kPopupHeight);
    setAutoFillBackground(true);
    setStyleSheet(theme::dialog_sheet(QStringLiteral("rc--WifiProvisioningPopup")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(theme::DIALOG));
    setPalette(pal);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* title = themed_label(this, QStringLiteral("HARDWARE NETWORK PROVISIONING"), theme::AQUA, 14, true);
    box->addSpacing(20);
    box->addWidget(title, 0, Qt::AlignHCenter);
    box->addSpacing(20);
    auto* ssid_label = themed_label(this, QStringLiteral("Network SSID (WLAN Name):"), theme::TEXT_MUTED, 11, false);
    ssid_label->setContentsMargins(40, 0, 0, 0);
    box->addWidget(ssid_label, 0, Qt::AlignLeft);
    combo = new QComboBox(this);
    // Editable, so a name the scan does not list can be typed in.
    combo->setEditable(true);
    combo->setFixedWidth(370);
    combo->addItem(kScanPlaceholder);
    combo->setCurrentText(kScanPlaceholder);
    combo->setStyleSheet(field_style(QStringLiteral("QComboBox")) +
                         theme::wifi_list_sheet());
    set_consolas(combo, 11, false);
    box->addWidget(combo, 0, Qt::AlignHCenter);
    box->addSpacing(15);
    scan_button = popup_button(this, QStringLiteral("📡 SCAN NETWORKS"), theme::INFO_STRONG, theme::WHITE);
    box->addSpacing(5);
    box->addWidget(scan_button, 0, Qt::AlignHCenter);
    box->addSpacing(5);
    auto* key_label = themed_label(this, QStringLiteral("WPA2 Pre-Shared Key (Passwort):"), theme::TEXT_MUTED, 11, false);
    key_label->setContentsMargins(40, 0, 0, 0);
    box->addWidget(key_label, 0, Qt::AlignLeft);
    key_entry = new QLineEdit(this);
    key_entry->setFixedWidth(370);
    key_entry->setStyleSheet(field_style(QStringLiteral("QLineEdit")));
    // The proxy is built from the application style's name and gets a base style of its own, so
    // the style the rest of the program uses is left alone.
    auto* star_style = new StarPasswordStyle(QApplication::style()->name());
    // setStyle does not take ownership; with the entry as parent, the style is freed together with
    // it.
    star_style->setParent(key_entry);
    key_entry->setStyle(star_style);
    key_entry->setEchoMode(QLineEdit::Password);
    set_consolas(key_entry, 11, false);
    box->addWidget(key_entry, 0, Qt::AlignHCenter);
    box->addSpacing(25);
    // The doubled ampersand shows as a single one; a lone ampersand would be taken as a shortcut
    // marker.
    provision_button = popup_button(this, QStringLiteral("⚡ PROVISION && SAVE HARDWARE"), theme::ACCENT,
                                    theme::DIALOG);
    box->addSpacing(15);
    box->addWidget(provision_button, 0, Qt::AlignHCenter);
    box->addStretch(1);

    // The click handlers keep this plain pointer, so the manager must outlive the pop-up.
    WindowNetworkManager* mgr = &manager;
    connect(scan_button, &QPushButton::clicked, this, guarded([mgr]() { mgr->refresh_wifi_list(); }, "Wi-Fi scan"));
    connect(provision_button, &QPushButton::clicked, this,
            guarded([mgr]() { mgr->send_provisioning(); }, "Wi-Fi provisioning"));
    // Lets eventFilter see the main window's moves and resizes; closeEvent takes the filter off
    // again.
    app.installEventFilter(this);
    follow_main_window();
}

void WifiProvisioningPopup::follow_main_window() {
    const QRect main = app_.geometry();
    // Half of the width difference is added to the main window's left edge. A window at x 100 that
    // is 800 wide gives 100 + (800 - 450) / 2 = 275. At a width of 400 the offset is -25, so the
    // pop-up sticks out equally on both sides.
    const int x = main.x() + static_cast<int>(floor_div(main.width() - kPopupWidth, 2));
    const int y = main.y() + static_cast<int>(floor_div(main.height() - kPopupHeight, 2));
    setGeometry(x, y, kPopupWidth, kPopupHeight);
}

void WifiProvisioningPopup::reveal_window() {
    // The main window may have moved since construction, so the position is worked out again
    // before showing.
    follow_main_window();
    // Must come before show(), since Qt does not apply a modality change to a window that is
    // already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    combo->setFocus();
}

void WifiProvisioningPopup::close_provisioned() {
    // Set before close(), because closeEvent runs inside that call and would otherwise treat a
    // successful entry as a cancelled installation.
    provisioned_ = true;
    close();
}

void WifiProvisioningPopup::closeEvent(QCloseEvent* event) {
    app_.removeEventFilter(this);
    if (!provisioned_ && on_cancel_) {
        // Installer mode: closing without provisioning cancels the installation.
        auto cancel = on_cancel_;
        // Cleared before the call, so a second close event, even one caused by the callback
        // itself, cannot cancel twice.
        on_cancel_ = nullptr;
        guarded_call(cancel, "Cancelling the installation");
    }
    QWidget::closeEvent(event);
}

bool WifiProvisioningPopup::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: the result comes from the base class, so the main window still
    // handles its own move or resize.
    if (watched == &app_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) follow_main_window();
    return QWidget::eventFilter(watched, event);
}

// ---- Network manager: pop-up, scan button, provision press ------------------------------------

WindowNetworkManager::WindowNetworkManager(WindowLinkParts parts)
    : HardwareNetworkManager(std::move(parts.link_host)), app(parts.window), installer_port_(std::move(parts.installer_port)) {}

// Creates the pop-up hidden, stores its widgets for the scan and provision handlers, fills in the
// saved entry and shows the window shortly afterwards. Without a main window nothing is created.
void WindowNetworkManager::open_wifi_popup() {
    if (!app) return;
    auto* popup = new WifiProvisioningPopup(*app, *this);
    wifi_popup = popup;
    combo_ssid = popup->combo;
    entry_key = popup->key_entry;

    // Prefill from the last entry: the name from the file, the key from the credential store (or,
    // from an older file, in clear text there; it moves into the store and out of the file).
    if (const std::optional<WifiConfigFile> cfg = read_wifi_config(config_path)) {
        // Sets only the edit text; the saved name is not added to the drop-down list.
        popup->combo->setCurrentText(cfg->ssid);
        if (!cfg->clear_key.isEmpty()) {
            popup->key_entry->insert(cfg->clear_key);
            popup->key_entry->setCursorPosition(0);
            // The store may answer after the pop-up or the main window has gone, so the callback
            // captures copies and a guarded pointer and does not use this manager.
            HostPointer main_app(app);
            const QString path = config_path;
            const QString ssid = cfg->ssid;
            // A store that never answers leaves the key where it is (and says so); a refusal drops it.
            store_wifi_key(cfg->clear_key, key_store_wait_ms, [main_app, path, ssid](KeyStoreOutcome outcome, const QString& error) {
                if (outcome == KeyStoreOutcome::NoAnswer) {
                    if (main_app) main_app->log_message(wifi_key_stays_line(path), QStringLiteral("warn"));
                    return;
                }
                if (outcome == KeyStoreOutcome::Refused && main_app)
                    main_app->log_message(wifi_key_not_stored_line(error), QStringLiteral("warn"));
                // Reached for a stored and for a refused key. Only the name is passed, so the
                // rewritten file no longer carries the key.
                write_wifi_config(path, ssid);
            });
        } else {
            // The lookup answers through a callback, by which time the pop-up may be closed and
            // the entry destroyed.
            QPointer<QLineEdit> entry = popup->key_entry;
            load_wifi_key([entry](std::optional<QString> key) {
                if (entry && key && !key->isEmpty()) {
                    // Text entered while the lookup was running is kept behind the stored key: a
                    // stored abc and a typed d give abcd. A missing or empty key leaves the entry
                    // as it is.
                    const QString typed = entry->text();
                    entry->setText(*key + typed);
                    entry->setCursorPosition(0);
                }
            });
        }
    }

    QPointer<WifiProvisioningPopup> guard(popup);
    // The pop-up is also the timer's context object, so closing it within the 150 ms drops the
    // pending call.
    QTimer::singleShot(150, popup, [guard]() {
        if (guard) guard->reveal_window();
    });
}

// Scans in a background job and applies the result on the UI thread. The button stays disabled
// from the press until the result arrives, so a second press cannot start a parallel scan.
void WindowNetworkManager::refresh_wifi_list() {
    console_line("🔥 WLAN SCAN BUTTON gedrückt");
    // Both widgets belong to the pop-up, which may be closed during the scan; the guarded pointers
    // then read as null and only the console lines remain.
    QPointer<QComboBox> combo = combo_ssid;
    auto* popup = qobject_cast<WifiProvisioningPopup*>(wifi_popup.data());
    QPointer<QPushButton> button = popup ? popup->scan_button : nullptr;
    if (button) button->setEnabled(false);
    const QString system = platform_system();
    start_job(QStringLiteral("Wi-Fi scan"), [combo, button, system](const StopToken&, const JobProgress& progress) {
        QStringList names;
        try {
            names = scan_wifi_for(system);
        } catch (const std::exception& e) {
            // A failed scan leaves the list empty and continues like a scan that found nothing, so
            // the result step still runs and enables the button.
            console_line(QStringLiteral("WLAN Scan Fehler: ") + QString::fromUtf8(e.what()));
        }
        progress([combo, button, names]() {
            console_line(QStringLiteral("📡 Gefundene Netzwerke: ") + list_text(names));
            // Done before the early returns below, so a new scan is possible after an empty result
            // too.
            if (button) button->setEnabled(true);
            if (names.isEmpty()) {
                console_line("⚠️ Keine WLAN Netzwerke gefunden");
                return;
            }
            if (!combo) return;
            // Reached only with at least one name, so an empty scan keeps what was typed. A
            // successful one replaces both the list and the current text, and selects the first
            // network.
            combo->clear();
            combo->addItems(names);
            combo->setCurrentText(names.first());
        });
    });
}

void WindowNetworkManager::send_provisioning() {
    if (!combo_ssid || !entry_key || !app) return;
    // Outer blanks are removed from name and key, and a name made only of blanks ends the press
    // without saving anything. An empty key is not stopped here.
    const QString ssid = combo_ssid->currentText().trimmed();
    const QString key = entry_key->text().trimmed();
    if (ssid.isEmpty()) return;

    // The file receives the name alone; the key goes to the credential store. Both happen before
    // the route is chosen, so the entry is kept even if the transfer is refused or fails.
    write_wifi_config(config_path, ssid);
    HostPointer main_app(app);
    // The outcome decides only about a warning. The transfer uses the key read from the entry
    // above, so it does not depend on the store.
    store_wifi_key(key, key_store_wait_ms, [main_app](KeyStoreOutcome outcome, const QString& error) {
        if (outcome != KeyStoreOutcome::Stored && main_app)
            main_app->log_message(wifi_key_not_stored_line(error), QStringLiteral("warn"));
    });
    auto* popup = qobject_cast<WifiProvisioningPopup*>(wifi_popup.data());

    if (installer_callback) {
        // The callback comes before the close: if it throws, the pop-up stays open.
        // close_provisioned then ends the dialog without triggering the installer's cancel
        // callback.
        installer_callback(ssid.toStdString(), key.toStdString());
        if (popup) popup->close_provisioned();
        return;
    }

    // Claims the single USB run. While one is active, a further press gets a warning and its
    // pop-up stays open. Once claimed, the flag has to be released on every way out, or all later
    // presses would be refused.
    if (!usb_run.start()) {
        app->log_message(QStringLiteral("⚠️ [USB] Eine WLAN-Übertragung läuft bereits – bitte warten."), QStringLiteral("warn"));
        return;
    }
    app->log_message(QStringLiteral("🚀 [USB] Knalle WLAN-Konfiguration für '") + ssid +
                         QStringLiteral("' live über USB auf das Board..."),
                     QStringLiteral("info"));
    // Name and key are already copied into local strings, so the run does not need the entry
    // widgets any more.
    if (popup) popup->close_provisioned();
    // Asked here, before the job starts, so the worker receives a finished string; without a port
    // source it is empty.
    const QString installer_port = installer_port_ ? installer_port_() : QString();
    // A job of the window's runner (a thread Qt knows, so the serial port may use its socket
    // notifiers there). The run holds no pointer it could follow into a closed window; the window's
    // end stops it through its token.
    HostPointer window(app);
    auto gone = std::make_shared<std::atomic<bool>>(false);
    // The handler holds only the shared flag, so it does no harm if the window is destroyed long
    // after the run has ended.
    QObject::connect(&app->host_widget(), &QObject::destroyed, [gone] { gone->store(true); });
    try {
        start_job(QStringLiteral("USB Wi-Fi run"), [run = usb_run, window, gone, ssid, key, installer_port](const StopToken& stop,
                                                                                                        const JobProgress& progress) {
            // The destructor releases the run flag however the job function is left, by return or
            // by exception.
            struct Ended {
                const RunFlag& run;
                ~Ended() { run.end(); }
            } ended{run};
            run_usb_prov(window, gone, ssid, key, installer_port, stop, progress);
        });
    } catch (...) {
        // If the job could not be started, its lambda never ran and Ended never existed, so the
        // flag is released here before the error is passed on.
        usb_run.end();
        throw;
    }
}

// ---- The USB run (a job) ----------------------------------------------------------------------

void run_usb_prov(HostPointer app, std::shared_ptr<std::atomic<bool>> window_gone, QString ssid, QString key,
                  QString installer_port, const StopToken& stop, const JobProgress& progress) {
    // From here on the worker reaches the main window only through this wrapper.
    const RunWindow window{app, std::move(window_gone), progress};
    try {
        // The ports are listed when the run starts, not when the pop-up opened, so a board plugged
        // in meanwhile is included. An exception here ends in the handlers below and is reported
        // like a failed write.
        const QString port = choose_wifi_port(installer_port, list_serial_ports(), platform_system());
        window.log(QStringLiteral("📥 [RAW-REPL] Knalle wlan.json unblockiert auf ") + port + QStringLiteral("..."),
                   QStringLiteral("info"));
        WifiUsbRun run;
        run.port = port;
        run.ssid = ssid;
        run.key = key;
        // The wrapper is captured by value, so the log function carries its own guarded pointer
        // and flag.
        run.log = [window](const QString& message, const QString& level) { window.log(message, level); };
        run.console = [](const QString& line) { console_line(line); };
        const WifiUsbResult result = write_wlan_over_usb(run);
        switch (result.outcome) {
        case WifiUsbOutcome::Written: {
            window.log(QStringLiteral("🎉 [USB] Hardware bootet neu! Initiiere App-Purge & Hot-Reload..."), QStringLiteral("info"));
            window.log(QStringLiteral("⏳ [USB] Warte auf ESP Netzwerkstart..."), QStringLiteral("info"));
            // The wait watches the stop request, and the check after it reads the request again,
            // so a stop during the wait ends the run without a restart.
            pause_for(10.0, [&stop] { return stop.stop_requested(); });
            // The window closed meanwhile (its runner stopped the run): the program is ending, so it
            // is not started again.
            if (window.closed() || stop.stop_requested()) return;
            window.log(QStringLiteral("🔄 [USB] Starte App Hot-Reload..."), QStringLiteral("info"));
            // The restart is made on the UI thread, where the slots it hands over are read.
            window.on_ui(
                [window](WindowHost& host) {
                    // Hidden before the restart is attempted. If that fails, report_failure shows
                    // the window again and then puts its error box on top.
                    host.host_widget().hide();
                    QString error;
                    if (!exec_restart(&error)) report_failure(window, QStringLiteral("Neustart gescheitert: ") + error);
                },
                "Restarting the program");
            return;
        }
        case WifiUsbOutcome::BoardRefused: {
            window.log(QStringLiteral("❌ [USB] wlan.json wurde nicht gespeichert: ") + result.error +
                           QStringLiteral(" – kein Neustart."),
                       QStringLiteral("err"));
            // A refusal gets its own text, because here the port worked and the board did not
            // confirm the file; the message also says that the board was not restarted.
            const QString message = QStringLiteral("The board did not confirm wlan.json (") + result.error +
                                    QStringLiteral(").\nThe board was not restarted. Check the USB connection and try again.");
            window.on_ui([message](WindowHost&) { showerror(QStringLiteral("WiFi Provisioning"), message); }, "WiFi Provisioning");
            return;
        }
        case WifiUsbOutcome::PortFailed:
            // Takes the same path as the exceptions below, so a port failure looks the same to the
            // user whether it was returned or thrown.
            report_failure(window, result.error);
            return;
        }
    } catch (const std::exception& e) {
        // Covers what is thrown on the worker, from the port choice to the wait. The functions
        // queued for the UI thread run outside this block and are covered by guarded_call in
        // on_ui.
        report_failure(window, QString::fromUtf8(e.what()));
    } catch (...) {
        report_failure(window, QStringLiteral("unknown error"));
    }
}

}  // namespace rc

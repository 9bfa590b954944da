/*
 * Builds the system management window and carries out its actions against the controller. Each
 * action button closes the window first; the action then runs later from the event loop. Requests
 * go through get_from_controller(), which works as a background job and hands the reply to a
 * callback, so the window may be gone by the time it arrives. Identity replies pass through
 * store_identity(), which checks them, keeps hardware_id and emits identity_read. Opening the
 * Wi-Fi dialog and repairing the firmware are left to the listeners of the emitted signals.
 */
#include "ui/analysis/device_management.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "analysis/controller_requests.h"
#include "common/console.h"
#include "common/json.h"
#include "common/numbers.h"
#include "common/jobs.h"
#include "ui/analysis/configure_events.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"
#include "ui/window_host.h"

namespace rc {

namespace {

// The status label's text from building until refresh_device_status() replaces it.
const QString kCheckingText = QStringLiteral("📡 DEVICE STATUS\nChecking...");


QPushButton* action_button(QWidget* parent, const QString& text, const QString& colour, const QString& hover,
                           int font_size, bool bold) {
    auto* b = new QPushButton(parent);
    // Qt reads a single & in a button text as the mark of a shortcut letter; doubling it shows the
    // character itself.
    b->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    b->setFixedSize(240, 38);
    b->setFont(ui_font(QStringLiteral("Arial"), font_size, bold));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(theme::system_action_sheet(colour, hover));
    return b;
}

}  // namespace

// Being a child of the host widget, this object is deleted with it, which also cancels the timers
// that name it as their context.
DeviceManagement::DeviceManagement(WindowHost& main_window) : QObject(&main_window.host_widget()), app(main_window) {}

// Keeps to one window: if it already exists, it is restored from the task bar, raised and focused
// instead of being built again.
void DeviceManagement::open_device_management() {
    if (management_window) {
        QWidget* win = management_window;
        if (win->isMinimized()) win->showNormal();
        win->raise();
        win->activateWindow();
        win->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Qt::Window makes this a window of its own although it has a parent; the parent still deletes
    // it when the main window goes.
    auto* win = new QWidget(&app.host_widget(), Qt::Window);
    // Closing destroys the window rather than hiding it, so the next opening builds a new one and
    // pointers to its widgets must not be used after a close.
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setWindowTitle(QStringLiteral("⚙️ SYSTEM MANAGEMENT"));
    win->resize(520, 580);
    // The style sheet below selects the window by this name, so both strings have to stay the
    // same. Limiting the sheet to the name keeps it off the child widgets.
    win->setObjectName(QStringLiteral("systemManagement"));
    win->setAttribute(Qt::WA_StyledBackground);
    win->setStyleSheet(theme::dialog_sheet(QStringLiteral("QWidget#systemManagement"), theme::SYSTEM));
    management_window = win;
    // The configure handler lives as long as the main window and thus outlives this one. The guard
    // turns null when the window is deleted, and the handler then does nothing.
    QPointer<QWidget> guard(win);
    on_configure(&app.host_widget(), [this, guard] {
        if (guard) center_system_management(guard);
    });
    // Centres the window once more shortly after show() below, without waiting for the main window
    // to move. Naming `win` as context drops the timer if the window is deleted sooner.
    QTimer::singleShot(10, win, [this, guard] {
        if (guard) center_system_management(guard);
    });

    auto* box = new QVBoxLayout(win);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Captures by reference, which holds because it is called only while this function runs; the
    // labels belong to `win`.
    const auto label = [&](const QString& text, int size, bool bold, theme::Colour colour) {
        auto* l = new QLabel(win);
        set_label_text(l, text);
        l->setFont(ui_font(QStringLiteral("Arial"), size, bold));
        l->setStyleSheet(theme::label_sheet(colour));
        return l;
    };
    box->addSpacing(25);
    box->addWidget(label(QStringLiteral("⚙️ VUVODIV SYSTEM MANAGEMENT"), 22, true, theme::CYAN), 0, Qt::AlignHCenter);
    box->addSpacing(5);
    box->addWidget(label(QStringLiteral("DEVICE CONTROL INTERFACE"), 12, false, theme::SYSTEM_CAPTION), 0, Qt::AlignHCenter);
    device_status_label = label(kCheckingText, 13, false, theme::CYAN);
    device_status_label->setAlignment(Qt::AlignLeft);
    // Stays set after the window is gone, which lets refresh_device_status() tell a label that was
    // never built from one already destroyed.
    status_label_built = true;
    box->addSpacing(10);
    box->addWidget(device_status_label, 0, Qt::AlignHCenter);
    box->addSpacing(10);

    auto* frame = new QWidget(win);
    // The name is what the sheet's #systemActions selector matches.
    frame->setObjectName(QStringLiteral("systemActions"));
    frame->setStyleSheet(theme::ground_sheet(QStringLiteral("#systemActions"), theme::SYSTEM));
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(16);
    btn_repair = action_button(frame, QStringLiteral("🛠 REPAIR FIRMWARE"), theme::ORANGE, theme::ORANGE_DARK, 13, false);
    btn_refresh = action_button(frame, QStringLiteral("🔄 REFRESH STATUS"), theme::CYAN, theme::CYAN_DARK, 12, true);
    btn_wifi = action_button(frame, QStringLiteral("📡 CHANGE WLAN"), theme::CYAN, theme::CYAN_DARK, 13, false);
    btn_reset = action_button(frame, QStringLiteral("🔄 SOFT RESET"), theme::MAGENTA, theme::MAGENTA_DARK, 13, false);
    grid->addWidget(btn_repair, 0, 0);
    grid->addWidget(btn_refresh, 1, 0);
    grid->addWidget(btn_wifi, 0, 1);
    grid->addWidget(btn_reset, 1, 1);
    box->addWidget(frame, 0, Qt::AlignHCenter);
    box->addSpacing(10);

    btn_close = new QPushButton(win);
    btn_close->setText(QStringLiteral("✖ CLOSE"));
    btn_close->setFixedSize(180, 35);
    btn_close->setFont(ui_font(QStringLiteral("Arial"), 12));
    btn_close->setStyleSheet(theme::system_close_sheet());
    box->addSpacing(25);
    box->addWidget(btn_close, 0, Qt::AlignHCenter);
    box->addSpacing(25);
    box->addStretch(1);

    // `win` is the context object of these connections, so they end with the window and the raw
    // pointer they capture is valid whenever they run.
    connect(btn_repair, &QPushButton::clicked, win, [this, win] { close_and(win, &DeviceManagement::repair_firmware); });
    connect(btn_refresh, &QPushButton::clicked, win, [this, win] { refresh_after_close(win); });
    connect(btn_wifi, &QPushButton::clicked, win, [this, win] { close_and(win, &DeviceManagement::open_wifi); });
    connect(btn_reset, &QPushButton::clicked, win, [this, win] { close_and(win, &DeviceManagement::soft_reset); });
    connect(btn_close, &QPushButton::clicked, win, [win] { win->close(); });
    win->show();
}

// Puts the window in the middle of the main window. A main window of 1200 x 800 at (100, 50) and
// an own size of 520 x 580 give x = 100 + 340 = 440 and y = 50 + 110 = 160. If the main window is
// the smaller one, the offset turns negative and the window sticks out on both sides: a width of
// 400 gives -60.
void DeviceManagement::center_system_management(QWidget* win) {
    try {
        if (!win) return;
        const QRect main = app.host_widget().geometry();
        const QSize own = win->size();
        win->move(int(main.x() + floor_div(main.width() - own.width(), 2)),
                  int(main.y() + floor_div(main.height() - own.height(), 2)));
    } catch (...) {
    }
}

void DeviceManagement::close_and(QWidget* win, void (DeviceManagement::*action)()) {
    if (win) win->close();
    // The action runs once the window is gone, from the event loop (never inside its own click).
    QTimer::singleShot(0, this, [this, action] {
        // The action runs from a timer with no caller to catch for it, so an exception is logged
        // here instead of reaching Qt's event loop.
        try {
            (this->*action)();
        } catch (const std::exception& e) {
            console_line(std::string("System management action failed: ") + e.what());
        }
    });
}

// Uses refresh_device_state(), not refresh_device_status(): the window with the label is closing,
// so the outcome goes to the console. The delay of 200 lets the close be handled first.
void DeviceManagement::refresh_after_close(QWidget* win) {
    if (win) win->close();
    console_line("🔄 Management geschlossen - Hardwarestate wird aktualisiert");
    app.after(200, [this] { refresh_device_state(); });
}

void DeviceManagement::open_wifi() { emit wifi_requested(); }

// Runs one GET as a job and calls `done` with the reply. A request that fails is not thrown but
// handed over as a reply with status 0 and an error text, so each `done` has to check the status
// itself.
void DeviceManagement::get_from_controller(const QString& name, const std::string& address, const std::string& path,
                                           std::function<void(const ControllerReply&)> done) {
    // Shared by the two callbacks below: the work function fills it and the last one passes it to
    // `done`. Shared ownership keeps it alive after this function has returned, while the job is
    // still running.
    auto reply = std::make_shared<ControllerReply>();
    start_job(
        name,
        [reply, address, path](const StopToken& stop, const JobProgress&) {
            *reply = controller_get(address, path, 3.0, stop.cancel_flag());
        },
        [reply, done = std::move(done)] { done(*reply); });
}

// Throws on each kind of bad reply, so callers need a single catch: no answer (status 0), another
// status than 200, text that isn't JSON, or JSON that isn't an object. Nothing is stored or
// emitted before these checks have passed. A missing field isn't an error: {"ssid":"Reef"} stores
// UNKNOWN as the hardware id and emits it with Reef.
std::string DeviceManagement::store_identity(const ControllerReply& reply) {
    if (reply.status == 0) throw std::runtime_error(reply.error.toStdString());
    if (reply.status != 200) throw std::runtime_error("HTTP " + std::to_string(reply.status));
    Json doc;
    std::string error;
    if (!parse_json_text(reply.body, &doc, &error)) throw std::runtime_error(error);
    if (!doc.is_object()) throw std::runtime_error("the reply is not a JSON object");
    const std::string id = printed_text(doc.value("hardware_id", Json("UNKNOWN")));
    const std::string ssid = printed_text(doc.value("ssid", Json("UNKNOWN")));
    // Stored before the signal, so a listener that looks at hardware_id already finds the new
    // value.
    hardware_id = id;
    emit identity_read(id, ssid);
    return compact_json(doc, false);
}

// Updates the stored identity without touching a widget, so it can run with the window closed.
// Without a controller address it logs a line and sends nothing.
void DeviceManagement::refresh_device_state() {
    const auto failed = [](const std::exception& e) { console_line(std::string("❌ DEVICE STATE ERROR: ") + e.what()); };
    try {
        const std::optional<std::string> address = app.controller_ip();
        if (!has_controller_address(address)) {
            console_line("📡 Kein Controller IP vorhanden");
            return;
        }
        get_from_controller(QStringLiteral("Device state"), *address, "/api/hardware_id",
                            [this, failed](const ControllerReply& reply) {
                                // The callback runs after the outer try has been left, so it needs
                                // its own; both report through `failed`.
                                try {
                                    const std::string shown = store_identity(reply);
                                    console_line("🔥 DEVICE STATE UPDATED: " + shown);
                                } catch (const std::exception& e) {
                                    failed(e);
                                }
                            });
    } catch (const std::exception& e) {
        failed(e);
    }
}

// Asks the same address path as refresh_device_state() but shows the outcome in the window: ONLINE
// with the details, OFFLINE without an address, or ERROR with the reason. It returns early if
// there is no label to write to.
void DeviceManagement::refresh_device_status() {
    if (!status_label_built) {
        console_line("⚠️ DEVICE STATUS LABEL fehlt");
        return;
    }
    if (!device_status_label) {
        console_line("⚠️ DEVICE STATUS LABEL bereits zerstört");
        return;
    }
    // The label may go with its window while the request runs: then only the log hears of it.
    QPointer<QLabel> label = device_status_label;
    // Holds its own guarded copy of the label pointer, so a late reply can call it even after the
    // window has been deleted.
    const auto show = [label](const QString& text) {
        if (label) set_label_text(label, text);
    };
    const auto failed = [this, show](const std::exception& e) {
        show(QStringLiteral("📡 DEVICE STATUS\n\nSTATUS: ERROR\n") + QString::fromUtf8(e.what()));
        app.log_message(QStringLiteral("❌ Status refresh failed: ") + QString::fromUtf8(e.what()), QStringLiteral("err"));
    };
    try {
        const std::optional<std::string> address = app.controller_ip();
        if (!has_controller_address(address)) {
            show(QStringLiteral("📡 DEVICE STATUS\n\nSTATUS: OFFLINE\nIP: ---"));
            return;
        }
        get_from_controller(QStringLiteral("Device status"), *address, "/api/hardware_id",
                            [this, show, failed, address = *address](const ControllerReply& reply) {
                                try {
                                    // Has to come before the text is put together: it sets the
                                    // hardware_id shown there and emits identity_read before
                                    // real_ssid() is asked. Its returned text is not needed here.
                                    store_identity(reply);
                                    show(QStringLiteral("📡 DEVICE STATUS\n\nSTATUS: ONLINE\nSSID: %1\nIP: %2\nHW: %3")
                                             .arg(QString::fromStdString(app.real_ssid()), QString::fromStdString(address),
                                                  QString::fromStdString(hardware_id)));
                                    app.log_message(QStringLiteral("🔄 Device status refreshed."), QStringLiteral("ok"));
                                } catch (const std::exception& e) {
                                    failed(e);
                                }
                            });
    } catch (const std::exception& e) {
        failed(e);
    }
}

// Asks the controller to reboot and reports to the application's log only. The request is a plain
// GET whose body is not looked at; the status alone decides the message.
void DeviceManagement::soft_reset() {
    app.log_message(QStringLiteral("🔄 Soft Reset angefordert"), QStringLiteral("info"));
    const auto failed = [this](const QString& error) {
        app.log_message(QStringLiteral("❌ Soft reset failed: ") + error, QStringLiteral("err"));
    };
    try {
        const std::optional<std::string> address = app.controller_ip();
        if (!has_controller_address(address)) {
            app.log_message(QStringLiteral("❌ No controller IP available."), QStringLiteral("err"));
            return;
        }
        app.log_message(QStringLiteral("⚡ Sending reboot command to %1...").arg(QString::fromStdString(*address)),
                        QStringLiteral("info"));
        get_from_controller(QStringLiteral("Soft reset"), *address, "/api/reset", [this, failed](const ControllerReply& reply) {
            // Status 0 means that no HTTP answer came, so the error text is logged. Status 200
            // counts as accepted, and another status is only a warning, as the controller did
            // answer.
            if (reply.status == 0) failed(reply.error);
            else if (reply.status == 200)
                app.log_message(QStringLiteral("✅ Controller reboot initiated."), QStringLiteral("ok"));
            else
                app.log_message(QStringLiteral("⚠️ Controller returned HTTP %1").arg(reply.status), QStringLiteral("warn"));
        });
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
    }
}

void DeviceManagement::repair_firmware() {
    app.log_message(QStringLiteral("🛠 Firmware Reparatur gestartet..."), QStringLiteral("info"));
    // A signal without a listener would vanish silently, so the connection is checked first and
    // its absence is logged as an error.
    if (isSignalConnected(QMetaMethod::fromSignal(&DeviceManagement::repair_requested))) emit repair_requested();
    else app.log_message(QStringLiteral("❌ Firmware Repair Funktion fehlt"), QStringLiteral("err"));
}

}  // namespace rc

// The left sidebar's own Wi-Fi credential frame: shown and hidden by its toggle, answered by its
// send button. The frame is built hidden and nothing in the program shows it.
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/theme/styling.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/window_host.h"

namespace rc {

// The wifi_view_open flag alone picks the branch, and each branch sets it last, so a second call
// undoes the first. If the sidebar's layout is not a grid, the cast gives null and the frame is
// shown or hidden without being placed.
void ModernModeSidebar::toggle_wifi_fields_view() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (wifi_view_open) {
        // Leaving the grid does not hide the frame, which stays a child widget, so the hide below
        // is needed too.
        if (grid) grid->removeWidget(wifi_config_frame);
        wifi_config_frame->hide();
        set_button_look(btn_toggle_wifi_view,
                        theme::wifi_toggle_look(false));
        btn_toggle_wifi_view->setText(QStringLiteral("⚙ WiFi Config"));
        wifi_view_open = false;
        return;
    }
    wifi_config_frame->setContentsMargins(15, 2, 15, 6);
    // Closing takes the frame out of the grid, so every opening puts it back in row 4, column 0.
    if (grid) grid->addWidget(wifi_config_frame, 4, 0);
    wifi_config_frame->show();
    set_button_look(btn_toggle_wifi_view, theme::wifi_toggle_look(true));
    btn_toggle_wifi_view->setText(QStringLiteral("❌ Close WiFi"));
    wifi_view_open = true;
}

void ModernModeSidebar::provision_wifi_to_hardware() {
    // Trimmed first, so an entry of only spaces counts as empty and " Home " becomes "Home".
    const QString ssid = wifi_ssid_entry->text().trimmed();
    if (ssid.isEmpty()) {
        if (app.language() == "en")
            showwarning(QStringLiteral("Missing Input"), QStringLiteral("Please enter a valid WLAN name (SSID)."), &app.host_widget());
        else
            showwarning(QStringLiteral("Eingabe fehlt"), QStringLiteral("Please enter a valid Wi-Fi SSID."), &app.host_widget());
        // Leaves before the status changes, so a refused entry never shows SAVING.
        return;
    }
    app.show_status(QStringLiteral("SAVING"), true);
    app.log_message(QStringLiteral("🚀 [USB] Sending '") + ssid + QStringLiteral("' to the USB configuration pipeline..."),
                    QStringLiteral("info"));
    app.log_message(QStringLiteral("❌ System-Fehler: hardware_network Schnittstelle nicht initialisiert."),
                    QStringLiteral("err"));
    app.show_status(QStringLiteral("READY"), false);
}

}  // namespace rc

// Writes PNG pictures of the main window and of each of its pop-ups into a folder, so that a
// change of the look can be compared picture by picture (compare_shots):
//   theme_shots DIR
// It builds the real window in temporary home and data folders (run it offscreen, inside the
// loopback-only jail), waits for the start-up chain, and then opens one pop-up after the other,
// each built directly and pictured once its events are handled. Two runs write the same pixels:
// random looks are seeded, and what shows the clock is set to a fixed time just before a picture
// is taken (the log's time stamps, the board clock, the manual time pop-up); the status ring, whose
// animation runs with the clock, is covered (widget_gallery pictures it frame by frame).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "ui/sidebars/load_browser.h"
#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "ui/sidebars/slot_dialogs.h"
#include "app/startup.h"
#include "assistant/ai_schedule.h"
#include "common/process_guard.h"
#include "common/random.h"
#include "provisioning/hardware_installer.h"
#include "ui/analysis/device_management.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/assistant/ai_review_window.h"
#include "ui/effects/template_configurator_window.h"
#include "ui/link/link_popups.h"
#include "ui/link/wifi_popup.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "trial_shots.h"
#include "ui/theme/status_ring.h"

namespace {

using rc::trial::settle;
using rc::trial::settle_until;

// The main window as the pictures show it: its clocks at a fixed time.
rc::VuvoDIVApp* g_window = nullptr;

void freeze_clocks() {
    if (!g_window) return;
    if (QTextEdit* log = g_window->findChild<rc::ModernModeSidebar*>() ? g_window->findChild<rc::ModernModeSidebar*>()->log_box : nullptr) {
        // Each line's time stamp, in the line's own colour.
        static const QRegularExpression stamp(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\]"));
        for (QTextCursor c = log->document()->find(stamp); !c.isNull(); c = log->document()->find(stamp, c))
            c.insertText(QStringLiteral("[12:00:00]"));
    }
    if (g_window->findChild<QLabel*>(QStringLiteral("lbl_board_clock")))
        rc::set_label_text(g_window->findChild<QLabel*>(QStringLiteral("lbl_board_clock")), QStringLiteral("🕒 Board Time: 12:00:00 | 15.01.2026"));
}

// Covers the parts of a picture of `widget` that move with the clock.
void cover_animations(QWidget* widget, QPixmap& picture) {
    QPainter p(&picture);
    for (auto* ring : widget->findChildren<rc::CyberGlowIndicator*>())
        if (ring->isVisible()) p.fillRect(QRect(ring->mapTo(widget, QPoint(0, 0)), ring->size()), Qt::black);
}

bool shot(QWidget* widget, const QDir& dir, const QString& name) {
    if (!widget) {
        std::printf("FAILED %s (no window)\n", qPrintable(name));
        return false;
    }
    widget->show();
    settle(300);
    freeze_clocks();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    QPixmap picture = widget->grab();
    cover_animations(widget, picture);
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    std::fflush(stdout);
    return ok;
}

// Pictures a pop-up and closes it.
bool popup(QWidget* widget, const QDir& dir, const QString& name) {
    const bool ok = shot(widget, dir, name);
    if (widget) widget->close();
    settle(50);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    if (argc < 2) {
        std::fprintf(stderr, "usage: theme_shots DIR\n");
        return 2;
    }
    // A fixed folder, so that the paths the windows show are the same in every run.
    QDir root(QDir::temp().filePath(QStringLiteral("reefcanvas_theme_shots")));
    root.removeRecursively();
    qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    QDir().mkpath(root.filePath(QStringLiteral("home")));
    QDir().mkpath(root.filePath(QStringLiteral("data")));
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    rc::seed_random(7);
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    rc::app_paths() = rc::make_app_paths(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath());
    rc::create_data_folders(rc::app_paths());

    bool ok = true;
    // A loaded machine can hold up the first events for longer than the gap between the autoload's
    // rendering and the language switch: stretched, the chain keeps its order, and so its labels.
    rc::VuvoDIVApp::startup_delay_multiplier = 4;
    auto* window = new rc::VuvoDIVApp();
    g_window = window;
    window->show();
    settle(6500);  // the start-up chain, stretched: autoload, its rendering, the language
    // Its last step, however slow the machine.
    if (!settle_until([window] { return window->findChild<rc::ModernModeSidebar*>() && window->findChild<rc::ModernModeSidebar*>()->log_box &&
                                        window->findChild<rc::ModernModeSidebar*>()->log_box->toPlainText().contains(QStringLiteral("UI & Tooltips synchronized")); },
                      60000))
        std::printf("FAILED the start-up chain did not end\n");
    rc::seed_random(7);
    ok &= shot(window, dir, QStringLiteral("main_window"));
    // Hovered buttons glow: a toolbar button and a slot action.
    for (QPushButton* b : {window->findChild<QPushButton*>(QStringLiteral("btn_save_json")), window->findChild<QPushButton*>(QStringLiteral("btn_clear_hw")), window->findChild<rc::ModernModeSidebar*>()->btn_slot_new})
        rc::fire_enter(b, b->mapToGlobal(QPoint(2, 2)));
    ok &= shot(window, dir, QStringLiteral("main_window_hover"));
    for (QPushButton* b : {window->findChild<QPushButton*>(QStringLiteral("btn_save_json")), window->findChild<QPushButton*>(QStringLiteral("btn_clear_hw")), window->findChild<rc::ModernModeSidebar*>()->btn_slot_new}) rc::fire_leave(b);
    window->_hide_tooltip();

    ok &= popup(new rc::SaveAsDialog(window, [](rc::SaveAsDialog*) {}), dir, QStringLiteral("slot_save_as"));
    ok &= popup(new rc::AddSlotDialog(window, [](rc::AddSlotDialog*) {}), dir, QStringLiteral("slot_add"));
    ok &= popup(new rc::DeleteSlotDialog(window, QStringLiteral("Reef Day"), [](rc::DeleteSlotDialog*) {}), dir,
                QStringLiteral("slot_delete"));
    ok &= popup(new rc::RenameSlotDialog(window, QStringLiteral("New name for 'Reef Day':")), dir, QStringLiteral("slot_rename"));

    {
        auto* manual = new rc::ManualTimePopup(*window, window);
        manual->cal->setSelectedDate(QDate(2026, 1, 15));
        manual->entry_time->setText(QStringLiteral("12:00"));
        ok &= popup(manual, dir, QStringLiteral("manual_time"));
    }
    ok &= popup(new rc::TemplateSelector(*window, window->network(), window, "127.0.0.1",
                                         {QStringLiteral("amazonas"), QStringLiteral("reef_day")},
                                         QStringLiteral("reef_day")),
                dir, QStringLiteral("template_selector"));
    ok &= popup(new rc::WipeDialog(window, [] {}), dir, QStringLiteral("wipe_dialog"));
    ok &= popup(rc::show_template_toast(*window, QStringLiteral("reef_day")), dir, QStringLiteral("template_toast"));

    if (window->active_slot_mode())
        ok &= popup(new rc::TemplateConfiguratorWindow(*window, window->active_slot_mode(), "amazonas"), dir,
                    QStringLiteral("template_configurator"));
    ok &= popup(new rc::AiPromptDialog(*window), dir, QStringLiteral("ai_prompt"));
    ok &= popup(new rc::AiReviewWindow(*window, QStringLiteral("Morgens 9 Uhr 60%"), rc::default_ai_schedule()), dir,
                QStringLiteral("ai_review"));

    if (window->installer()) {
        rc::UsbDeviceRecord busy;
        busy.device = QStringLiteral("/dev/ttyUSB1");
        busy.vid = 0x10C4;
        busy.pid = 0xEA60;
        busy.busy = true;
        rc::UsbDeviceRecord free_port;
        free_port.device = QStringLiteral("/dev/ttyUSB2");
        free_port.vid = 0x303A;
        free_port.pid = 0x1001;
        ok &= popup(new rc::PortSelectorWindow(*window->installer(), window, {busy, free_port}), dir,
                    QStringLiteral("port_selector"));
        window->installer()->restart_application();
        QWidget* restart = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("restart_popup")) restart = w;
        ok &= popup(restart, dir, QStringLiteral("restart_popup"));
    }
    if (window->network()) ok &= popup(new rc::WifiProvisioningPopup(*window, *window->network()), dir, QStringLiteral("wifi_popup"));
    if (window->system_management()) {
        window->system_management()->open_device_management();
        settle(300);
        ok &= popup(window->system_management()->management_window, dir, QStringLiteral("system_management"));
    }

    {
        QDir presets(rc::app_paths().presets_dir);
        presets.mkpath(QStringLiteral("Archive"));
        QFile profile(presets.filePath(QStringLiteral("Reef Day.json")));
        if (profile.open(QIODevice::WriteOnly)) profile.write("{}");
        profile.close();
        rc::LoadBrowserPanel::Actions actions;
        actions.open_folder = [](const QString&) {};
        actions.load = [](const QString&, rc::LoadBrowserPanel*) {};
        actions.places = {{QStringLiteral("📁 Home"), root.filePath(QStringLiteral("home"))}};
        auto* panel = new rc::LoadBrowserPanel(window, rc::app_paths().presets_dir, std::move(actions));
        panel->show();
        ok &= shot(window, dir, QStringLiteral("main_window_load_browser"));
        panel->deleteLater();
    }
    g_window = nullptr;
    delete window;
    root.removeRecursively();
    return ok ? 0 : 1;
}

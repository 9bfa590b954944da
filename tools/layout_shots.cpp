// Writes PNG pictures of the main window at the size of the screen it runs on, with the views
// whose texts crowd each other on a small screen, so that a change of the layout can be checked
// picture by picture:
//   layout_shots DIR
// Run it inside the loopback-only jail, under Xvfb with a window manager at the screen size to
// check (xvfb-run -s "-screen 0 1366x768x24"), or offscreen. It builds the real window in
// temporary home and data folders with five slots, a step at 02:58 and a 100 % Cool White block,
// and writes:
//   main_start            the window as it starts, nothing selected
//   main_step_selected    a step selected (the inline step bar), the cursor at 00:00, the wheel's
//                         read-out in the footer, the channel bars at 100 %, log lines
//   editor, bars, sidebar the day editor, the channel bars and the left sidebar of that view
//   load_browser          LOAD on a deep folder with a deep backup folder (and load_browser_panel,
//                         the panel alone)
//   slot_list_clicked     the left sidebar after the last slot was selected, the slot list wheeled
//                         to its top and the second slot clicked (a long fifth slot name)
//   right_sidebar         the right sidebar: switches and quick templates
//   overlay_30            the installer overlay at 30 % after climbing there, as the screen shows it
//   port_selector         the port selector on a long port path after IDENTIFY
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdio>

#include "ui/sidebars/load_browser.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "common/process_guard.h"
#include "common/random.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/provisioning/flash_overlay.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "trial_shots.h"

namespace {

using rc::trial::settle;

bool shot(QWidget* widget, const QDir& dir, const QString& name) {
    if (!widget) {
        std::printf("FAILED %s (no widget)\n", qPrintable(name));
        return false;
    }
    settle(300);
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), widget->width(), widget->height());
    std::fflush(stdout);
    return ok;
}

rc::ModePtr mode_of(const char* name, std::initializer_list<std::pair<int, std::vector<long long>>> steps) {
    auto m = std::make_shared<rc::Mode>(name);
    for (const auto& [minute, values] : steps) m->steps.push_back(std::make_shared<rc::Step>(minute, values, true));
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    if (argc < 2) {
        std::fprintf(stderr, "usage: layout_shots DIR\n");
        return 2;
    }
    QDir dir(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    QDir root(QDir::temp().filePath(QStringLiteral("reefcanvas_layout_shots")));
    root.removeRecursively();
    qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("home/.local/share")).toUtf8());
    const QString deep = root.filePath(QStringLiteral("home/Documents/Aquarium/Reef Tank 2026/Lighting/Profiles/Summer/json-presets"));
    QDir().mkpath(deep);
    // The autosave of an edit lands in the working folder.
    QDir::setCurrent(root.path());
    QDir().mkpath(QDir(deep).filePath(QStringLiteral("Archive")));
    // A backup folder deep enough to need more than the browser's width.
    const QString backups = root.filePath(QStringLiteral("home/Documents/Aquarium/Reef Tank 2026/Backups of every slot/Lighting"));
    QDir().mkpath(backups);
    qputenv("REEFCANVAS_PRESET_BACKUP_DIR", backups.toUtf8());
    for (const char* name : {"Reef Day.json", "Amazonas Evening.json"}) {
        QFile f(QDir(deep).filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::WriteOnly)) f.write("{}");
    }
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    rc::seed_random(7);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    rc::app_paths() = rc::make_app_paths(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath());
    rc::create_data_folders(rc::app_paths());

    bool ok = true;
    auto* window = new rc::VuvoDIVApp();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        std::printf("screen %dx%d, available %dx%d\n", screen->geometry().width(), screen->geometry().height(),
                    screen->availableGeometry().width(), screen->availableGeometry().height());
        rc::fit_window_to_screen(*window, screen->availableGeometry());
    }
    window->show();
    settle(4000);  // the start-up chain: autoload, its rendering, the language

    // Five slots; the first has a step at 02:58 and a Cool White block at 100 %.
    window->open_project()->modes = {
        mode_of("Reef Day", {{0, {20, 10, 5, 5, 30}},
                             {178, {100, 60, 40, 30, 80}},
                             {540, {100, 100, 100, 100, 100}},
                             {840, {60, 80, 50, 40, 70}},
                             {1200, {10, 5, 0, 0, 20}}}),
        mode_of("Amazonas Blackwater", {{480, {40, 60, 20, 30, 10}}}),
        mode_of("Malawi Evening", {{600, {70, 50, 30, 20, 90}}}),
        mode_of("Quarantine Tank", {}),
        mode_of("A rather long slot name for the narrow sidebar", {{720, {90, 30, 10, 10, 100}}}),
    };
    window->findChild<rc::ModernModeSidebar*>()->rebuild_profile_list(window->open_project());
    window->select_profile(window->open_project()->modes, 0);
    for (int i = 1; i <= 12; ++i)
        window->log_message(QStringLiteral("Log line %1 of 12: the view shows as many as its room allows").arg(i),
                            i % 4 == 0 ? QStringLiteral("warn") : QStringLiteral("ok"));
    settle(500);
    std::printf("window %dx%d at %d,%d (frame %dx%d)\n", window->width(), window->height(), window->x(), window->y(),
                window->frameGeometry().width(), window->frameGeometry().height());
    ok &= shot(window, dir, QStringLiteral("main_start"));

    rc::DayScheduleEditor* editor = window->findChild<rc::DayScheduleEditor*>();
    const rc::ModePtr first = window->open_project()->modes.front();
    window->edit_step(first->sorted_steps().at(1));  // 02:58
    settle(300);
    window->handle_timeline_simulation_moved(0);
    // The wheel's read-out in the footer, over the first lane in the 09:00 block.
    const int lane0_y = 10;
    editor->_on_wheel(static_cast<int>(editor->_tx(600)), lane0_y, 120);
    editor->_on_wheel(static_cast<int>(editor->_tx(600)), lane0_y, -120);
    window->findChild<rc::ChannelBarsWidget*>()->set_all_brightness(std::vector<double>{100, 100, 100, 100, 100});
    std::printf("editor %dx%d, canvas %dx%d, inline bar %s %dx%d\n", editor->width(), editor->height(),
                editor->canvas->width(), editor->canvas->height(), editor->edit_frame->isVisible() ? "shown" : "hidden",
                editor->edit_frame->width(), editor->edit_frame->height());
    ok &= shot(window, dir, QStringLiteral("main_step_selected"));
    ok &= shot(editor, dir, QStringLiteral("editor"));
    ok &= shot(window->findChild<rc::ChannelBarsWidget*>(), dir, QStringLiteral("bars"));
    ok &= shot(window->findChild<rc::ModernModeSidebar*>(), dir, QStringLiteral("sidebar"));

    window->ZWECK_CYBERPUNK_LOAD_NEU(deep);
    settle(300);
    rc::LoadBrowserPanel* panel = window->findChild<rc::LoadBrowserPanel*>();
    ok &= shot(window, dir, QStringLiteral("load_browser"));
    ok &= shot(panel, dir, QStringLiteral("load_browser_panel"));
    if (panel) panel->deleteLater();
    settle(300);

    // The last slot active, the list wheeled to its top, then a click on the second slot.
    auto* sidebar = window->findChild<rc::ModernModeSidebar*>();
    window->select_profile(window->open_project()->modes, 4);
    settle(300);
    sidebar->slot_scroll->verticalScrollBar()->setValue(0);
    settle(300);
    if (sidebar->mode_buttons.size() > 1) {
        // As a mouse click does: the button takes the focus, then its click.
        QPushButton* second = sidebar->mode_buttons[1];
        window->activateWindow();
        second->setFocus(Qt::MouseFocusReason);
        second->click();
    }
    std::printf("active slot %d\n", window->active_slot_index() + 1);
    ok &= shot(sidebar, dir, QStringLiteral("slot_list_clicked"));
    ok &= shot(window->findChild<rc::RightProControlSidebar*>(), dir, QStringLiteral("right_sidebar"));

    // The overlay climbing to 30 % as a run's first phases take it, as the screen shows it (a
    // fresh rendering of the widget would hide what the steps left on the screen).
    auto* overlay = new rc::FlashOverlay(window);
    overlay->phase(QStringLiteral("detect"));
    settle(1600);
    overlay->phase(QStringLiteral("firmware"));
    rc::trial::settle_until([overlay] { return overlay->current_progress >= 30; }, 5000);
    settle(300);
    {
        const QPoint at = overlay->mapTo(window, QPoint(0, 0));
        const QPixmap screen = window->screen()->grabWindow(window->winId(), at.x(), at.y(), overlay->width(), overlay->height());
        const QString path = dir.filePath(QStringLiteral("overlay_30.png"));
        const bool saved = screen.save(path);
        std::printf("%s %s (%s)\n", saved ? "wrote" : "FAILED", qPrintable(path), qPrintable(overlay->percent->text()));
        ok &= saved;
    }
    overlay->deleteLater();

    rc::UsbDeviceRecord board;
    board.device = root.filePath(QStringLiteral("demo board/run/ttyACM0"));
    board.vid = 0x10C4;
    board.pid = 0xEA60;
    board.vendor = QStringLiteral("Silicon Labs");
    board.product = QStringLiteral("CP2102 USB to UART Bridge Controller");
    auto* selector = new rc::PortSelectorWindow(*window->installer(), window, {board});
    selector->show();
    settle(300);
    // What IDENTIFY writes for a board that answers.
    for (auto& row : selector->rows) row.status->setText(QStringLiteral("✅ ESP32-D0WD\n   MAC: 24:0A:C4:00:01:02"));
    ok &= shot(selector, dir, QStringLiteral("port_selector"));
    selector->close();

    delete window;
    root.removeRecursively();
    return ok ? 0 : 1;
}

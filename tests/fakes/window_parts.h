/*
 * Finds widgets of a main window for tests. Each lookup searches the window's child tree afresh,
 * at any depth, and hands out a plain pointer to a widget that the tree goes on owning. Nothing is
 * cached here, so after a step that may rebuild widgets a test has to ask again instead of keeping
 * the old pointer. The monitor lookups work in two steps, first the panel and then the children
 * inside it, and return vectors in place of single pointers.
 */
#pragma once
// The main window's widgets as a test finds them in its widget tree: the views by their class,
// the toolbar and simulation controls by their object name (each is null while it does not exist).
// The open tooltip and the current step list are asked of the window itself.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <vector>

#include "app/main_window.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/status_ring.h"
#include "ui/theme/widgets.h"

namespace rc::test {

// Without a name, findChild goes by class alone, subclasses included, and returns a single match.
// A second widget of the same class in the window would go unnoticed.
inline ModernModeSidebar* sidebar(const VuvoDIVApp& app) { return app.findChild<ModernModeSidebar*>(); }
inline RightProControlSidebar* right_sidebar(const VuvoDIVApp& app) { return app.findChild<RightProControlSidebar*>(); }
inline DayScheduleEditor* curve_editor(const VuvoDIVApp& app) { return app.findChild<DayScheduleEditor*>(); }
inline ChannelBarsWidget* bars_widget(const VuvoDIVApp& app) { return app.findChild<ChannelBarsWidget*>(); }
inline CyberGlowIndicator* cyber_ring(const VuvoDIVApp& app) { return app.findChild<CyberGlowIndicator*>(); }
inline AquaristikLeftWidget* left_aquaristik_widget(const VuvoDIVApp& app) { return app.findChild<AquaristikLeftWidget*>(); }
inline AquaristikRightWidget* right_aquaristik_widget(const VuvoDIVApp& app) { return app.findChild<AquaristikRightWidget*>(); }

// Toolbar buttons and the board clock.
inline QPushButton* btn_save_json(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_save_json")); }
// Name and class must both match. If btn_load_json were renamed or became another widget class,
// this would still compile and return null at run time.
inline QPushButton* btn_load_json(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_load_json")); }
inline QPushButton* btn_live_mix(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_live_mix")); }
inline QPushButton* btn_upload(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_upload")); }
inline QPushButton* btn_time_sync(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_time_sync")); }
inline QPushButton* btn_clear_hw(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_clear_hw")); }
inline QPushButton* btn_set_active(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_set_active")); }
inline QLabel* lbl_board_clock(const VuvoDIVApp& app) { return app.findChild<QLabel*>(QStringLiteral("lbl_board_clock")); }

// The simulation panel.
inline QLabel* lbl_sim_title(const VuvoDIVApp& app) { return app.findChild<QLabel*>(QStringLiteral("lbl_sim_title")); }
inline QLabel* lbl_sim_time(const VuvoDIVApp& app) { return app.findChild<QLabel*>(QStringLiteral("lbl_sim_time")); }
inline QLabel* lbl_sim_speed(const VuvoDIVApp& app) { return app.findChild<QLabel*>(QStringLiteral("lbl_sim_speed")); }
inline QPushButton* btn_sim_play(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_sim_play")); }
inline QPushButton* btn_sim_reset(const VuvoDIVApp& app) { return app.findChild<QPushButton*>(QStringLiteral("btn_sim_reset")); }
inline QComboBox* speed_cb(const VuvoDIVApp& app) { return app.findChild<QComboBox*>(QStringLiteral("speed_cb")); }

// The channel monitor's bars, percent labels and name labels, by channel.
inline std::vector<LevelBar*> monitor_bars(const VuvoDIVApp& app) {
    // The search starts at the panel so that level bars elsewhere in the window are not counted.
    const QWidget* panel = app.findChild<QWidget*>(QStringLiteral("monitor_panel"));
    // A missing panel gives the same empty vector as a panel without bars, so a test that only
    // loops over the result should check its size first.
    if (!panel) return {};
    // The order is that of the child tree, so an index equals a channel only while the panel keeps
    // its bars in channel order.
    const QList<LevelBar*> found = panel->findChildren<LevelBar*>();
    return {found.begin(), found.end()};
}
// Labels of one kind share an object name, and findChildren returns all that carry it.
inline std::vector<QLabel*> monitor_labels(const VuvoDIVApp& app, const QString& name) {
    const QWidget* panel = app.findChild<QWidget*>(QStringLiteral("monitor_panel"));
    if (!panel) return {};
    const QList<QLabel*> found = panel->findChildren<QLabel*>(name);
    return {found.begin(), found.end()};
}
inline std::vector<QLabel*> monitor_pct_labels(const VuvoDIVApp& app) { return monitor_labels(app, QStringLiteral("monitor_pct")); }
inline std::vector<QLabel*> monitor_name_labels(const VuvoDIVApp& app) { return monitor_labels(app, QStringLiteral("monitor_name")); }

}  // namespace rc::test

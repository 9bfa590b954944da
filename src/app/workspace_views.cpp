// The views of the workspace that other folders supply: channel bars, day editor, step list and
// right sidebar. Each is built here and reached through the main window's members.
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/shell_widgets.h"

namespace rc {

namespace {

QFrame* placeholder(QWidget* parent, const QString& background, int radius, int min_height) {
    auto* frame = new QFrame(parent);
    style_frame(frame, background, radius);
    frame->setMinimumHeight(min_height);
    return frame;
}

}  // namespace

QWidget* VuvoDIVApp::_make_channel_bars(QWidget* parent) {
    return placeholder(parent, QStringLiteral("#2e2e50"), 8, 130);
}

QWidget* VuvoDIVApp::_make_day_editor(QWidget* parent) {
    return placeholder(parent, QStringLiteral("#2e2e50"), 8, 200);
}

QWidget* VuvoDIVApp::_make_right_sidebar(QWidget* parent) {
    QFrame* frame = placeholder(parent, QStringLiteral("#141426"), 0, 0);
    frame->setFixedWidth(270);
    return frame;
}

const Mode* VuvoDIVApp::_editor_mode() const { return nullptr; }

int VuvoDIVApp::_cursor_minute() const { return 0; }

void VuvoDIVApp::_refresh_step_list() {}

void VuvoDIVApp::_update_right_sidebar() {}

void VuvoDIVApp::_redraw_timeline() {}

void VuvoDIVApp::_relabel_channel_bars(const QString&, const QString&, bool) {}

void VuvoDIVApp::_rebuild_step_list() {}

void VuvoDIVApp::_set_editor_hint(const QString&) {}

void VuvoDIVApp::_relabel_right_sidebar(const Json&) {}

}  // namespace rc

#include "fakes/editor_window.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QtTest>

#include "app/main_window.h"
#include "ui/editor/day_schedule_editor.h"
#include "fakes/window_parts.h"

namespace rc::test {

namespace {

StepPtr step(int minute, std::vector<long long> values, bool fade = true) {
    return std::make_shared<Step>(minute, values, fade);
}

}  // namespace

EditorWindow::EditorWindow() {
    app = &fx.start();
    // The start-up autoload selects its first slot and the language switch re-creates the step
    // list; both write their last log line when done. Edits start after them.
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QString::fromUtf8("✓ Autoload: '")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains("UI & Tooltips synchronized"), 20000);
    QTRY_VERIFY(rc::test::curve_editor(*app) && rc::test::bars_widget(*app) && app->current_step_list());
    ed = rc::test::curve_editor(*app);
    QTRY_VERIFY(ed->canvas->width() > 600 && ed->canvas->height() > 150);
    mode->steps = {step(360, {10, 20, 30, 40, 50}), step(720, {100, 100, 100, 100, 100}), step(1260, {0, 0, 0, 0, 5}, false)};
    app->open_project()->modes.push_back(mode);
    app->show_as_active_mode(mode);
}

QPoint EditorWindow::at(int minute, int y) const { return QPoint(int(ed->_tx(minute)) + 1, y); }

void EditorWindow::move(const QPoint& p, Qt::MouseButtons buttons) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), ed->canvas->mapToGlobal(QPointF(p)), Qt::NoButton, buttons, {});
    QCoreApplication::sendEvent(ed->canvas, &e);
}

}  // namespace rc::test

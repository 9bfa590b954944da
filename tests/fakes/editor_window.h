#pragma once
// The real main window after its start-up (autoload and language switch done), with a test mode
// of three steps (06:00, 12:00, 21:00 as a jump) made active in the day editor, and pointer
// events aimed at the editor's canvas.
#include <QPoint>
#include <Qt>

#include "fakes/app_fixture.h"
#include "model/model.h"

namespace rc {
class DayScheduleEditor;
}

namespace rc::test {

struct EditorWindow {
    AppFixture fx;
    VuvoDIVApp* app = nullptr;
    DayScheduleEditor* ed = nullptr;
    ModePtr mode = std::make_shared<Mode>("Reef Test");

    EditorWindow();

    // A point on the canvas at `minute`, `y` pixels from its top.
    QPoint at(int minute, int y = 10) const;
    // Moves the pointer over the canvas to `p` with `buttons` held.
    void move(const QPoint& p, Qt::MouseButtons buttons = Qt::NoButton);
};

}  // namespace rc::test

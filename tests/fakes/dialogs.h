#pragma once
// Answers the program's themed message boxes from a test: arm the answer before the call that
// shows the box; a timer waits for the box to be open and modal, then clicks its real button.
//
//   auto seen = rc::test::answer_next_box("YES");
//   window.ZWECK_CYBERPUNK_SAVE_CURRENT();        // shows askyesno(...) and returns at once
//   QTRY_VERIFY(seen->answered);                   // the box answers from the event loop
//   QCOMPARE(seen->title, "💾 SECURE DATA STREAM");
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace rc {
class CyberMessageBox;
}

namespace rc::test {

// What the answered box showed.
struct SeenBox {
    bool answered = false;   // the box appeared and was answered
    bool question = false;   // YES/NO box (askyesno) rather than OK
    QString title;           // the title argument (without the "⚡ " of the title line)
    QString title_line;      // the title line as shown
    QString message;
    QPoint position;         // top-left corner on screen
    QSize size;
    bool was_modal = false;
};

// The test function and data row running now; an answer armed in one never acts in another.
using TestScope = std::pair<QString, QString>;
TestScope current_test();

// Answers the next themed box that opens (and that no other armed answer took) by clicking the
// button labelled `button_text` ("OK", "YES" or "NO"); an empty text closes the window instead, as
// the window manager's close button does. `before`, when given, runs first with the open box
// (e.g. to send keys). Gives up after `timeout_ms` without a box, or when the test it was armed in
// has ended. A box without the asked button fails the test and is closed (so that its caller's
// closing step runs).
std::shared_ptr<SeenBox> answer_next_box(const QString& button_text,
                                         std::function<void(rc::CyberMessageBox*)> before = {},
                                         int timeout_ms = 10000);

// Closes the next themed box through its window's close request (no button).
inline std::shared_ptr<SeenBox> close_next_box() { return answer_next_box(QString()); }

}  // namespace rc::test

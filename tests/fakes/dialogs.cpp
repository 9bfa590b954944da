/*
 * Answers message boxes by polling from the event loop, so the caller can arm an answer and then
 * run code that blocks in a nested loop. Each armed answer owns a timer that looks for an open,
 * unclaimed box, marks it, records what it shows and then clicks or closes it. The caller and the
 * timer share the SeenBox, which is filled in only once a box is found.
 */
#include "fakes/dialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/theme/cyber_messagebox.h"

namespace rc::test {

namespace {

// Dynamic property that marks a box as taken, so two armed answers never act on the same one.
constexpr char kClaimed[] = "rc_test_claimed";

rc::CyberMessageBox* find_open_box() {
    // The active modal box comes first, since it is the one that accepts input when several are
    // open.
    if (auto* modal = qobject_cast<rc::CyberMessageBox*>(QApplication::activeModalWidget()))
        if (modal->isVisible() && !modal->property(kClaimed).toBool()) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<rc::CyberMessageBox*>(w))
            if (box->isVisible() && !box->property(kClaimed).toBool()) return box;
    return nullptr;
}

}  // namespace

// Outside a data row the tag is null and becomes an empty string, so scopes still compare
// correctly.
TestScope current_test() {
    return {QString::fromLatin1(QTest::currentTestFunction()), QString::fromLatin1(QTest::currentDataTag())};
}

std::shared_ptr<SeenBox> answer_next_box(const QString& button_text, std::function<void(rc::CyberMessageBox*)> before,
                                         int timeout_ms) {
    auto seen = std::make_shared<SeenBox>();
    auto* poll = new QTimer(qApp);
    poll->setInterval(0);
    // Time counts from arming, but it is checked only when no box is found: a box already open at
    // a late first tick is still answered.
    const QDeadlineTimer deadline(timeout_ms);
    const TestScope scope = current_test();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, button_text, before, deadline, scope] {
        // An answer armed for one test never answers a box of the next one.
        if (current_test() != scope) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        rc::CyberMessageBox* box = find_open_box();
        if (!box) {
            if (deadline.hasExpired()) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        // The timer stops before the callback or the click, as either may run a nested event loop
        // in which it would fire again. deleteLater is needed because this lambda belongs to the
        // timer's connection.
        poll->stop();
        poll->deleteLater();
        box->setProperty(kClaimed, true);
        seen->question = box->is_question();
        seen->title = box->windowTitle();
        seen->title_line = box->title_text();
        seen->message = box->message_text();
        seen->position = box->pos();
        seen->size = box->size();
        seen->was_modal = box->isModal() || box->windowModality() != Qt::NonModal;
        // The callback may close or even delete the box; in that case answered stays false, though
        // the fields above are filled.
        QPointer<rc::CyberMessageBox> guard(box);
        if (before) before(box);
        if (!guard || !guard->isVisible()) return;
        if (button_text.isEmpty()) {
            seen->answered = true;
            guard->close();
            return;
        }
        if (QPushButton* button = guard->button(button_text)) {
            // Set before the click, whose handlers may already look at it.
            seen->answered = true;
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        // The asked button is not there: the test fails, and the box is closed so that the
        // closing step of its caller runs instead of waiting for the test's time limit.
        QTest::qFail(qPrintable(QStringLiteral("the box \"%1\" has no button \"%2\"").arg(seen->title, button_text)),
                     __FILE__, __LINE__);
        guard->close();
    });
    poll->start();
    return seen;
}

}  // namespace rc::test

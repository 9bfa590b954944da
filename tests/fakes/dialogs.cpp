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

constexpr char kClaimed[] = "rc_test_claimed";

rc::CyberMessageBox* find_open_box() {
    if (auto* modal = qobject_cast<rc::CyberMessageBox*>(QApplication::activeModalWidget()))
        if (modal->isVisible() && !modal->property(kClaimed).toBool()) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<rc::CyberMessageBox*>(w))
            if (box->isVisible() && !box->property(kClaimed).toBool()) return box;
    return nullptr;
}

}  // namespace

std::shared_ptr<SeenBox> answer_next_box(const QString& button_text, std::function<void(rc::CyberMessageBox*)> before,
                                         int timeout_ms) {
    auto seen = std::make_shared<SeenBox>();
    auto* poll = new QTimer(qApp);
    poll->setInterval(0);
    const QDeadlineTimer deadline(timeout_ms);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, button_text, before, deadline] {
        rc::CyberMessageBox* box = find_open_box();
        if (!box) {
            if (deadline.hasExpired()) poll->deleteLater();
            return;
        }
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
        QPointer<rc::CyberMessageBox> guard(box);
        if (before) before(box);
        if (!guard || !guard->isVisible()) return;
        seen->answered = true;
        if (button_text.isEmpty()) {
            guard->close();
            return;
        }
        if (QPushButton* button = guard->button(button_text))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            seen->answered = false;
    });
    poll->start();
    return seen;
}

}  // namespace rc::test

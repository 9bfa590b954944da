// The installer's restart pop-up: tells that the board is set up and restarts the program on a
// button press. Kept on top of every window and attached to the main window while it moves.
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/console.h"
#include "common/restart.h"
#include "ui/provisioning/window_installer.h"
#include "ui/window_host.h"
#include "ui/theme/cyber_ui.h"

namespace rc {
namespace {

// Tells that setup is finished and offers one button that restarts the program.
// WindowInstaller::restart_application logs the end of setup and, if there is a main window,
// creates the pop-up as its child. From then on an event filter on the main window calls
// follow_parent for each move or resize, so the two stay together. The button leads to
// restart_reefcanvas, which takes the filter off before it asks for the restart.
class RestartPopup : public QWidget {
public:
    explicit RestartPopup(QWidget& app) : QWidget(&app, Qt::Window | Qt::WindowStaysOnTopHint), app_(app) {
        // The creator keeps no pointer to the pop-up, so closing has to free it; if the main
        // window goes first, it deletes the pop-up as its child.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("restart_popup"));
        setWindowTitle(QStringLiteral("⚡ Reefcanvas // System Link"));
        setFixedSize(520, 320);
        setStyleSheet(theme::dialog_sheet(QStringLiteral("#restart_popup"), theme::SYSTEM));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(15, 15, 15, 15);
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("restart_frame"));
        frame->setStyleSheet(theme::panel_sheet(QStringLiteral("#restart_frame"), theme::SYSTEM_FRAME, 20, theme::CYAN, 2));
        outer->addWidget(frame);
        auto* box = new QVBoxLayout(frame);
        box->setSpacing(0);
        auto* title = themed_label(frame, QStringLiteral("⚡ REEFCANVAS // SYSTEM ONLINE"), theme::CYAN, 22, true);
        title->setFont(ui_font(QStringLiteral("Orbitron"), 22, true));
        box->addSpacing(25);
        box->addWidget(title, 0, Qt::AlignHCenter);
        box->addSpacing(15 + 10);
        auto* text = themed_label(frame,
                                  QStringLiteral("🌐 WLAN MATRIX SYNCHRONIZED\n\n🔌 CONTROLLER REBOOT INITIATED\n\n"
                                                 "⚡ Reefcanvas will restart now\n   to synchronize hardware state."),
                                  theme::CHARTREUSE, 15, false, false);
        text->setFont(ui_font(QStringLiteral("Arial"), 15));
        box->addWidget(text, 0, Qt::AlignHCenter);
        box->addSpacing(10 + 25);
        button = new QPushButton(QStringLiteral("🚀 RESTART REEFCANVAS"), frame);
        set_button_look(button, {theme::ORANGE, theme::GOLD, QString(), theme::BLACK, 0, 6});
        button->setFont(ui_font(QStringLiteral("Arial"), 14, true));
        button->setMinimumHeight(36);
        button->setContentsMargins(20, 0, 20, 0);
        box->addWidget(button, 0, Qt::AlignHCenter);
        box->addSpacing(25);
        connect(button, &QPushButton::clicked, this, guarded([this]() { restart_reefcanvas(); }, "Restart"));
        app.installEventFilter(this);
        // The filter reports only later moves and resizes, so the first position is set here.
        follow_parent();
    }

    void follow_parent() {
        const QRect main = app_.geometry();
        // 260 is half the fixed width of 520, so the pop-up is centred sideways and sits 25 pixels
        // below the main window's top. A main window at (100, 50), 1200 wide, gives (440, 75).
        move(main.x() + main.width() / 2 - 260, main.y() + 25);
    }

    void restart_reefcanvas() {
        app_.removeEventFilter(this);
        QString error;
        // On failure the reason goes to the console and the pop-up stays open, so the button can
        // be pressed again.
        if (!exec_restart(&error)) console_line(QStringLiteral("❌ [RESTART] ") + error);
    }

    QPushButton* button = nullptr;

protected:
    // Only watches: the event goes on to the base class, so the main window still handles its own
    // moves and resizes.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &app_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) follow_parent();
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget& app_;
};

}  // namespace

void WindowInstaller::restart_application() {
    log(QStringLiteral("⚡ [CYBER CORE] Setup sequence completed."));
    log(QStringLiteral("🌐 [NETWORK] WLAN matrix synchronized."));
    log(QStringLiteral("🔄 [SYSTEM] Preparing Reefcanvas reboot..."));
    // Checked after the log lines, so these are written even when there is no window to show the
    // pop-up over.
    if (!app) return;
    auto* popup = new RestartPopup(app->host_widget());
    popup->show();
}

}  // namespace rc

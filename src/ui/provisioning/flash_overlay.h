#pragma once
// The installer's progress overlay: a small panel over the main window's content with a title, a
// progress bar with its percentage and a status line. Named phases set a target and a text; the
// bar climbs 1 % every 100 ms towards a higher target and jumps to a lower or equal one.
#include <QFrame>

#include <functional>

#include "provisioning/install_phase.h"

class QLabel;
class QProgressBar;

namespace rc {

class FlashOverlay : public QFrame {
    Q_OBJECT
public:
    explicit FlashOverlay(QWidget* parent);

    // A name of the phase table ("init" … "done"): a fresh random theme, then its target and text.
    // Other names change nothing.
    void phase(const QString& name);
    // A phase of the setup run, by its name.
    void phase(InstallPhase value) { phase(phase_name(value)); }
    void set_target_progress(double value, const QString& status = QString());
    void set_progress(double value);
    void set_status(const QString& text);
    // A CYBER_COLORS name recolours the bar; other names change nothing.
    void set_progress_color(const QString& name);
    void apply_random_theme();
    void animate_progress();
    // Back at 50 % / 2 % of the parent, raised; hide/close keep widgets, state and timers.
    void show();
    void hide();
    void deiconify() { show(); }
    void withdraw() { hide(); }
    bool close() {
        hide();
        return true;
    }

    // How the next animation step is scheduled (default: a 100 ms one-shot timer owned by the
    // overlay, so steps left when it is destroyed never run). Tests step time by hand.
    using Scheduler = std::function<void(int ms, std::function<void()> step)>;
    void set_scheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    int current_progress = 0;
    int target_progress = 0;
    bool animating = false;
    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* percent = nullptr;
    QLabel* status = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void style_bar(const QString& color);

    double rel_x_ = 0.545;
    double rel_y_ = 0.01;
    Scheduler scheduler_;
};

}  // namespace rc

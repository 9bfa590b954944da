/*
 * Watches a widget through an event filter that is also its child, so handler and widget are
 * deleted together. A null widget is ignored.
 */
#include "ui/analysis/configure_events.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace rc {

namespace {

class ConfigureHandler : public QObject {
public:
    ConfigureHandler(QWidget* watched, std::function<void()> fn) : QObject(watched), fn_(std::move(fn)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize) {
            try {
                fn_();
            } catch (...) {
            }
        }
        // False lets the event go on to the widget and its other filters.
        return false;
    }

private:
    std::function<void()> fn_;
};

}  // namespace

void on_configure(QWidget* watched, std::function<void()> fn) {
    if (watched) new ConfigureHandler(watched, std::move(fn));
}

}  // namespace rc

#pragma once
// Drives a shown main window the way a keeper does with the mouse, through its widgets only (no
// program internals): opens the MIX preview, picks a speed in the speed box, presses PLAY and
// presses it again whenever a day has ended. Used inside the benchmark programs and, loaded into
// the real program with LD_PRELOAD, by the outside measurements (bench_program).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace rc::bench {

// The push button of `window` whose text contains `word`, or null.
inline QPushButton* button_with_text(QWidget* window, const QString& word) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text().contains(word)) return b;
    return nullptr;
}

// The shown top-level main window of the program (or of the benchmark's floor window), or null.
inline QWidget* shown_main_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((w->inherits("rc::VuvoDIVApp") || w->objectName() == QLatin1String("bench_main_window")) && w->isVisible())
            return w;
    return nullptr;
}

class PlayDriver : public QObject {
public:
    // `on_day(true)` right before PLAY is pressed, `on_day(false)` as soon as the button shows
    // PLAY again at the end of the day (its next paint).
    PlayDriver(QWidget* window, QString speed, bool open_mix, std::function<void(bool)> on_day)
        : window_(window), speed_(std::move(speed)), open_mix_(open_mix), on_day_(std::move(on_day)) {}

    // Opens the preview, sets the speed and presses PLAY; false when a control is missing.
    bool begin() {
        QPushButton* mix = button_with_text(window_, QStringLiteral("MIX"));
        play_ = button_with_text(window_, QStringLiteral("PLAY"));
        QComboBox* speed_box = nullptr;
        for (QComboBox* c : window_->findChildren<QComboBox*>())
            if (c->findText(speed_) >= 0) speed_box = c;
        if (!mix || !play_ || !speed_box) return false;
        if (open_mix_) mix->click();
        const int index = speed_box->findText(speed_);
        speed_box->setCurrentIndex(index);
        emit speed_box->activated(index);
        play_->installEventFilter(this);
        press_play();
        return true;
    }
    // Pauses a running day (not counted as a played day) and presses PLAY no more.
    void stop() {
        stopped_ = true;
        if (play_ && playing_) {
            playing_ = false;
            play_->click();
        }
    }
    int days_started() const { return days_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == play_ && event->type() == QEvent::Paint && playing_ && play_->text().contains(QLatin1String("PLAY"))) {
            playing_ = false;
            on_day_(false);
            if (!stopped_) QTimer::singleShot(0, this, [this] { press_play(); });
        }
        return false;
    }

private:
    void press_play() {
        if (stopped_ || playing_) return;
        playing_ = true;
        ++days_;
        on_day_(true);
        play_->click();
    }

    QWidget* window_;
    QString speed_;
    bool open_mix_;
    std::function<void(bool)> on_day_;
    QPushButton* play_ = nullptr;
    bool playing_ = false;
    bool stopped_ = false;
    int days_ = 0;
};

}  // namespace rc::bench

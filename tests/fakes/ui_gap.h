#pragma once
// How long the UI thread went without turning its event loop: a precise timer on it ticks every
// 10 ms, and the meter keeps the longest interval between two ticks (or from the last tick to the
// moment it is asked). Work that holds the UI thread shows as one long interval.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace rc::test {

class UiGapMeter {
public:
    UiGapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(10);
    }
    UiGapMeter(const UiGapMeter&) = delete;
    UiGapMeter& operator=(const UiGapMeter&) = delete;

    // The longest interval in milliseconds since the meter was made.
    qint64 longest_ms() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace rc::test

#pragma once
// How long the UI thread went without turning its event loop: a precise timer on it ticks every
// 10 ms, and the meter keeps the longest interval between two ticks (or from the last tick to the
// moment it is asked). Work that holds the UI thread shows as one long interval.
//
// Each interval is measured twice: on the wall clock, and in the processor time the UI thread
// itself spent in it. On a loaded machine the wall clock also counts the time the thread waited
// for a processor; its own time is what the program's work costs, whatever else runs. A wait on
// I/O shows only on the wall clock.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace rc::test {

class UiGapMeter {
public:
    UiGapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        clock_.start();
        last_busy_ = thread_ms();
        timer_.start(10);
    }
    UiGapMeter(const UiGapMeter&) = delete;
    UiGapMeter& operator=(const UiGapMeter&) = delete;

    // The longest interval in milliseconds since the meter was made (wall clock). Ask on the UI
    // thread.
    qint64 longest_ms() const { return std::max(longest_, clock_.elapsed() - last_); }
    // The most processor time the UI thread spent in one interval, in milliseconds.
    qint64 longest_busy_ms() const { return std::max(longest_busy_, thread_ms() - last_busy_); }

private:
    static qint64 thread_ms() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    void tick() {
        const qint64 now = clock_.elapsed();
        const qint64 busy = thread_ms();
        longest_ = std::max(longest_, now - last_);
        longest_busy_ = std::max(longest_busy_, busy - last_busy_);
        last_ = now;
        last_busy_ = busy;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 last_busy_ = 0;
    qint64 longest_busy_ = 0;
};

}  // namespace rc::test

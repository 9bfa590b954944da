#pragma once
// One background sender that runs jobs strictly one after another, in the order submitted. While a
// job runs, at most one more waits: a newer submission replaces the waiting one, so a slow peer
// receives the newest value next instead of a growing backlog. Used for live values (overrides),
// where only the latest value matters.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace rc {

class OrderedSender {
public:
    using Job = std::function<void()>;

    OrderedSender() = default;
    // Drops a waiting job and waits for the running one (each job bounds itself by its time-outs).
    ~OrderedSender();
    OrderedSender(const OrderedSender&) = delete;
    OrderedSender& operator=(const OrderedSender&) = delete;

    // Queues the job and returns at once; the thread starts on first use.
    void submit(Job job);

    // Jobs replaced before they ran.
    std::size_t replaced() const;
    // No job running or waiting.
    bool idle() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> waiting_;
    bool busy_ = false;
    bool stop_ = false;
    std::size_t replaced_ = 0;
    std::thread thread_;
};

}  // namespace rc

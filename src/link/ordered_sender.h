#pragma once
// One background sender that runs jobs strictly one after another, in the order submitted. While a
// job runs, at most one more waits: a newer submission replaces the waiting one, so a slow peer
// receives the newest value next instead of a growing backlog. Used for live values (overrides),
// where only the latest value matters.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace rc {

class OrderedSender {
public:
    using Job = std::function<void()>;

    OrderedSender();
    // Drops a waiting job; a running one finishes on its own (jobs hold only copies), so this
    // never waits for a slow peer.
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
    // Shared with the thread, which may outlive the sender by the job it is running.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<Job> waiting;
        bool busy = false;
        bool stop = false;
        std::size_t replaced = 0;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace rc

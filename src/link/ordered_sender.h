#pragma once
// One background sender that runs jobs strictly one after another, in the order submitted. While a
// job runs, at most one more waits: a newer submission replaces the waiting one, so a slow peer
// receives the newest value next instead of a growing backlog. Used for live values (overrides),
// where only the latest value matters. The sending runs as one job of the window's runner
// (common/jobs.h), started when something waits and none runs, ending when nothing is left or its
// runner stops it (the window closes; what still waits is then dropped).
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rc {

class StopToken;

class OrderedSender {
public:
    using Job = std::function<void()>;

    OrderedSender();
    // Drops a waiting job; a running one finishes on its own (jobs hold only copies), so this
    // never waits for a slow peer. Any thread.
    ~OrderedSender();
    OrderedSender(const OrderedSender&) = delete;
    OrderedSender& operator=(const OrderedSender&) = delete;

    // Queues the job and returns at once; the sending job starts when none runs. Any thread.
    void submit(Job job);

    // Jobs replaced before they ran. Any thread.
    std::size_t replaced() const;
    // No job running or waiting. Any thread.
    bool idle() const;

private:
    // Shared with the sending job, which may outlive the sender by the job it is running.
    struct State {
        std::mutex mutex;
        std::optional<Job> waiting;
        bool busy = false;     // a job is being sent
        bool draining = false; // the sending job runs
        bool stop = false;
        std::size_t replaced = 0;
    };
    static void drain(const std::shared_ptr<State>& state, const StopToken& stop);

    std::shared_ptr<State> state_;
};

}  // namespace rc

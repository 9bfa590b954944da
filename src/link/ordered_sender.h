#pragma once
// One background sender that runs jobs strictly one after another, in the order submitted. While a
// job runs, at most one more waits: a newer submission replaces the waiting one, so a slow peer
// receives the newest value next instead of a growing backlog. Used for live values (overrides),
// where only the latest value matters. The sending runs through a drain queue (common/drain_queue.h)
// whose job ends when nothing is left or its runner stops it (the window closes; what still waits
// is then dropped).
#include <atomic>
#include <cstddef>
#include <functional>

#include "common/drain_queue.h"

namespace rc {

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
    std::atomic<std::size_t> replaced_{0};
    DrainQueue queue_;
};

}  // namespace rc

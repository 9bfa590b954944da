#pragma once
// Live fades: the controller's live output moves from the targets of the previous fades to new
// targets, twenty steps a second, each step one live override. Widget-free: the sender, the log,
// the sleep and the thread start are injected; the last faded values are shared by all fades
// behind a mutex.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/jobs.h"

namespace rc {

// Channel key ("Channel 1" ... "Channel 5", or any other key) to a target percentage, in order.
using ChannelTargets = std::vector<std::pair<std::string, double>>;

// Number of steps of a fade: the whole part of duration x 20, at least 1.
int fade_step_count(double duration_seconds);

// For each key, the target of the last fade that finished on it; keys keep their first order.
class FadeLevels {
public:
    std::optional<double> get(const std::string& key) const;
    void set(const std::string& key, double value);
    // Adds every key of the targets that is missing, at 0.0.
    void add_missing(const ChannelTargets& targets);
    ChannelTargets snapshot() const;

private:
    mutable std::mutex mutex_;
    ChannelTargets levels_;
};

// What a fade needs from its surroundings. Every member may be called from the fade's thread.
struct FadeHooks {
    std::function<void(const std::vector<int>&)> send;                    // one live override
    std::function<void(const std::string&, const std::string&)> log;     // text, level
    std::function<void(double)> sleep;                                    // seconds
};

// One whole fade on the calling thread: N steps, each sending the five channel values (keys not
// among the targets as 0), the exact targets stored at the last step.
void run_live_fade(FadeLevels& levels, const ChannelTargets& targets, double duration_seconds, const FadeHooks& hooks);

// The program's fades: one shared set of levels, the hooks, and a job per fade (common/jobs.h):
// a stopped job sends nothing more and runs out at once. Copies are handles to the same fades
// (workers keep one). detach() (when the window goes) makes running fades stop sending and
// logging and end at their next step.
class LiveFades {
public:
    explicit LiveFades(FadeHooks hooks = {});

    // Starts a fade as a job and returns at once. Any thread.
    void fade(ChannelTargets targets, double duration_seconds = 5.0);
    // Replaces the hooks (tests record the overrides and skip the sleeps).
    void set_hooks(FadeHooks hooks);
    void detach();
    // The hooks' log and sleep for other workers of the effects (the weather sync); after detach()
    // the log is dropped and the sleep returns at once, as it does on a stop of `stop`.
    void log(const std::string& text, const std::string& level);
    void sleep(double seconds, const StopToken& stop = StopToken());

    FadeLevels& levels() { return shared_->levels; }
    // Fades started and not yet ended.
    int running() const;

private:
    struct Shared {
        std::mutex mutex;
        FadeHooks hooks;
        bool detached = false;
        int running = 0;
        FadeLevels levels;
    };
    static void sleep_shared(Shared& shared, double seconds, const StopToken& stop);
    std::shared_ptr<Shared> shared_;
};

}  // namespace rc

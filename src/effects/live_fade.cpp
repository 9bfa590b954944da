/*
 * Moves the channel values to new targets in small timed steps within a background job.
 * LiveFades::fade starts a job that calls run_live_fade with wrapper hooks, and these reach the
 * owner's real hooks through a Shared block. The job holds that block by shared pointer, so the
 * block can outlive the LiveFades object. Its mutex guards the hooks, the running count and the
 * detached flag, while FadeLevels has its own lock and remembers where each channel ended, as the
 * start of the next fade. Call detach() before anything the hooks use goes away.
 */
#include "effects/live_fade.h"

#include <chrono>
#include <cmath>

#include "common/console.h"
#include "common/jobs.h"
#include "common/numbers.h"

namespace rc {

// Twenty steps per second: 2.5 s gives 50. The result is at least 1 because run_live_fade divides
// by it. The upper bound is reached at 50,000 s, beyond which the pauses grow longer instead.
int fade_step_count(double duration_seconds) {
    const std::optional<long long> n = to_int(duration_seconds * 20.0);
    if (!n || *n <= 0) return 1;
    return static_cast<int>(std::min<long long>(*n, 1'000'000));
}

std::optional<double> FadeLevels::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : levels_)
        if (k == key) return v;
    return std::nullopt;
}

void FadeLevels::set(const std::string& key, double value) {
    std::lock_guard lock(mutex_);
    for (auto& [k, v] : levels_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    // New names go to the end, so snapshot() lists them in the order they were first set.
    levels_.emplace_back(key, value);
}

void FadeLevels::add_missing(const ChannelTargets& targets) {
    // A known level is kept as the starting point; a channel not seen before starts from dark.
    for (const auto& [key, value] : targets)
        if (!get(key)) set(key, 0.0);
}

ChannelTargets FadeLevels::snapshot() const {
    std::lock_guard lock(mutex_);
    return levels_;
}

void run_live_fade(FadeLevels& levels, const ChannelTargets& targets, double duration_seconds, const FadeHooks& hooks) {
    levels.add_missing(targets);
    const int n = fade_step_count(duration_seconds);
    const double interval = duration_seconds / n;
    if (hooks.log) hooks.log("🌓 Initiating smooth profile transition over " + num_text(duration_seconds) + "s...", "info");
    static const std::string channel_keys[] = {"Channel 1", "Channel 2", "Channel 3", "Channel 4", "Channel 5"};
    for (int k = 1; k <= n; ++k) {
        const double progress = static_cast<double>(k) / n;
        // A channel absent from the targets goes out as 0, not at its stored level, so the targets
        // should name all five, as those of peak_targets do.
        std::vector<int> sent(5, 0);
        for (const auto& [key, target] : targets) {
            const double start = levels.get(key).value_or(0.0);
            const double value = start + (target - start) * progress;
            const int whole = static_cast<int>(to_int(value).value_or(0));
            // The level is stored on the last step alone, so this fade keeps measuring from the
            // same start: 20 to 80 in four steps gives 35, 50, 65, 80. Storing it earlier would
            // bend the line.
            if (k == n) levels.set(key, target);
            for (int ch = 0; ch < 5; ++ch)
                if (key == channel_keys[ch]) sent[static_cast<std::size_t>(ch)] = whole;
        }
        if (hooks.send) hooks.send(sent);
        if (hooks.sleep) hooks.sleep(interval);
    }
    if (hooks.log) hooks.log("✓ Transition complete. New light profile applied.", "ok");
}

LiveFades::LiveFades(FadeHooks hooks) : shared_(std::make_shared<Shared>()) { shared_->hooks = std::move(hooks); }

void LiveFades::set_hooks(FadeHooks hooks) {
    std::lock_guard lock(shared_->mutex);
    shared_->hooks = std::move(hooks);
}

void LiveFades::detach() {
    std::lock_guard lock(shared_->mutex);
    shared_->detached = true;
    shared_->hooks = {};
}

void LiveFades::log(const std::string& text, const std::string& level) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->hooks.log) shared_->hooks.log(text, level);
}

void LiveFades::sleep(double seconds, const StopToken& stop) { sleep_shared(*shared_, seconds, stop); }

void LiveFades::sleep_shared(Shared& shared, double seconds, const StopToken& stop) {
    std::function<void(double)> sleep;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.detached) return;
        // Copied so that the pause runs outside the lock; holding it would block sends,
        // set_hooks() and detach() for the whole interval.
        sleep = shared.hooks.sleep;
    }
    if (stop.stop_requested()) return;
    if (sleep) sleep(seconds);
    else stop.wait_for(seconds);
}

int LiveFades::running() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

void LiveFades::fade(ChannelTargets targets, double duration_seconds) {
    std::shared_ptr<Shared> shared = shared_;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->detached) return;
        // Counted here and not in the job, so running() includes a fade whose job has not begun
        // yet.
        ++shared->running;
    }
    // Sends and log lines run under the lock (both return at once), so once detach() has returned
    // no fade calls into the window again.
    // A stopped fade (the window closed) sends nothing more and runs out at once.
    start_job(QStringLiteral("Live fade"), [shared, targets = std::move(targets), duration_seconds](const StopToken& stop,
                                                                                                       const JobProgress&) {
        // The wrappers look up the shared hooks at each call, so set_hooks() also takes effect on
        // a fade already under way.
        FadeHooks hooks;
        hooks.send = [shared, stop](const std::vector<int>& values) {
            std::lock_guard lock(shared->mutex);
            if (shared->hooks.send && !stop.stop_requested()) shared->hooks.send(values);
        };
        hooks.log = [shared](const std::string& text, const std::string& level) {
            std::lock_guard lock(shared->mutex);
            if (shared->hooks.log) shared->hooks.log(text, level);
        };
        hooks.sleep = [shared, stop](double seconds) { sleep_shared(*shared, seconds, stop); };
        try {
            run_live_fade(shared->levels, targets, duration_seconds, hooks);
        } catch (const std::exception& e) {
            console_line(std::string("Live fade failed: ") + e.what());
        } catch (...) {
            console_line("Live fade failed");
        }
        // Reached after a failure too, since the handlers above swallow the exception; otherwise
        // running() would never fall back to 0.
        std::lock_guard lock(shared->mutex);
        --shared->running;
    });
}

}  // namespace rc

#pragma once
// Background work of the program: one job runner, owned by the main window.
//
// A job runs on a QThread of its own (so the serial ports, sockets and processes it makes live on a
// thread Qt knows), gets a stop token and a progress hook, and completes exactly once on the UI
// thread, and only while its runner exists: a job never reaches a closed window. The runner's end
// asks every job to stop and waits for it. Widget-free code starts its jobs with start_job(),
// which goes to the main window's runner (or, without a window, to one the application owns).
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/threading.h"

class QThread;

namespace rc {

// Tells a job that its runner wants it to end. Copies share one state. Any thread.
class StopToken {
public:
    StopToken();
    bool stop_requested() const;
    // Waits up to `seconds`, or less when a stop comes first; true when a stop was requested.
    bool wait_for(double seconds) const;
    void request_stop() const;
    // A flag that turns true with the stop, for code that polls one (HttpRequest::cancel: a
    // request made with it ends soon after the stop, as "stopped"). Lives as long as a copy does.
    std::shared_ptr<const std::atomic<bool>> cancel_flag() const;
    // A new token that stops when this one does, or on its own request_stop (which leaves this
    // one running). Any thread.
    StopToken child() const;
    // Makes `other` stop when this one does; at once when this one has stopped already. Any thread.
    void link(const StopToken& other) const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        std::atomic<bool> flag{false};  // mirrors `stopped` for lock-free readers
        std::vector<std::weak_ptr<State>> linked;  // tokens that stop with this one
    };
    explicit StopToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// A step for the UI thread.
using UiStep = std::function<void()>;
// The progress hook of a job: queues a step for the UI thread, dropped when the runner is gone by
// then. Any thread.
using JobProgress = std::function<void(UiStep step)>;
// A job's work, run on its own thread. An exception that escapes it ends the job with one console
// line; its completion still runs.
using JobWork = std::function<void(const StopToken& stop, const JobProgress& progress)>;

class JobRunner : public QObject {
public:
    explicit JobRunner(QObject* parent = nullptr);
    // Asks every job to stop and waits for them (at most kEndWaitMs; a job that is still running
    // then is named on the console and left to the end of the process). UI thread.
    ~JobRunner() override;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    static constexpr int kEndWaitMs = 20000;

    // Starts `work` on a new thread; `done` runs once on the UI thread after it, unless the runner
    // is gone by then. Any thread.
    void start(const QString& name, JobWork work, UiStep done = {}) { start_on(shared_, name, std::move(work), std::move(done)); }
    // Asks every running job to stop; returns at once. Any thread.
    void request_stop();
    // Waits up to timeout_ms for every running job to end, handling no events meanwhile; true
    // when none is left. UI thread.
    bool wait(int timeout_ms);
    // Jobs whose work has not returned yet. Any thread.
    int running() const;
    QStringList running_names() const;

    // The runner start_job() uses: the newest runner made with `current` set (the main window's),
    // else one the application owns (made on first use). UI thread for the first use.
    static JobRunner& current();
    // Makes this runner the one start_job() uses while it exists.
    void make_current();

private:
    struct Job {
        QString name;
        QThread* thread = nullptr;
        StopToken stop;
        bool returned = false;
    };
    // Shared with the jobs' threads and their queued steps, which may outlive the runner.
    struct Shared {
        std::mutex mutex;
        std::condition_variable returned;
        std::list<std::shared_ptr<Job>> jobs;
        bool alive = true;  // false once the runner is being destroyed
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

    static void start_on(const std::shared_ptr<Shared>& shared, const QString& name, JobWork work, UiStep done);
    friend void start_job(const QString& name, JobWork work, UiStep done);
    // The runner of the job whose work runs on this thread.
    static thread_local const std::shared_ptr<Shared>* running_on_;
};

// A job's question to the user. `open` runs on the UI thread and is handed `answer`, which it
// calls once, at once or later (a window's close, a button); the job waits for it on its own
// thread, without an event loop. Returns the answer, or none when `stop` comes first (an answer
// after that is dropped), or when `open` throws. Call it from a job, never from the UI thread.
template <typename T>
std::optional<T> ask_ui(const StopToken& stop, std::function<void(std::function<void(T)> answer)> open) {
    struct Reply {
        std::mutex mutex;
        std::optional<T> value;
    };
    auto reply = std::make_shared<Reply>();
    const StopToken answered = stop.child();  // stops with the job, or when the answer is in
    std::function<void(T)> answer = [reply, answered](T value) {
        {
            std::lock_guard lock(reply->mutex);
            if (reply->value || answered.stop_requested()) return;
            reply->value = std::move(value);
        }
        answered.request_stop();
    };
    post_to_ui([open = std::move(open), answer, answered] {
        if (answered.stop_requested()) return;  // the job stopped before the question came up
        try {
            open(answer);
        } catch (...) {
            answered.request_stop();  // no window, no answer
            throw;
        }
    });
    while (!answered.wait_for(3600.0)) {
    }
    std::lock_guard lock(reply->mutex);
    return std::move(reply->value);
}

// Whether an owner's run (one at a time) is under way. The owner keeps one; the run's job keeps a
// copy (copies share one state), so a run that ends after its owner has gone still clears it.
// Any thread.
class RunFlag {
public:
    bool running() const { return state_->load(); }
    // Marks a run as started; false (and nothing changes) when one runs already.
    bool start() const { return !state_->exchange(true); }
    void end() const { state_->store(false); }

private:
    std::shared_ptr<std::atomic<bool>> state_ = std::make_shared<std::atomic<bool>>(false);
};

// Starts a job on JobRunner::current(); from a job whose runner is ending, on that runner, where it
// stops at once. Any thread (the first call of the program: UI thread).
void start_job(const QString& name, JobWork work, UiStep done = {});

// The jobs of one owner, started with the start_job below: a stop of their own and a count. As the
// group was made, its end either stops its running jobs and waits for them (Join: work that uses the
// owner; each ends on its stop or bounds itself by its own time-outs), or returns at once and lets
// them run out under their runner (Detach: work that holds only copies and weak pointers). Either
// way the runner's end (the window's close) stops and waits for them as for any job.
class JobGroup {
public:
    enum class AtEnd { Join, Detach };

    explicit JobGroup(AtEnd at_end = AtEnd::Join);
    // The thread that owns the group.
    ~JobGroup();
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    // The group's jobs whose work has not returned yet. Any thread.
    int running() const;

private:
    friend void start_job(const QString& name, JobGroup& group, JobWork work, UiStep done);
    // Shared with the jobs, which may outlive a detaching group.
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
        StopToken stop;  // every job's token stops with it (StopToken::link)
    };
    AtEnd at_end_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Starts a job of `group` (as the start_job above); its token stops also when a joining group goes
// away. An exception that escapes its work ends it with the console line "Worker failed: <what>"
// ("Worker failed" for anything else); its completion still runs. Any thread.
void start_job(const QString& name, JobGroup& group, JobWork work, UiStep done = {});

// The stop token of the job whose work runs on this thread; elsewhere a token nobody stops. The
// blocking calls a job makes deep down end on it by themselves: a child process (common/
// child_process.h users) is ended, an HTTP request without a cancel flag of its own is cancelled.
StopToken this_job_stop();

// The progress hook of the job whose work runs on this thread, for callbacks a job's work calls deep
// down (a log hook, a writer's report) that have no hook of their own; elsewhere a hook that queues
// the step for the UI thread as it is. Any thread.
JobProgress this_job_progress();

}  // namespace rc

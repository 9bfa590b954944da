/*
 * Runs each piece of background work on a QThread of its own and brings its results back to the UI
 * thread. start_job picks a runner, whose start_on lists the job, starts its thread and, once the
 * work has returned, queues a completion that unlists the job and deletes the thread. The runner,
 * its threads and the queued steps share one Shared block, whose alive flag decides whether a step
 * still runs and who deletes a thread. Stops travel down linked StopTokens, from a runner or a
 * JobGroup to the work.
 */
#include "common/jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/threading.h"

namespace rc {
namespace {

// Guards both runner variables below. start_job holds it while start_on locks Shared::mutex, so
// code that holds Shared::mutex must not ask for this one.
std::mutex g_current_mutex;
std::vector<JobRunner*> g_current;   // runners made current, newest last
JobRunner* g_application = nullptr;  // the fallback runner, deleted with the application

thread_local const StopToken* t_job_stop = nullptr;  // the token of the job running on this thread
thread_local const JobProgress* t_job_progress = nullptr;  // and its progress hook

void delete_application_runner() {
    JobRunner* runner = nullptr;
    {
        std::lock_guard lock(g_current_mutex);
        std::swap(runner, g_application);
    }
    // Outside the lock, because ~JobRunner takes g_current_mutex itself and a std::mutex is not
    // recursive.
    delete runner;
}

}  // namespace

// ---- StopToken ----------------------------------------------------------------------------------

StopToken::StopToken() : state_(std::make_shared<State>()) {}

bool StopToken::stop_requested() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

bool StopToken::wait_for(double seconds) const {
    std::unique_lock lock(state_->mutex);
    // The predicate is tested before sleeping, so an earlier stop returns at once; a negative time
    // counts as 0.
    state_->wake.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)), [this] { return state_->stopped; });
    return state_->stopped;
}

void StopToken::request_stop() const {
    std::vector<std::weak_ptr<State>> linked;
    {
        std::lock_guard lock(state_->mutex);
        // Only the first call gets past here, which also ends the recursion when tokens are linked
        // in a ring.
        if (state_->stopped) return;
        state_->stopped = true;
        state_->flag.store(true);
        linked.swap(state_->linked);
    }
    state_->wake.notify_all();
    // The lock is released by now, so no two token states are locked at once and a linked token
    // may link back to this one.
    for (const std::weak_ptr<State>& weak : linked)
        if (std::shared_ptr<State> other = weak.lock()) StopToken(std::move(other)).request_stop();
}

StopToken StopToken::child() const {
    StopToken made;
    link(made);
    return made;
}

void StopToken::link(const StopToken& other) const {
    {
        // Check and insertion share one lock: a concurrent request_stop either finds the new entry
        // in its list or is seen here as done, so no stop is lost.
        std::lock_guard lock(state_->mutex);
        if (!state_->stopped) {
            std::erase_if(state_->linked, [](const std::weak_ptr<State>& w) { return w.expired(); });
            state_->linked.push_back(other.state_);
            return;
        }
    }
    other.request_stop();
}

std::shared_ptr<const std::atomic<bool>> StopToken::cancel_flag() const {
    // The pointer leads to the flag, but the ownership is that of the whole State.
    return std::shared_ptr<const std::atomic<bool>>(state_, &state_->flag);
}

// ---- JobRunner ----------------------------------------------------------------------------------

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

// The order matters: first start_job can no longer pick this runner, then queued steps are
// dropped, and only then are the jobs stopped and awaited. Completions need the thread this
// blocks, so finished jobs are still listed and their threads are deleted here.
JobRunner::~JobRunner() {
    {
        std::lock_guard lock(g_current_mutex);
        g_current.erase(std::remove(g_current.begin(), g_current.end(), this), g_current.end());
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->alive = false;
    }
    request_stop();
    wait(kEndWaitMs);
    std::lock_guard lock(shared_->mutex);
    for (const std::shared_ptr<Job>& job : shared_->jobs) {
        if (job->thread->wait(0)) {
            delete job->thread;
            continue;
        }
        // Left to the end of the process: deleting a running thread would end the program.
        console_line(QStringLiteral("⚠️ Background job still running at the end: ") + job->name);
    }
    shared_->jobs.clear();
}

thread_local const std::shared_ptr<JobRunner::Shared>* JobRunner::running_on_ = nullptr;

void JobRunner::start_on(const std::shared_ptr<Shared>& shared_ref, const QString& name, JobWork work, UiStep done) {
    auto job = std::make_shared<Job>();
    job->name = name;
    std::shared_ptr<Shared> shared = shared_ref;
    const StopToken stop = job->stop;
    job->thread = QThread::create([shared, job, stop, name, work = std::move(work), done = std::move(done)]() mutable {
        const JobProgress progress = [shared](UiStep step) {
            post_to_ui([shared, step = std::move(step)] {
                {
                    std::lock_guard lock(shared->mutex);
                    if (!shared->alive) return;
                }
                // Run without the lock, since a step may start a job or query the runner, which
                // locks the same mutex.
                step();
            });
        };
        // These three point at objects of this thread's function, so they are set only around the
        // work and cleared before those objects go.
        t_job_stop = &stop;
        t_job_progress = &progress;
        running_on_ = &shared;
        try {
            work(stop, progress);
        } catch (const std::exception& e) {
            console_line(QStringLiteral("Background job '") + name + QStringLiteral("' failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            console_line(QStringLiteral("Background job '") + name + QStringLiteral("' failed"));
        }
        t_job_stop = nullptr;
        t_job_progress = nullptr;
        running_on_ = nullptr;
        work = nullptr;  // its captures go on this thread, before the completion
        {
            std::lock_guard lock(shared->mutex);
            // From here running() leaves the job out, though it stays listed until its completion
            // runs or the runner ends.
            job->returned = true;
        }
        shared->returned.notify_all();
        post_to_ui([shared, job, done = std::move(done)] {
            {
                std::lock_guard lock(shared->mutex);
                if (!shared->alive) return;  // the runner's end deletes the thread
                // Unlisted under the lock that checked alive, so the thread is deleted either here
                // or by ~JobRunner, not by both.
                shared->jobs.remove(job);
            }
            // The work has returned, but the thread may still be leaving its function.
            job->thread->wait();
            delete job->thread;
            if (done) done();
        });
    });
    job->thread->setObjectName(name);
    // The caller may be another job's thread, which will end; the QThread object must belong to
    // the application's thread instead.
    if (QCoreApplication* app = QCoreApplication::instance()) job->thread->moveToThread(app->thread());
    {
        std::lock_guard lock(shared->mutex);
        // Listed before the thread starts, so the completion finds an entry to remove and a stop
        // request can reach the job from its first step.
        shared->jobs.push_back(job);
        if (!shared->alive) job->stop.request_stop();  // started while the runner ends: stops at once
    }
    job->thread->start();
}

void JobRunner::request_stop() {
    std::lock_guard lock(shared_->mutex);
    for (const std::shared_ptr<Job>& job : shared_->jobs) job->stop.request_stop();
}

// Two stages share one deadline: the work of all jobs returns, then their threads end. With 20000
// ms and work that takes 19500, the joins together have about 500 left.
bool JobRunner::wait(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->returned.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] {
            return std::all_of(shared_->jobs.begin(), shared_->jobs.end(), [](const auto& j) { return j->returned; });
        });
        // Copied so that the joins run without the lock, which a job still working needs to report
        // its return.
        jobs.assign(shared_->jobs.begin(), shared_->jobs.end());
    }
    bool all = true;
    // The thread's wait stands left of && so that each one is waited for even after another has
    // timed out.
    for (const std::shared_ptr<Job>& job : jobs) all = job->thread->wait(deadline) && all;
    return all;
}

int JobRunner::running() const {
    std::lock_guard lock(shared_->mutex);
    // Jobs whose completion is still queued are listed too, so the size of the list would count
    // too many.
    return static_cast<int>(std::count_if(shared_->jobs.begin(), shared_->jobs.end(), [](const auto& j) { return !j->returned; }));
}

QStringList JobRunner::running_names() const {
    QStringList names;
    std::lock_guard lock(shared_->mutex);
    for (const std::shared_ptr<Job>& job : shared_->jobs)
        if (!job->returned) names << job->name;
    return names;
}

void JobRunner::make_current() {
    std::lock_guard lock(g_current_mutex);
    // When the newest runner ends, its destructor removes it here and the one made current before
    // it serves again.
    g_current.push_back(this);
}

namespace {

// JobRunner::current() with g_current_mutex held.
JobRunner& current_runner_locked() {
    if (!g_current.empty()) return *g_current.back();
    if (!g_application) {
        g_application = new JobRunner;
        if (QCoreApplication* app = QCoreApplication::instance()) g_application->moveToThread(app->thread());
        // Runs when the QCoreApplication is destroyed, so the fallback runner's jobs are stopped
        // and awaited then.
        qAddPostRoutine(&delete_application_runner);
    }
    return *g_application;
}

}  // namespace

JobRunner& JobRunner::current() {
    std::lock_guard lock(g_current_mutex);
    return current_runner_locked();
}

StopToken this_job_stop() { return t_job_stop ? *t_job_stop : StopToken(); }

JobProgress this_job_progress() {
    if (t_job_progress) return *t_job_progress;
    return [](UiStep step) { post_to_ui(std::move(step)); };
}

void start_job(const QString& name, JobWork work, UiStep done) {
    // A job of an ending runner starts its own jobs there, where they stop at once: the runner made
    // current next (the application's, which nothing stops) is not theirs.
    if (const std::shared_ptr<JobRunner::Shared>* own = JobRunner::running_on_) {
        bool ending = false;
        {
            std::lock_guard own_lock((*own)->mutex);
            ending = !(*own)->alive;
        }
        if (ending) {
            JobRunner::start_on(*own, name, std::move(work), std::move(done));
            return;
        }
    }
    // Under the lock, so the runner cannot be ending between the look-up and the start.
    std::lock_guard lock(g_current_mutex);
    current_runner_locked().start(name, std::move(work), std::move(done));
}

// ---- JobGroup -------------------------------------------------------------------------------------

JobGroup::JobGroup(AtEnd at_end) : at_end_(at_end) {}

// A joining group waits without a time limit, and for the work only: a completion still queued can
// run after the group has gone. Ending the group inside the work of one of its own jobs would wait
// for itself.
JobGroup::~JobGroup() {
    if (at_end_ == AtEnd::Detach) return;
    state_->stop.request_stop();
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->running == 0; });
}

int JobGroup::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

void start_job(const QString& name, JobGroup& group, JobWork work, UiStep done) {
    std::shared_ptr<JobGroup::State> state = group.state_;
    {
        std::lock_guard lock(state->mutex);
        // Counted before the thread exists, so a group ending right after this call also waits for
        // a job that has not begun.
        ++state->running;
    }
    // Holds its own reference to the state, so the condition variable outlives a group that goes
    // as soon as the count reaches 0.
    const auto finish = [state] {
        {
            std::lock_guard lock(state->mutex);
            --state->running;
        }
        state->ended.notify_all();
    };
    try {
        start_job(
            name,
            [state, finish, work = std::move(work)](const StopToken& stop, const JobProgress& progress) {
                state->stop.link(stop);  // a joining group's end stops the job; at once when it has ended
                // Caught here rather than left to the runner, so that finish() is reached; a
                // missed one would block a joining ~JobGroup for good.
                try {
                    work(stop, progress);
                } catch (const std::exception& e) {
                    console_line(std::string("Worker failed: ") + e.what());
                } catch (...) {
                    console_line("Worker failed");
                }
                finish();
            },
            std::move(done));
    } catch (...) {
        // The start failed, so the count taken above is given back before the caller sees the
        // exception.
        finish();
        throw;
    }
}

}  // namespace rc

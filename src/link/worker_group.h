#pragma once
// Short-lived background work of one owner, run as jobs of the window's runner (common/jobs.h), so
// each runs on a thread Qt knows (serial ports and sockets made there may use their notifiers) and
// is stopped and waited for when the window closes. Depending on how the group was made, its owner
// either stops the running ones through the group's token and waits for them when it goes away
// (work that uses the owner; each ends on its stop token or bounds itself by its own time-outs), or
// lets them run out under the runner (work that holds only copies and weak pointers, so that
// nothing of the owner is needed once it is gone).
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/jobs.h"

namespace rc {

class WorkerGroup {
public:
    enum class AtEnd { Join, Detach };

    explicit WorkerGroup(AtEnd at_end = AtEnd::Join, QString name = QStringLiteral("Controller link"));
    // Join: stops the group's token and waits for its running work. Detach: returns at once. The
    // thread that owns the group.
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Starts fn as a job named after the group; an exception inside it ends the job with one
    // console line. The token fn gets is the job's own (this_job_stop(), so the requests and
    // children fn makes end on it too): it stops when the runner stops its jobs (the window
    // closes) or a joining group goes away. Any thread.
    void start(std::function<void(const StopToken& stop)> fn);
    // Work of this group still running. Any thread.
    int running() const;

private:
    // Shared with the jobs, which may outlive a detaching group.
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
        StopToken stop;  // the group's token: every job's token stops with it (StopToken::link)
    };
    AtEnd at_end_;
    QString name_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace rc

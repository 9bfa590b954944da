#include "link/worker_group.h"

#include <exception>
#include <string>

#include "common/console.h"

namespace rc {

WorkerGroup::~WorkerGroup() {
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(workers_);
    }
    for (Worker& w : all) {
        if (!w.thread.joinable()) continue;
        if (at_end_ == AtEnd::Detach && !w.done->load()) w.thread.detach();
        else w.thread.join();
    }
}

void WorkerGroup::start(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    // Finished workers are joined here, so the list stays as short as the work in flight.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    running_->fetch_add(1);
    workers_.push_back(Worker{std::thread([running = running_, fn = std::move(fn), done] {
                                  try {
                                      fn();
                                  } catch (const std::exception& e) {
                                      console_line(std::string("Worker failed: ") + e.what());
                                  } catch (...) {
                                      console_line("Worker failed");
                                  }
                                  running->fetch_sub(1);
                                  done->store(true);
                              }),
                              done});
}

}  // namespace rc

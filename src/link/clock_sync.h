#pragma once
// The clock-sync exchange with the controller, run on a worker: post the sync body; when nobody
// answers, search the computer's /24 network for a controller, write the address found into the
// address field and post once more there. Lines go to the host's log on the UI thread.
#include <functional>
#include <memory>
#include <string>

#include "link/link_host.h"

namespace rc {

// Blocking: call it on a worker. `on_synced` runs on the UI thread after a 200 answer.
void run_clock_sync(const std::string& address, const std::string& body, const std::weak_ptr<LinkHost>& host,
                    std::function<void()> on_synced);

}  // namespace rc

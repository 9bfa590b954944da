#pragma once
// Hand-off of work from worker threads to the UI thread.
#include <functional>

namespace rc {

// Runs fn on the application's (UI) thread: queued when called from another thread, queued as
// well from the UI thread itself (zero-delay), never blocking the caller.
void post_to_ui(std::function<void()> fn);

// True on the thread that owns the application object.
bool on_ui_thread();

// Runs blocking `work` without blocking the UI: called on the UI thread, it runs `work` on a
// worker thread and keeps handling events in a local loop until `work` has returned; called on any
// other thread, it runs `work` right there. Exceptions of `work` reach the caller.
void wait_for_worker(const std::function<void()>& work);

}  // namespace rc

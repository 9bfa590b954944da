#pragma once
// Hand-off of work from worker threads to the UI thread.
#include <functional>

namespace rc {

// Runs fn on the application's (UI) thread: queued when called from another thread, queued as
// well from the UI thread itself (zero-delay), never blocking the caller.
void post_to_ui(std::function<void()> fn);

// True on the thread that owns the application object.
bool on_ui_thread();

}  // namespace rc

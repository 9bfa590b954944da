#pragma once
// Hand-off of work from worker threads to the UI thread.
#include <functional>

class QThread;

namespace rc {

// Runs fn on the application's (UI) thread: queued when called from another thread, queued as
// well from the UI thread itself (zero-delay), never blocking the caller.
void post_to_ui(std::function<void()> fn);

// True on the thread that owns the application object.
bool on_ui_thread();

// Starts `fn` on a new thread that Qt knows: it has its own event dispatcher, so the serial ports,
// sockets and processes made there may set up their notifiers (their blocking waits still work
// without an event loop). The thread object deletes itself on its creator's thread once `fn` has
// returned. An exception of `fn` ends the thread with one line on standard output.
QThread* start_qt_thread(std::function<void()> fn);

// Runs blocking `work` without blocking the UI: called on the UI thread, it runs `work` on a
// worker thread and keeps handling events in a local loop until `work` has returned; called on any
// other thread, it runs `work` right there. Exceptions of `work` reach the caller.
void wait_for_worker(const std::function<void()>& work);

}  // namespace rc

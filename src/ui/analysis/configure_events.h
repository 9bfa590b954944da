#pragma once
// Windows that follow the main window: a handler run on every move or resize of a window.
#include <functional>

class QWidget;

namespace rc {

// Runs `fn` on every move and resize of `watched`, for as long as `watched` lives; added beside
// the handlers already there, never removed. Exceptions of `fn` are swallowed.
void on_configure(QWidget* watched, std::function<void()> fn);

}  // namespace rc

#pragma once
// Helpers for tests that drive the live channel view and the simulation on the real main window.
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace rc {
class VuvoDIVApp;
}

namespace rc::test {

class AppFixture;

// Starts the window and waits until the start-up autoload has installed its project (it shows
// minute 0 itself); the test fails when that does not happen within 20 s.
rc::VuvoDIVApp& start_after_autoload(AppFixture& fx);
// Gives the active mode the steps (minute, five values), all fading.
void give_steps(rc::VuvoDIVApp& app, std::initializer_list<std::pair<int, std::initializer_list<long long>>> steps);
// The texts of the five monitor percent labels.
QStringList monitor_texts(const rc::VuvoDIVApp& app);

}  // namespace rc::test

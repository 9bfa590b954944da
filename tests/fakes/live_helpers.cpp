/*
 * Works on the real main window: starts it and waits for the autoload's log line, swaps the active
 * mode's steps, and reads the monitor labels back as text.
 */
#include "fakes/live_helpers.h"

#include <QLabel>
#include <QTest>

#include "app/main_window.h"
#include "fakes/app_fixture.h"
#include "model/model.h"
#include "fakes/window_parts.h"

namespace rc::test {

rc::VuvoDIVApp& start_after_autoload(AppFixture& fx) {
    rc::VuvoDIVApp& app = fx.start();
    // A start that never finishes fails the test here rather than somewhere later.
    if (!QTest::qWaitFor([&] { return fx.log_text().contains(QString::fromUtf8("✓ Autoload: '")); }, 20000))
        QTest::qFail("the start-up autoload did not finish within 20 s", __FILE__, __LINE__);
    return app;
}

void give_steps(rc::VuvoDIVApp& app, std::initializer_list<std::pair<int, std::initializer_list<long long>>> steps) {
    // Whatever steps the mode had go first, so it ends up with just the given ones, in the given
    // order.
    app.active_slot_mode()->steps.clear();
    for (const auto& [minute, values] : steps) app.active_slot_mode()->steps.push_back(std::make_shared<rc::Step>(minute, values));
}

QStringList monitor_texts(const rc::VuvoDIVApp& app) {
    QStringList out;
    for (QLabel* l : rc::test::monitor_pct_labels(app)) out << l->text();
    return out;
}

}  // namespace rc::test

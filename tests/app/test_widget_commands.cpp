// The widgets' commands reach the window: each button of the sidebars and of the system window,
// pressed on the real main window, runs the window's operation inside the press.
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>

#include "app/main_window.h"
#include "fakes/app_fixture.h"
#include "fakes/live_helpers.h"
#include "fakes/window_parts.h"
#include "ui/analysis/device_management.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/effects/template_configurator_window.h"
#include "ui/link/window_network_manager.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/sidebars/slot_dialogs.h"

using namespace rc;

namespace {

// A press on the window's widgets and what the window's operation left right after it.
struct Press {
    // Does any set-up the row needs, such as adding a slot or opening a window, and then operates
    // the widget itself.
    std::function<void(VuvoDIVApp&)> press;
    // Evaluated before the press, where it must be false, and again after it, where it must be
    // true. It should therefore only look at the window and change nothing.
    std::function<bool(VuvoDIVApp&)> done;
};

// Slots before the press, for the rows that add one.
size_t slots_before = 0;

// The table is built on the first call and then shared by the data function and the test, with the
// row name as the key between them. A std::map sorts by that key, so the rows run in name order
// and not in the order written here.
const std::map<QString, Press>& presses() {
    static const std::map<QString, Press> table = {
        {"new preset",
         {[](VuvoDIVApp& app) { test::sidebar(app)->btn_slot_new->click(); },
          [](VuvoDIVApp& app) { return app.findChild<AddSlotDialog*>() != nullptr; }}},
        {"rename",
         {[](VuvoDIVApp& app) { test::sidebar(app)->btn_slot_name->click(); },
          [](VuvoDIVApp& app) { return app.findChild<RenameSlotDialog*>() != nullptr; }}},
        {"delete",
         {[](VuvoDIVApp& app) {
              // The check looks for the dialog alone, so the slot added here does not disturb it.
              app.copy_mode();
              test::sidebar(app)->btn_slot_delete->click();
          },
          [](VuvoDIVApp& app) { return app.findChild<DeleteSlotDialog*>() != nullptr; }}},
        {"copy",
         {[](VuvoDIVApp& app) { test::sidebar(app)->btn_slot_copy->click(); },
          [](VuvoDIVApp& app) { return app.open_project()->modes.size() == slots_before + 1; }}},
        {"slot button",
         {[](VuvoDIVApp& app) {
              // The copy guarantees a second slot, and going back to slot 0 makes the press on
              // button 1 a real change of slot.
              app.copy_mode();
              app.select_profile(app.open_project()->modes, 0);
              test::sidebar(app)->mode_buttons.at(1)->click();
          },
          [](VuvoDIVApp& app) {
              // The slot count keeps this false before the press even if slot 1 is already active,
              // because the copy has not been made yet.
              return app.open_project()->modes.size() == slots_before + 1 && app.active_slot_index() == 1 &&
                     app.active_slot_mode() == app.open_project()->modes.at(1);
          }}},
        {"slot right click",
         {[](VuvoDIVApp& app) {
              // The active slot gets two known steps, at 6:00 (360) and 20:00 (1200), before its
              // button is pressed.
              test::give_steps(app, {{360, {10, 20, 30, 40, 50}}, {1200, {0, 0, 0, 0, 0}}});
              // A simulated mouse event is needed here because click() cannot carry the right
              // button.
              QTest::mouseClick(test::sidebar(app)->mode_buttons.at(app.active_slot_index()), Qt::RightButton);
          },
          [](VuvoDIVApp& app) {
              // The window must also be aimed at the clicked slot, so one opened for another slot
              // does not pass.
              auto* window = app.findChild<TemplateConfiguratorWindow*>();
              return window && window->target() == app.active_slot_mode();
          }}},
        {"Wi-Fi config",
         {[](VuvoDIVApp& app) { emit test::sidebar(app)->btn_toggle_wifi_view->clicked(); },
          [](VuvoDIVApp& app) { return app.network() && app.network()->wifi_popup; }}},
        {"cloud drift",
         {[](VuvoDIVApp& app) { test::right_sidebar(app)->btn_clouds_toggle->click(); },
          [](VuvoDIVApp& app) { return test::right_sidebar(app)->clouds_active; }}},
        {"thunderstorm",
         {[](VuvoDIVApp& app) { test::right_sidebar(app)->btn_storm_toggle->click(); },
          [](VuvoDIVApp& app) { return test::right_sidebar(app)->storm_active; }}},
        {"acclimatisation",
         {[](VuvoDIVApp& app) { test::right_sidebar(app)->btn_acclim_toggle->click(); },
          [](VuvoDIVApp& app) { return app.acclimatizing(); }}},
        {"AI assistant",
         {[](VuvoDIVApp& app) { test::right_sidebar(app)->btn_open_ai->click(); },
          [](VuvoDIVApp& app) {
              auto* dialog = app.findChild<AiPromptDialog*>();
              // The application must hand out this dialog's own prompt box, not merely have a
              // dialog open.
              return dialog && app.prompt_box() == dialog->prompt_box;
          }}},
        {"system window Wi-Fi",
         {[](VuvoDIVApp& app) {
              // The Wi-Fi button belongs to the system window, which therefore has to be opened
              // first.
              app.open_system_management();
              app.system_management()->btn_wifi->click();
          },
          // The window closes first; the pop-up follows from the event loop.
          [](VuvoDIVApp& app) { return app.network() && app.network()->wifi_popup; }}},
    };
    return table;
}

}  // namespace

class TestWidgetCommands : public QObject {
    Q_OBJECT

private slots:
    void a_press_runs_the_windows_operation_data() {
        QTest::addColumn<QString>("press");
        // Only the name travels as test data; the two functions are looked up again in presses().
        for (const auto& [name, row] : presses()) QTest::newRow(qPrintable(name)) << name;
    }

    void a_press_runs_the_windows_operation() {
        QFETCH(QString, press);
        const Press& row = presses().at(press);
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        // Must be set after the start and before the first done(), since the "copy" and "slot
        // button" rows count from it.
        slots_before = app.open_project()->modes.size();
        // Without this a row whose result already holds at the start would pass with a dead
        // button.
        QVERIFY(!row.done(app));
        row.press(app);
        // This one row may wait for the event loop. The others are checked with no event
        // processing in between, so an operation that was merely queued by the press would fail
        // them.
        if (press == QLatin1String("system window Wi-Fi")) QTRY_VERIFY(row.done(app));
        else QVERIFY(row.done(app));
    }

    // The panel's own upload goes through the link it was built with: without one nothing is sent.
    void the_panels_upload_needs_its_link() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        test::give_steps(app, {{360, {10, 20, 30, 40, 50}}});
        // Both sidebars share the window, the habitat and the steps given above, so the last
        // argument alone accounts for the different results. They are locals without a parent and
        // go before the fixture does.
        RightProControlSidebar unlinked(nullptr, app, app.habitat(), nullptr);
        QVERIFY(!unlinked.execute_hardware_upload());
        RightProControlSidebar linked(nullptr, app, app.habitat(), app.network());
        QVERIFY(linked.execute_hardware_upload());
    }
};

QTEST_MAIN(TestWidgetCommands)
#include "test_widget_commands.moc"

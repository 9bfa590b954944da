// Biotope templates, live fades, the weather sync and the template configurator on the real main
// window: the overrides the fades send are recorded, the weather comes from the real curl and a
// loopback weather stand-in.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <mutex>

#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "effects/live_fade.h"
#include "fakes/app_fixture.h"
#include "sim/fake_weather_service.h"
#include "fakes/live_helpers.h"
#include "fakes/scoped.h"
#include "model/model.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/effects/template_configurator_window.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "fakes/window_parts.h"

using namespace rc;

namespace {

// Records what the window's fades send, without waiting between steps.
struct FadeRecorder {
    // Guards sends: the send hook appends while a fade is running, and the test may be reading the
    // list through all() at the same moment.
    std::mutex mutex;
    // One entry per send in the order sent, each holding the channel values of that step. It only
    // grows, so a size taken earlier stays a valid start index for later searches.
    std::vector<std::vector<int>> sends;
    // Held by reference, so the window must outlive the recorder. Each test declares the recorder
    // after the fixture, which makes it go first when the test ends.
    VuvoDIVApp& app;
    // Fades still running when a test ends stop calling this recorder.
    ~FadeRecorder() { app.fades()->detach(); }
    // The recorder has to exist before the action that starts a fade, or the first steps would go
    // through the previous hooks and be missing from the count.
    explicit FadeRecorder(VuvoDIVApp& app_) : app(app_) {
        FadeHooks hooks;
        // The hook keeps a bare pointer to this recorder, which is why the destructor detaches the
        // fades and why the object has to stay at its address.
        hooks.send = [this](const std::vector<int>& v) {
            std::lock_guard lock(mutex);
            sends.push_back(v);
        };
        // A log line may still be queued when the window is destroyed. The guarded pointer turns
        // null then, and the check inside the queued call drops the line.
        QPointer<VuvoDIVApp> window(&app);
        // The line is handed over to the application object's thread, because log_message belongs
        // to a window and a fade may report from elsewhere. The text and level are captured by
        // value since they are used after the hook has returned.
        hooks.log = [window](const std::string& t, const std::string& level) {
            QMetaObject::invokeMethod(qApp, [window, t, level] {
                if (window) window->log_message(t, level);
            });
        };
        // With no wait between steps a fade announced as 5.0 s ends almost at once. The price is
        // that fades meant to follow one another in time can overlap here.
        hooks.sleep = [](double) {};
        app.fades()->set_hooks(hooks);
    }
    // Returns a copy made under the lock, so callers can compare and search it while further sends
    // arrive.
    std::vector<std::vector<int>> all() {
        std::lock_guard lock(mutex);
        return sends;
    }
};

// Names in slot order, so comparisons with it check position as well as content. It needs an open
// project, as the pointer is used unchecked.
QStringList slot_names(const VuvoDIVApp& app) {
    QStringList out;
    for (const ModePtr& m : app.open_project()->modes) out << QString::fromStdString(m->name);
    return out;
}

}  // namespace

class TestBiotopeApp : public QObject {
    Q_OBJECT
private slots:
    // Follows the first button press from slot creation to the end of its fade, then checks that
    // pressing a template that already has a slot neither rebuilds nor fades it.
    void template_creates_selects_and_fades() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        FadeRecorder rec(app);
        QVERIFY(!app.biotope_places_set());

        rc::test::right_sidebar(app)->btn_amazonas->click();
        QCOMPARE(slot_names(app), QStringList{"Amazonas-Wildnis-PRO"});  // the empty "Modus 1" made room
        QCOMPARE(app.active_slot_mode(), app.open_project()->modes[0]);
        QCOMPARE(app.active_slot_mode()->steps.size(), size_t{8});
        QVERIFY(app.biotope_places_set());
        QCOMPARE(rc::test::curve_editor(app)->mode, app.active_slot_mode());
        // The number of sends is final only once no fade is running, so this wait has to come
        // before the count.
        QTRY_COMPARE_WITH_TIMEOUT(app.fades()->running(), 0, 20000);
        // One fade sends exactly 100 times, and the last send is the target itself rather than a
        // value just short of it.
        QCOMPARE(rec.all().size(), size_t{100});
        QCOMPARE(rec.all().back(), (std::vector<int>{90, 85, 80, 30, 20}));
        // Log lines reach the window through the event loop, hence the polling. The starting line
        // was posted before this one, so the next check can look for it without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QString::fromUtf8("✓ Transition complete. New light profile applied.")), 10000);
        QVERIFY(fx.log_text().contains(QString::fromUtf8("🌓 Initiating smooth profile transition over 5.0s...")));

        // A second press only selects; a different template is appended.
        app.active_slot_mode()->steps.pop_back();
        // One step was just removed from the first template by hand; the later check uses that as
        // a mark to tell an untouched slot from a rebuilt one.
        rc::test::right_sidebar(app)->btn_marine->click();
        QCOMPARE(slot_names(app), (QStringList{"Amazonas-Wildnis-PRO", "Marine-Coral-PRO"}));
        QCOMPARE(app.active_slot_index(), 1);
        // The second template's fade has to finish before the count is stored, otherwise its
        // remaining sends would look like a fade caused by the next press.
        QTRY_COMPARE_WITH_TIMEOUT(app.fades()->running(), 0, 20000);
        const size_t sent = rec.all().size();
        rc::test::right_sidebar(app)->btn_amazonas->click();
        QCOMPARE(app.active_slot_index(), 0);
        // The template brings 8 steps and one was popped, so 7 means the slot was left alone,
        // while 8 would mean it was filled again.
        QCOMPARE(app.active_slot_mode()->steps.size(), size_t{7});  // untouched
        // Nothing can be polled for when nothing should happen. A short pause gives a wrongly
        // started fade time to send, which it would do quickly without waits.
        QTest::qWait(100);
        QCOMPARE(rec.all().size(), sent);  // nothing faded
    }

    void lone_modus_1_is_replaced_only_while_empty_data() {
        QTest::addColumn<bool>("with_steps");
        QTest::addColumn<QStringList>("expected_slots");
        // Both rows start with a single slot named "Modus 1" and differ in whether it has a step.
        // The name alone must not be enough to replace it, or a user's own schedule would be lost.
        QTest::newRow("empty: replaced") << false << QStringList{"Amazonas-Wildnis-PRO"};
        QTest::newRow("with steps: kept") << true << QStringList{"Modus 1", "Amazonas-Wildnis-PRO"};
    }
    void lone_modus_1_is_replaced_only_while_empty() {
        QFETCH(bool, with_steps);
        QFETCH(QStringList, expected_slots);
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        FadeRecorder rec(app);
        // A single step at minute 600 (10:00) is enough for the slot to count as used.
        if (with_steps) test::give_steps(app, {{600, {50, 50, 50, 50, 50}}});
        QVERIFY(app.apply_quick_template("amazonas"));
        QCOMPARE(slot_names(app), expected_slots);
    }

    // Adds templates well past a handful of slots with fading switched off, and ends on an id that
    // has no steps.
    void no_cap_on_slots_and_no_fade_without_steps_or_fading() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        FadeRecorder rec(app);
        // A configurator save with the fade box off.
        // (The configurator opens only on a slot with steps; what it saves names the active slot.)
        auto with_steps = std::make_shared<Mode>("With steps");
        // The popup opens no window for a mode without points, so this helper mode needs one. It
        // is never added to the project and does not count as a slot.
        with_steps->steps.push_back(std::make_shared<Step>(600, std::vector<long long>{50, 50, 50, 50, 50}, true));
        app.open_template_config_popup("amazonas", with_steps);
        auto* configurator = app.findChild<TemplateConfiguratorWindow*>();
        QVERIFY(configurator);
        // Emitting the signal directly stands for a save: the false switches fading off for the
        // templates applied afterwards, while the weather switch is passed back as it was.
        emit configurator->settings_applied(app.active_slot_mode(), false, app.weather_engine_on());
        configurator->close();
        // With a second slot present "Modus 1" is no longer alone, so it stays although it is
        // empty.
        app.open_project()->modes.push_back(std::make_shared<Mode>("Second"));
        for (const char* id : {"amazonas", "marine_coral", "malawi_cichlid", "tanganjika", "asia_blackwater", "aquascaping", "marine"})
            app.apply_quick_template(id);
        app.apply_quick_template("other");  // selects the same "Template-PRO"
        // Two slots existed before the loop and seven ids each added one: 2 + 7 = 9. The id
        // "other" resolves to the same slot name as "marine" and adds none.
        QCOMPARE(app.open_project()->modes.size(), size_t{9});
        QCOMPARE(QString::fromStdString(app.active_slot_mode()->name), QString("Template-PRO"));
        QVERIFY(app.active_slot_mode()->steps.empty());
        // The slot still carries the text written for "marine", which shows that "other" selected
        // the existing slot instead of rewriting it.
        QCOMPARE(*app.active_slot_mode()->description, std::string("Preset template for marine aquariums."));
        QTest::qWait(100);
        QVERIFY(rec.all().empty());
    }

    // Each row gives the service's reply, the log line it must lead to, and values that must be
    // sent after the press.
    void weather_sync_with_real_curl_data() {
        QTest::addColumn<QString>("reply");  // empty: the service is not there
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<QString>("line");
        // Left empty where the micro-climate is simulated: its values are not fixed, so those rows
        // check that something was sent but not what.
        QTest::addColumn<std::vector<int>>("last_sent");
        // Shading to 70% acts on each channel of the full light {100, 50, 50, 50, 100}, which
        // gives {70, 35, 35, 35, 70}.
        QTest::newRow("clouds at the reef") << R"({"current": {"cloud_cover": 75, "weather_code": 3}})" << 0
                                           << "☁️ Cloud coverage shading applied: 70% light intensity in Great Barrier Reef."
                                           << std::vector<int>{70, 35, 35, 35, 70};
        QTest::newRow("clear sky") << R"({"current": {"cloud_cover": 5, "weather_code": 0}})" << 0
                                   << "☀️ Clear tropical sun over Great Barrier Reef. Applying peak spectrum."
                                   << std::vector<int>{100, 50, 50, 50, 100};
        // The weather code decides here: with 10% cloud cover there is no shading, so after the
        // flashes the light returns to the full day values.
        QTest::newRow("thunderstorm") << R"({"current": {"cloud_cover": 10, "weather_code": 96}})" << 0
                                      << "⛈️ Warning: Thunderstorm active in Great Barrier Reef! Starting Plasma Sequence..."
                                      << std::vector<int>{100, 50, 50, 50, 100};
        // The reply comes after 6000 ms, later than the request waits. The request itself still
        // arrives, so the check for exactly one request holds for this row too.
        QTest::newRow("time-out: micro-climate") << R"({"current": {}})" << 6000
                                                 << "🌦️ Station busy. Simulating real-time micro-climate for Great Barrier Reef..."
                                                 << std::vector<int>{};
        QTest::newRow("no service: micro-climate") << "" << 0
                                                   << "🌦️ Station busy. Simulating real-time micro-climate for Great Barrier Reef..."
                                                   << std::vector<int>{};
    }
    void weather_sync_with_real_curl() {
        QFETCH(QString, reply);
        QFETCH(int, delay_ms);
        QFETCH(QString, line);
        QFETCH(std::vector<int>, last_sent);
        // The service and the variable's scope are declared before the fixture, so both are still
        // there while the window is being torn down.
        test::FakeWeatherService service("127.0.0.32");
        QVERIFY(service.ok());
        if (!reply.isEmpty()) service.answer(reply.toStdString(), 200, delay_ms);
        // Without a reply the request goes to a loopback address where this test starts no
        // service, so the connection fails instead of timing out on a slow answer.
        const std::string url = reply.isEmpty() ? "http://127.0.0.33:9/v1/forecast" : service.url();
        test::ScopedEnv env({"REEFCANVAS_WEATHER_SERVICE_URL"});
        qputenv("REEFCANVAS_WEATHER_SERVICE_URL", QByteArray::fromStdString(url));
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        FadeRecorder rec(app);
        // The place asked for follows from the template slots. This one puts the station at the
        // Great Barrier Reef, which the expected log lines and the request's coordinates rely on.
        app.apply_quick_template("marine_coral");
        QTRY_COMPARE_WITH_TIMEOUT(app.fades()->running(), 0, 20000);
        // Sends up to here belong to the template's own fade. Later searches start behind them, so
        // that fade cannot satisfy a check meant for the weather press.
        const size_t before = rec.all().size();

        rc::test::right_sidebar(app)->btn_weather_sync->click();
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(line), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rec.all().size() > before, 20000);
        // The recorder skips the fades' waits, so a storm's flashes and its fade back to the day's
        // light may interleave here (the real waits keep them apart): wait for the values the press
        // ends on to have been sent, not for them to be the very last ones.
        const auto sent_target = [&rec, &last_sent, before] {
            const auto all = rec.all();
            return std::find(all.begin() + long(before), all.end(), last_sent) != all.end();
        };
        if (!last_sent.empty()) QTRY_VERIFY_WITH_TIMEOUT(sent_target(), 40000);
        // Also lets the storm's remaining fades end before the recorder and the window go away.
        QTRY_COMPARE_WITH_TIMEOUT(app.fades()->running(), 0, 40000);
        QVERIFY(fx.log_text().contains(QString::fromUtf8("📡 Requesting real-time satellite data for Great Barrier Reef...")));
        if (!reply.isEmpty()) {
            QCOMPARE(service.requests().size(), size_t{1});
            QCOMPARE(service.requests()[0].path,
                     std::string("/v1/forecast?latitude=-18.2871&longitude=147.6992&current=cloud_cover,weather_code"));
        }
    }

    // The service would answer with a clear sky, so the micro-climate line can only come from curl
    // not being found.
    void weather_sync_without_curl_on_the_path() {
        test::FakeWeatherService service("127.0.0.34");
        service.answer_current(5, 0);
        test::ScopedEnv env({"REEFCANVAS_WEATHER_SERVICE_URL"});
        qputenv("REEFCANVAS_WEATHER_SERVICE_URL", QByteArray::fromStdString(service.url()));
        // Kept to be put back by hand. That happens after the fallback line has appeared, because
        // an earlier restore could let the lookup find curl after all.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "");
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        FadeRecorder rec(app);
        rc::test::right_sidebar(app)->btn_weather_sync->click();
        // No template slot in this run: every biotope is placed at Manaus.
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QString::fromUtf8("🌦️ Station busy. Simulating real-time micro-climate for Manaus, Brazil...")), 20000);
        qputenv("PATH", path);
        // No request arrived, so the weather is not fetched by some other route when curl is
        // missing.
        QVERIFY(service.requests().empty());
        QTRY_COMPARE_WITH_TIMEOUT(app.fades()->running(), 0, 40000);
    }

    // Takes the configurator through a full round: opened by a right click, changed, saved, then
    // opened again on the saved mode with a different id.
    void configurator_from_a_template_button() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        FadeRecorder rec(app);
        // The right click creates the template's slot and opens the window before it returns.
        // Though modal, the window does not block the caller, so the test can go on working with
        // it.
        QTest::mouseClick(rc::test::right_sidebar(app)->btn_malawi, Qt::RightButton);
        auto* window = app.findChild<TemplateConfiguratorWindow*>();
        QVERIFY(window);
        QVERIFY(window->isModal() || window->windowModality() == Qt::ApplicationModal);
        QCOMPARE(window->windowTitle(), QString::fromUtf8("⚙️ Interactive Template Configurator"));
        QCOMPARE(QString::fromStdString(window->target()->name), QString("Malawi-Cichlid-PRO"));
        QCOMPARE(label_text(window->lbl_start), QString("06:30"));
        QCOMPARE(label_text(window->lbl_end), QString("21:30"));
        QCOMPARE(window->value_of(window->channel_sliders[0]), 85);
        QCOMPARE(label_text(window->channel_labels[2]), QString("5%"));
        QCOMPARE(window->value_of(window->channel_sliders[3]), 10);
        QVERIFY(!window->var_fade->isChecked());
        window->grab().save(fx.work_dir() + "/configurator.png");

        // Slider values are minutes of the day: 480 is 08:00 and 1380 is 23:00, the times the
        // success line must show after saving.
        window->set_value(window->sl_start, 480);
        window->set_value(window->sl_end, 1380);
        // A peak below the moon light's cap of 25, so the saved night value shows that the smaller
        // of the two is used.
        window->set_value(window->channel_sliders[4], 10);
        window->var_fade->setChecked(true);
        window->var_weather->setChecked(true);
        window->btn_save->click();
        // The closed window is deleted through the event loop, so its disappearance is polled for.
        // The old pointer must not be used after this and is looked up anew below.
        QTRY_VERIFY_WITH_TIMEOUT(!app.findChild<TemplateConfiguratorWindow*>(), 10000);

        const ModePtr m = app.open_project()->modes[0];
        std::vector<int> minutes;
        for (const auto& s : m->steps) minutes.push_back(s->time_min);
        // The ramps take 90 minutes: 480 + 90 = 570 and 1380 - 90 = 1290. Points at 0 and 1440
        // close the day at both ends.
        QCOMPARE(minutes, (std::vector<int>{0, 480, 570, 1290, 1380, 1440}));
        QCOMPARE(m->steps[4]->brightness, (std::vector<int>{0, 0, 0, 0, 10}));  // moon light min(25, 10)
        QVERIFY(m->steps[2]->fade);
        // Saving marks the mode as not uploaded, since the schedule has just changed.
        QCOMPARE(m->is_uploaded, std::optional<bool>(false));
        QCOMPARE(m->weather_sync, std::optional<bool>(true));
        QCOMPARE(app.template_fading(), std::optional<bool>(true));
        QVERIFY(app.weather_engine_on());
        QVERIFY(fx.log_text().contains(QString::fromUtf8("[SUCCESS] 💾 Preset updated! Photoperiod: 08:00 to 23:00")));
        QCOMPARE(label_text(rc::test::sidebar(app)->lbl_status_weather), QString::fromUtf8("🛰️ WEATHER ON"));

        // Reopened from the slot list: the saved peaks and switches, the times at their start again.
        app.open_template_config_popup("malawi-cichlid-pro", m);
        window = app.findChild<TemplateConfiguratorWindow*>();
        QVERIFY(window);
        QCOMPARE(label_text(window->lbl_start), QString("06:30"));
        QCOMPARE(window->value_of(window->channel_sliders[4]), 10);
        QVERIFY(window->var_fade->isChecked() && window->var_weather->isChecked());
        window->btn_save->click();
        // The channel's peak is still 10 as in the first save, but this id gets no moon light, so
        // the step at the end of the photoperiod drops to 0. The mode is written during the click,
        // so no wait is needed.
        QCOMPARE(app.open_project()->modes[0]->steps[4]->brightness, (std::vector<int>{0, 0, 0, 0, 0}));  // no moon id
    }

    // The popup call without a mode still creates and selects the template's slot; the missing
    // points stop just the window from opening.
    void configurator_opens_no_window_without_points() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        app.open_template_config_popup("marine");
        QCOMPARE(QString::fromStdString(app.active_slot_mode()->name), QString("Template-PRO"));
        QVERIFY(!app.findChild<TemplateConfiguratorWindow*>());
    }
};

// Widgets need a full QApplication, which this macro creates. The moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestBiotopeApp)
#include "test_biotope_app.moc"

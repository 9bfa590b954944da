// The effect engines, the effect chain, the acclimatisation dimming, the habitat-care engine and
// the simulation clock's arithmetic, with scripted random draws, clock and dates.
#include <QDate>
#include <QTest>

#include <limits>

#include <deque>

#include "effects/acclimatisation.h"
#include "effects/hardware_effects.h"
#include "effects/simulation_clock.h"
#include "effects/tankwarden_engine.h"

using namespace rc;

using Values = std::vector<double>;
// Lets QTest store the vector in a data column and hand it back through QFETCH.
Q_DECLARE_METATYPE(Values)

namespace {

// A random source that replays the given draws (and fails the test when it runs dry).
RandomSource draws(std::deque<double> sequence) {
    // Shared, because a std::function may be copied on its way into an engine. With a queue of its
    // own each copy would replay the draws from the beginning.
    auto queue = std::make_shared<std::deque<double>>(std::move(sequence));
    return [queue]() {
        if (queue->empty()) {
            // qFail records the failure but does not leave the function, so a value still has to
            // be returned.
            QTest::qFail("random source ran dry", __FILE__, __LINE__);
            return 0.0;
        }
        const double d = queue->front();
        queue->pop_front();
        return d;
    };
}

// A fixed time in seconds. The start times in the JSON rows are built around it: 1699913600 is one
// day earlier and 1700086400 one day later.
constexpr double NOW = 1'700'000'000.0;
constexpr double DAY = 86400.0;

}  // namespace

class TestEffects : public QObject {
    Q_OBJECT
private slots:
    void cloud_factor_data() {
        QTest::addColumn<double>("minute");
        QTest::addColumn<double>("factor");
        // At minute 0 the wave is 0 * 0.7 + 1 * 0.3 = 0.3. Moved into 0..1 that is 0.65, and 1 -
        // 0.65 * 0.35 = 0.7725.
        QTest::newRow("midnight: sine 0, cosine 0.3") << 0.0 << 0.7725;
        // A wrapped minute would give 0.7725 again, as at midnight.
        QTest::newRow("1440 is not wrapped to 0") << 1440.0 << 0.8773;
        // Spells out the formula with the angles already multiplied: 720 * 0.12 = 86.4 for the
        // sine and 720 * 0.05 = 36 for the cosine.
        QTest::newRow("noon") << 720.0 << 1.0 - ((std::sin(86.4) * 0.7 + std::cos(36.0) * 0.3 + 1.0) / 2.0) * 0.35;
    }
    void cloud_factor() {
        QFETCH(double, minute);
        QFETCH(double, factor);
        // The tolerance matches expected values written with four decimals.
        QVERIFY(qAbs(CloudDriftEngine().calculate_cloud_factor(minute) - factor) < 5e-5);
    }

    // The weights 0.7 and 0.3 keep the wave within -1..1, so the factor runs from 1 - 0.35 = 0.65
    // up to 1.0. The narrow inner limits show that a day comes close to both ends.
    void cloud_factor_stays_in_its_band_over_the_day() {
        const CloudDriftEngine engine;
        // Both start outside the possible band, so the first sample replaces them.
        double lo = 2, hi = -1;
        for (int m = 0; m < 1440; ++m) {
            const double f = engine.calculate_cloud_factor(m);
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        QVERIFY(lo >= 0.65 && lo < 0.651);
        QVERIFY(hi <= 1.0 && hi > 0.999);
    }

    void lightning_data() {
        QTest::addColumn<double>("dice");
        QTest::addColumn<Values>("in");
        QTest::addColumn<Values>("out");
        const Values base{10, 70, 30, 40, 50};
        // There are two strict thresholds on one draw: above 0.94 the first two channels go to
        // 100, above 0.88 they are raised to at least 60 and 40. The other three channels are
        // never touched.
        QTest::newRow("full flash above 0.94") << 0.9400001 << base << Values{100, 100, 30, 40, 50};
        // The first channel rises from 10 to 60, while the second keeps its 70 because it is
        // already above 40.
        QTest::newRow("exactly 0.94 is only partial") << 0.94 << base << Values{60, 70, 30, 40, 50};
        QTest::newRow("partial keeps higher values") << 0.9 << Values{80, 50, 1, 2, 3} << Values{80, 50, 1, 2, 3};
        QTest::newRow("partial raises lower values") << 0.9 << Values{0, 0, 0, 0, 0} << Values{60, 40, 0, 0, 0};
        QTest::newRow("exactly 0.88 is no flash") << 0.88 << base << base;
        QTest::newRow("no flash") << 0.1 << base << base;
    }
    void lightning() {
        QFETCH(double, dice);
        QFETCH(Values, in);
        QFETCH(Values, out);
        const Values original = in;
        // Exactly one draw is supplied, so an engine that drew twice for one strobe would fail the
        // test.
        const ThunderstormEngine engine(draws({dice}));
        QCOMPARE(engine.inject_lightning_strobe(in), out);
        // The engine must work on a copy: the caller's values are compared with what they were
        // before the call.
        QCOMPARE(in, original);
    }

    void habitat_lookup() {
        QCOMPARE(HABITATS().size(), size_t{6});
        QCOMPARE(habitat_for("amazon_v1").blue_limit, 80);
        // Limits differ between habitats, so a lookup that returned one entry for all ids would
        // show up here.
        QCOMPARE(habitat_for("lake_malawi_v1").blue_limit, 90);
        // Ids used for the quick templates are not habitat ids. They fall back to the generic
        // entry, as does an empty id, so the lookup has a result for unknown input.
        for (const char* id : {"amazonas", "marine_coral", "malawi_cichlid", "tanganjika", "asia_blackwater", "aquascaping", ""})
            QCOMPARE(habitat_for(id).id, std::string("generic"));
    }

    void pipeline_data() {
        QTest::addColumn<QString>("effects");
        QTest::addColumn<QString>("habitat");
        QTest::addColumn<double>("dice");
        QTest::addColumn<Values>("in");
        QTest::addColumn<Values>("out");
        // The third channel is at 95, above the 80 of the amazon_v1 habitat, so the habitat limit
        // is visible even with the effects off.
        const Values v{50, 50, 95, 50, 50};
        QTest::newRow("all off: only the blue limit") << "{}" << "amazon_v1" << 0.0 << v << Values{50, 50, 80, 50, 50};
        QTest::newRow("all off, generic keeps channel 3") << "{}" << "generic" << 0.0 << v << v;
        QTest::newRow("acclimatisation starting now: dark")
            << R"({"acclimation": {"enabled": true, "days": 2, "start_time": 1700000000}})" << "generic" << 0.0 << v
            << Values{0, 0, 0, 0, 0};
        // One of two days has passed, so the factor is 0.5. 15 * 0.5 = 7.5 is cut to 7 rather than
        // rounded to 8.
        QTest::newRow("acclimatisation one of two days: half, cut")
            << R"({"acclimation": {"enabled": true, "days": 2, "start_time": 1699913600}})" << "generic" << 0.0
            << Values{15, 15, 15, 15, 15} << Values{7, 7, 7, 7, 7};
        QTest::newRow("acclimatisation without start: dark") << R"({"acclimation": {"enabled": true}})" << "generic" << 0.0
                                                             << v << Values{0, 0, 0, 0, 0};
        // A start in the future counts as progress 0 and must not give negative light.
        QTest::newRow("acclimatisation starting later: dark")
            << R"({"acclimation": {"enabled": true, "days": 1, "start_time": 1700086400}})" << "generic" << 0.0 << v
            << Values{0, 0, 0, 0, 0};
        QTest::newRow("acclimatisation over") << R"({"acclimation": {"enabled": true, "days": 1, "start_time": 1600000000}})"
                                              << "generic" << 0.0 << v << v;
        // Zero days must not lead to a division by zero or to darkness; the light passes through
        // in full.
        QTest::newRow("0 days is a finished ramp") << R"({"acclimation": {"enabled": true, "days": 0, "start_time": 1700000000}})"
                                                   << "generic" << 0.0 << v << v;
        QTest::newRow("clouds need the weather switch") << R"({"weather": {"enabled": false, "cloud_drift": true}})"
                                                        << "generic" << 0.0 << v << v;
        // The factor at minute 0 is 0.7725: 80 becomes 61.8 and is cut to 61, and 100 becomes
        // 77.25 and is cut to 77.
        QTest::newRow("clouds at midnight") << R"({"weather": {"enabled": true, "cloud_drift": true}})" << "generic" << 0.0
                                            << Values{80, 80, 80, 80, 100} << Values{61, 61, 61, 61, 77};
        // The flash is applied after the shading, so the first two channels reach the full 100
        // while the rest stay at the shaded 61.
        QTest::newRow("lightning without the weather switch, not shaded")
            << R"({"weather": {"enabled": true, "cloud_drift": true, "thunderstorm": true}})" << "generic" << 0.99
            << Values{80, 80, 80, 80, 80} << Values{100, 100, 61, 61, 61};
        // The ramp has only just started and takes all channels to 0. The moon floor comes later
        // in the chain and lifts the fifth channel to 10.
        QTest::newRow("moon floor not dimmed by acclimatisation")
            << R"({"acclimation": {"enabled": true, "start_time": 1700000000}, "moon": {"enabled": true}})" << "generic"
            << 0.0 << v << Values{0, 0, 0, 0, 10};
        // The guard follows the moon floor: the channel is first raised from 0 to 10 and then
        // capped at 5.
        QTest::newRow("algae guard caps a moon floor") << R"({"moon": {"enabled": true}, "algae_guard": {"enabled": true, "max_blue": 5}})"
                                                       << "generic" << 0.0 << Values{0, 0, 0, 0, 0} << Values{0, 0, 0, 0, 5};
        // Without max_blue the cap is 90 and acts on the third and fifth channels, so the flash in
        // the first two survives. The flash also works without the weather's enabled key.
        QTest::newRow("algae guard default leaves a flash")
            << R"({"weather": {"thunderstorm": true}, "algae_guard": {"enabled": true}})" << "generic" << 0.99
            << Values{95, 95, 95, 95, 95} << Values{100, 100, 90, 95, 90};
    }
    void pipeline() {
        QFETCH(QString, effects);
        QFETCH(QString, habitat);
        QFETCH(double, dice);
        QFETCH(Values, in);
        QFETCH(Values, out);
        const Values original = in;
        // Two equal draws are supplied, since just an empty queue fails the test and draws left
        // over do not matter. The clock is held at NOW so the ramps give exact results.
        const EffectsPipeline chain(draws({dice, dice}), [] { return NOW; });
        QCOMPARE(chain.apply(in, Json::parse(effects.toStdString()), habitat.toStdString(), 0), out);
        // The chain must not write into the values it was given.
        QCOMPARE(in, original);
    }

    // The rows share the input {80, -5, 100, 150}, which has a value below and one above the valid
    // range to show where clamping takes place.
    void acclim_dimming_data() {
        QTest::addColumn<QString>("days");
        QTest::addColumn<double>("elapsed_days");
        QTest::addColumn<int>("kind");
        QTest::addColumn<Values>("out");
        const int dimmed = AcclimDimming::Dimmed;
        // The factor starts at 0.5 and grows to 1 over the period. Here 80 becomes 40, 150 becomes
        // 75, and the negative channel is clamped to 0.
        QTest::newRow("7 days, start") << "7 Days" << 0.0 << dimmed << Values{40, 0, 50, 75};
        // After 1 of 7 days the factor is 0.5 + 0.5 / 7, about 0.571: 80 gives 45.7 and is cut to
        // 45.
        QTest::newRow("7 days, 1 day") << "7 Days" << 1.0 << dimmed << Values{45, 0, 57, 85};
        // Halfway the factor is 0.75, so 150 gives 112.5 and is clamped to 100.
        QTest::newRow("7 days, 3.5 days") << "7 Days" << 3.5 << dimmed << Values{60, 0, 75, 100};
        QTest::newRow("14 days, 7 days") << "14 Days" << 7.0 << dimmed << Values{60, 0, 75, 100};
        // Once the period is over the values come back exactly as given, with neither -5 nor 150
        // clamped.
        QTest::newRow("7 days over") << "7 Days" << 7.0 << int(AcclimDimming::PeriodOver) << Values{80, -5, 100, 150};
        QTest::newRow("2.5 days read as a real number") << "2.5 Days" << 1.25 << dimmed << Values{60, 0, 75, 100};
        QTest::newRow("0 days is over at once") << "0 Days" << 0.0 << int(AcclimDimming::PeriodOver) << Values{80, -5, 100, 150};
        // The factor becomes 0.5 - 1 = -0.5. Positive inputs fall below 0 and are clamped, while
        // -5 turns into 2.5 and is cut to 2.
        QTest::newRow("clock set back: factor below 0") << "7 Days" << -14.0 << dimmed << Values{0, 2, 0, 0};
        // The values are the same as for a finished period, so the kind is what tells callers that
        // the text could not be read.
        QTest::newRow("unreadable days") << "Days" << 1.0 << int(AcclimDimming::Unchanged) << Values{80, -5, 100, 150};
        QTest::newRow("empty days") << "" << 1.0 << int(AcclimDimming::Unchanged) << Values{80, -5, 100, 150};
    }
    void acclim_dimming() {
        QFETCH(QString, days);
        QFETCH(double, elapsed_days);
        QFETCH(int, kind);
        QFETCH(Values, out);
        // The rc:: is needed because this test method has the same name and would otherwise hide
        // the function under test.
        const AcclimDimming d = rc::acclim_dimming({80, -5, 100, 150}, days.toStdString(), NOW - elapsed_days * DAY, NOW);
        QCOMPARE(int(d.kind), kind);
        QCOMPARE(d.values, out);
    }

    // The factor runs between 0 at new moon and 0.15 at full moon, rounded to three decimals.
    void moon_factor_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("factor");
        QTest::newRow("new moon") << QDate(2024, 1, 11) << 0.0;
        QTest::newRow("two weeks") << QDate(2024, 1, 25) << 0.149;
        QTest::newRow("full") << QDate(2024, 1, 26) << 0.15;
        QTest::newRow("next new moon") << QDate(2024, 2, 9) << 0.0;
        // A date before the reference gives a negative number of days, which must still land on a
        // valid phase.
        QTest::newRow("before the reference") << QDate(2023, 12, 31) << 0.127;
    }
    void moon_factor() {
        QFETCH(QDate, date);
        QFETCH(double, factor);
        // QCOMPARE allows next to no tolerance for doubles, and none to speak of near zero, so the
        // function has to deliver the rounded value itself.
        QCOMPARE(moon_factor_for(date), factor);
    }

    void habitat_engine_ticks_only_while_enabled() {
        // The engine reads this variable through a reference at each call, so assigning a new date
        // later moves its calendar.
        QDate today(2024, 1, 26);
        int algae_calls = 0;
        std::vector<std::string> lines;
        TankWardenEngine::Host host;
        // The level is put in front of the text, so a single string comparison covers both.
        host.log_message = [&](const std::string& text, const std::string& level) { lines.push_back(level + " " + text); };
        host.apply_algae_guard = [&] { ++algae_calls; };
        TankWardenEngine engine(host, [&] { return today; });
        QCOMPARE(lines, std::vector<std::string>{"ok 🌿 TankWarden: Engine geladen"});
        // Checked before the subscripts below, because subscripting a standard map adds a missing
        // key and would change the count.
        QCOMPARE(engine.modules.size(), size_t{2});

        engine.modules["moon_cycle"] = true;
        engine.modules["seasonal_light"] = true;
        engine.tick();
        // With the engine off a tick leaves both factors without a value, even though their
        // modules are on. Having no value is different from a factor of 0.
        QVERIFY(!engine.runtime_adjustments.moon_factor);
        QVERIFY(!engine.runtime_adjustments.season_factor);

        engine.enabled = true;
        engine.tick();
        QCOMPARE(*engine.runtime_adjustments.moon_factor, 0.15);
        QCOMPARE(*engine.runtime_adjustments.season_factor, 0.85);

        // Moon off gives 0.0; seasonal off keeps the last season factor.
        today = QDate(2024, 7, 26);
        // The date is now in July, where the season factor would be 1.0. A remaining 0.85
        // therefore shows that the old value was kept and not computed again.
        engine.modules["moon_cycle"] = false;
        engine.modules["seasonal_light"] = false;
        engine.tick();
        QCOMPARE(*engine.runtime_adjustments.moon_factor, 0.0);
        QCOMPARE(*engine.runtime_adjustments.season_factor, 0.85);
        QCOMPARE(algae_calls, 0);  // the tick never runs the algae check

        // The engine itself is on here, so what holds the callback back is the module switch
        // alone.
        engine.check_algae();
        QCOMPARE(algae_calls, 0);
        engine.modules["algae_guard"] = true;
        engine.check_algae();
        QCOMPARE(algae_calls, 1);
    }

    void season_factor() {
        // January comes first, hence the month - 1 below. December shares its factor with January
        // and February, so the winter spans the turn of the year.
        const double expected[] = {0.85, 0.85, 0.95, 0.95, 0.95, 1.0, 1.0, 1.0, 0.9, 0.9, 0.9, 0.85};
        for (int month = 1; month <= 12; ++month) QCOMPARE(season_factor_for(month), expected[month - 1]);
    }

    void clock_arithmetic() {
        QCOMPARE(sim_time_label(0), QString("00:00"));
        QCOMPARE(sim_time_label(1439), QString("23:59"));
        QCOMPARE(sim_time_label(754), QString("12:34"));
        // One tick moves the clock by a tenth of the speed in minutes: 32 gives 3.2, and 256 takes
        // 100 to 125.6.
        QCOMPARE(sim_advance(0.0, 32), 3.2);
        QCOMPARE(sim_advance(100.0, 256), 125.6);
        // The load is the mean over the channels, rounded to one decimal; the result is optional
        // because an empty list has no mean.
        QCOMPARE(*led_load({80, 80, 80, 80, 80}), 80.0);
        QCOMPARE(*led_load({10, 20, 30, 40, 25}), 25.0);
        QCOMPARE(*led_load({1, 0, 0, 0, 0}), 0.2);
        QCOMPARE(*led_load({1, 1, 0, 0, 0.25}), 0.4);  // 0.45 to the even digit
        QVERIFY(!led_load({}));
    }

    // Fractions are cut toward zero. Values beyond the int range are held at its limits, because
    // converting such a double directly is undefined in C++.
    void played_minute_data() {
        QTest::addColumn<double>("played");
        QTest::addColumn<int>("minute");
        QTest::newRow("mid-minute") << 625.7 << 625;
        QTest::newRow("just below zero cuts toward zero") << -0.5 << 0;
        QTest::newRow("far below the int range") << -1e10 << std::numeric_limits<int>::min();
        QTest::newRow("far above the int range") << 1e10 << std::numeric_limits<int>::max();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << std::numeric_limits<int>::max();
        // NaN compares false with any limit, so range checks alone would let it through; it needs
        // its own result.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
    }
    void played_minute() {
        QFETCH(double, played);
        QFETCH(int, minute);
        QCOMPARE(sim_minute(played), minute);
    }
};

// Nothing here opens a window, so this runs on a core application without needing a display.
QTEST_GUILESS_MAIN(TestEffects)
#include "test_effects.moc"

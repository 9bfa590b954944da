// Live fades with a recording sender, the template tables, the weather sync's decisions with
// scripted requests, draws and waits (plus the real curl against a loopback weather stand-in),
// and the configurator's point and flag rules.
#include <QTest>

#include <deque>
#include <mutex>

#include "effects/biotope_templates.h"
#include "effects/live_fade.h"
#include "effects/template_configurator.h"
#include "effects/weather_sync.h"
#include "sim/fake_weather_service.h"
#include "fakes/trickle_server.h"
#include "fakes/console_capture.h"

using namespace rc;

using Sends = std::vector<std::vector<int>>;
using Steps = Sends;  // rows: minute, then five values
// Runs the light effects with their outside world replaced by hooks, so that sends, waits, draws
// and log lines become plain lists to compare. Recorder supplies the hooks for fades, WeatherRun
// those for a weather press, which goes from slot name to place, request, parsed reply and finally
// fades. The curl tests instead start the real program, some of them against servers on the local
// machine. The template and configurator tests call their functions directly on modes and steps.
// The metatype declarations let the nested lists serve as test data columns.
Q_DECLARE_METATYPE(Sends)

Q_DECLARE_METATYPE(ChannelTargets)

namespace {

// Collects what a fade sends and logs. The hooks hold a pointer to this object, so it must outlive
// each fade that can still call them, and the mutex is needed because LiveFades can run several
// fades at once.
struct Recorder {
    std::mutex mutex;
    Sends sends;
    std::vector<std::string> lines;
    FadeHooks hooks() {
        FadeHooks h;
        h.send = [this](const std::vector<int>& v) {
            std::lock_guard lock(mutex);
            sends.push_back(v);
        };
        h.log = [this](const std::string& t, const std::string& level) {
            std::lock_guard lock(mutex);
            lines.push_back(level + " " + t);
        };
        // No waiting, so a fade of 5 s with its 100 steps finishes at once when run directly.
        h.sleep = [](double) {};
        return h;
    }
};

// Flattens steps to plain numbers, since comparing StepPtr values would compare pointers, not
// contents. A step at minute 330 with 10, 20, 30, 40, 60 becomes {330, 10, 20, 30, 40, 60}.
Steps as_rows(const std::vector<StepPtr>& steps) {
    Steps out;
    for (const StepPtr& s : steps) {
        std::vector<int> row{s->time_min};
        row.insert(row.end(), s->brightness.begin(), s->brightness.end());
        out.push_back(row);
    }
    return out;
}

ChannelTargets five(double a, double b, double c, double d, double e) {
    return {{"Channel 1", a}, {"Channel 2", b}, {"Channel 3", c}, {"Channel 4", d}, {"Channel 5", e}};
}

// A weather press with everything scripted: the reply, the draws, and a record of fades and waits.
struct WeatherRun {
    // Draws are taken from the front, with one queue for fractions and one for whole numbers, so a
    // test must list them in the order in which the sync asks for each kind.
    std::deque<double> units;
    std::deque<long long> ints;
    std::vector<std::pair<ChannelTargets, double>> fades;
    std::vector<double> sleeps;
    std::vector<std::string> lines;
    std::string url_seen;

    void run(const WeatherPress& press, CurlResult reply) {
        WeatherHooks h;
        h.fetch = [this, reply](const std::string& url) {
            url_seen = url;
            return reply;
        };
        h.fade = [this](const ChannelTargets& t, double s) { fades.emplace_back(t, s); };
        h.sleep = [this](double s) { sleeps.push_back(s); };
        h.random_unit = [this] {
            const double d = units.empty() ? 0.5 : units.front();
            if (!units.empty()) units.pop_front();
            return d;
        };
        h.random_int = [this](long long lo, long long hi) {
            // Without a script the lowest allowed value is drawn. A scripted value is clamped to
            // the range asked for, so it can't lead the sync to a state that a real draw couldn't
            // reach.
            const long long v = ints.empty() ? lo : ints.front();
            if (!ints.empty()) ints.pop_front();
            return std::clamp(v, lo, hi);
        };
        h.log = [this](const std::string& t, const std::string& level) { lines.push_back(level + " " + t); };
        run_weather_sync(press, h);
    }
};

WeatherPress amazon_press() {
    WeatherPress p;
    p.slot_name = "Amazonas-Wildnis-PRO";
    p.steps = make_template_mode("amazonas")->steps;
    p.matrix_set = true;
    p.service_url = "http://127.0.0.1:9/v1/forecast";
    return p;
}

}  // namespace

class TestBiotope : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the arithmetic: 20 sends per second, at least one, each holding start + (target
    // - start) * step / count cut to a whole number. For 0 to 85 over 5 s, index 49 is step 50 of
    // 100, so 42.5 is sent as 42; at index 1 the value 1.7 is sent as 1.
    void fade_steps_data() {
        QTest::addColumn<ChannelTargets>("start");
        QTest::addColumn<ChannelTargets>("targets");
        QTest::addColumn<double>("duration");
        QTest::addColumn<Sends>("picked");   // sends at the indexes in `at`
        QTest::addColumn<QList<int>>("at");
        QTest::addColumn<int>("count");
        QTest::newRow("first fade of a run") << ChannelTargets{} << five(90, 85, 80, 30, 20) << 5.0
                                             << Sends{{0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {45, 42, 40, 15, 10}, {90, 85, 80, 30, 20}}
                                             << QList<int>{0, 1, 49, 99} << 100;
        QTest::newRow("12 to 50 over 2 s") << ChannelTargets{{"Channel 1", 12.0}} << ChannelTargets{{"Channel 1", 50.0}} << 2.0
                                           << Sends{{12, 0, 0, 0, 0}, {31, 0, 0, 0, 0}, {50, 0, 0, 0, 0}} << QList<int>{0, 19, 39} << 40;
        QTest::newRow("duration 0: one step") << ChannelTargets{} << five(12.0, 0, 0, 0, 20.0) << 0.0
                                              << Sends{{12, 0, 0, 0, 20}} << QList<int>{0} << 1;
        QTest::newRow("below a twentieth: one step") << ChannelTargets{} << five(1, 2, 3, 4, 5) << 0.04 << Sends{{1, 2, 3, 4, 5}}
                                                     << QList<int>{0} << 1;
        // Channels with a stored level of 60 but no target go out as 0, yet their levels stay at
        // 60, which the loop over start checks.
        QTest::newRow("Channel 5 only: the others sent as 0")
            << five(60, 60, 60, 60, 60) << ChannelTargets{{"Channel 5", 0.0}} << 0.1 << Sends{{0, 0, 0, 0, 30}, {0, 0, 0, 0, 0}}
            << QList<int>{0, 1} << 2;
        QTest::newRow("a foreign key is faded but never sent")
            << ChannelTargets{} << ChannelTargets{{"Kanal 1", 80.0}, {"Channel 2", 40.0}} << 0.1 << Sends{{0, 20, 0, 0, 0}, {0, 40, 0, 0, 0}}
            << QList<int>{0, 1} << 2;
        QTest::newRow("already there: same list every step") << five(5, 5, 5, 5, 5) << five(5, 5, 5, 5, 5) << 0.15
                                                             << Sends{{5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}}
                                                             << QList<int>{0, 1, 2} << 3;
    }
    void fade_steps() {
        QFETCH(ChannelTargets, start);
        QFETCH(ChannelTargets, targets);
        QFETCH(double, duration);
        QFETCH(Sends, picked);
        QFETCH(QList<int>, at);
        QFETCH(int, count);
        FadeLevels levels;
        for (const auto& [k, v] : start) levels.set(k, v);
        Recorder rec;
        run_live_fade(levels, targets, duration, rec.hooks());
        QCOMPARE(int(rec.sends.size()), count);
        for (int i = 0; i < at.size(); ++i) QCOMPARE(rec.sends[at[i]], picked[i]);
        // Exact targets stored; keys without a target keep their level.
        for (const auto& [k, v] : targets) QCOMPARE(*levels.get(k), v);
        for (const auto& [k, v] : start) {
            const bool targeted = std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return t.first == k; });
            if (!targeted) QCOMPARE(*levels.get(k), v);
        }
        // The start line is checked for the two durations whose text is spelled out here; the
        // other rows leave it empty and skip the check.
        const std::string duration_text = duration == 5.0 ? "5.0" : duration == 2.0 ? "2.0" : "";
        if (!duration_text.empty()) QCOMPARE(rec.lines.front(), "info 🌓 Initiating smooth profile transition over " + duration_text + "s...");
        QCOMPARE(rec.lines.back(), std::string("ok ✓ Transition complete. New light profile applied."));
    }

    // Two fades run side by side on one set of levels. Neither cancels or shortens the other, so
    // both send their full count: 2.0 s gives 40 sends and 0.5 s gives 10.
    void two_fades_at_once_share_their_levels() {
        LiveFades fades;
        Recorder rec;
        FadeHooks hooks = rec.hooks();
        // Waits are fifty times shorter but not gone: the long fade must still be running when the
        // short one has ended, or Channel 1 would not finish at 90.
        hooks.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s / 50)); };
        fades.set_hooks(hooks);
        fades.fade(five(90, 85, 80, 30, 20), 2.0);
        fades.fade(ChannelTargets{{"Channel 1", 10.0}}, 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(fades.running(), 0, 20000);
        std::lock_guard lock(rec.mutex);
        QCOMPARE(int(rec.sends.size()), 40 + 10);
        QCOMPARE(std::count(rec.lines.begin(), rec.lines.end(), std::string("ok ✓ Transition complete. New light profile applied.")), 2);
        // The long fade ends on its own targets, which stand afterwards.
        QCOMPARE(*fades.levels().get("Channel 1"), 90.0);
        QCOMPARE(*fades.levels().get("Channel 5"), 20.0);

        // After detach a fade sends and logs nothing.
        rec.sends.clear();
        fades.detach();
        fades.fade(five(1, 1, 1, 1, 1), 1.0);
        QTest::qWait(50);
        QVERIFY(rec.sends.empty());
    }

    // A fade whose sender throws anything at all ends with one console line.
    void failing_fade_leaves_a_console_line() {
        rc::test::ConsoleCapture console;
        LiveFades fades;
        FadeHooks hooks;
        // An int is no std::exception, so a handler for that type would miss it and the fade needs
        // one that catches everything. The count of running fades must return to 0 after the
        // failure too.
        hooks.send = [](const std::vector<int>&) { throw 42; };
        hooks.log = [](const std::string&, const std::string&) {};
        hooks.sleep = [](double) {};
        fades.set_hooks(hooks);
        fades.fade(five(1, 1, 1, 1, 1), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(fades.running(), 0, 10000);
        QVERIFY2(console.text().contains("Live fade failed\n"), console.text().constData());
    }

    // The step count and the peaks pin each table down without repeating it here. An unknown id is
    // no error: it gives a mode named Template-PRO with no steps and peaks of 0.
    void templates_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("steps");
        QTest::addColumn<ChannelTargets>("peaks");
        QTest::newRow("amazonas") << "amazonas" << "Amazonas-Wildnis-PRO" << 8 << five(90, 85, 80, 30, 20);
        QTest::newRow("marine_coral") << "marine_coral" << "Marine-Coral-PRO" << 7 << five(100, 30, 10, 40, 100);
        QTest::newRow("malawi_cichlid") << "malawi_cichlid" << "Malawi-Cichlid-PRO" << 6 << five(85, 20, 5, 10, 60);
        QTest::newRow("tanganjika") << "tanganjika" << "Tanganjika-Rock-PRO" << 6 << five(95, 10, 0, 5, 75);
        QTest::newRow("asia_blackwater") << "asia_blackwater" << "Asia-Blackwater-PRO" << 8 << five(35, 90, 75, 15, 10);
        QTest::newRow("aquascaping") << "aquascaping" << "High-Tech-Aquascape-PRO" << 5 << five(100, 100, 100, 100, 100);
        QTest::newRow("other id") << "marine" << "Template-PRO" << 0 << five(0, 0, 0, 0, 0);
    }
    void templates() {
        QFETCH(QString, id);
        QFETCH(QString, slot);
        QFETCH(int, steps);
        QFETCH(ChannelTargets, peaks);
        // The pointer comparison at the end matters because steps are shared pointers: if two
        // modes shared them, editing one mode would alter the other.
        const ModePtr m = make_template_mode(id.toStdString());
        QCOMPARE(QString::fromStdString(m->name), slot);
        QCOMPARE(QString::fromStdString(*m->source_template), slot);
        QCOMPARE(*m->description, "Preset template for " + id.toStdString() + " aquariums.");
        QCOMPARE(*m->template_id, id.toStdString());
        QCOMPARE(m->is_uploaded, std::optional<bool>(false));
        QCOMPARE(int(m->steps.size()), steps);
        for (const StepPtr& s : m->steps) QVERIFY(s->fade);
        QCOMPARE(peak_targets(m->steps), peaks);
        // Each call builds its own steps.
        if (steps) QVERIFY(make_template_mode(id.toStdString())->steps[0] != m->steps[0]);
    }

    // The cap lowers a value but adds none: 90 becomes 15, while a step with four values stays at
    // four. The second call, with marine_coral, leaves the 15 alone.
    void fifth_channel_caps() {
        std::vector<StepPtr> s{std::make_shared<Step>(0, std::initializer_list<long long>{1, 1, 1, 1, 90}),
                               std::make_shared<Step>(5, std::initializer_list<long long>{1, 1, 1, 1})};
        apply_fifth_channel_cap("asia_blackwater", s);
        QCOMPARE(s[0]->brightness[4], 15);
        QCOMPARE(s[1]->brightness.size(), size_t{4});
        apply_fifth_channel_cap("marine_coral", s);
        QCOMPARE(s[0]->brightness[4], 15);
    }

    // The slot name is searched for biotope words in a fixed order and with exact case, and Manaus
    // is the fallback. "Aquascape Asia" holds two of them and goes to Borneo, since Asia is tried
    // first. With matrix false even a marine slot gives Manaus.
    void biotope_and_place_data() {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<QString>("place");
        QTest::newRow("marine slot") << "Marine-Coral-PRO" << true << "Great Barrier Reef";
        QTest::newRow("before any template slot: Manaus") << "Marine-Coral-PRO" << false << "Manaus, Brazil";
        QTest::newRow("Asia before Aquascape") << "Aquascape Asia" << true << "Kapuas Stream, Borneo";
        QTest::newRow("Amazonas first of all") << "Asia Amazonas" << true << "Manaus, Brazil";
        QTest::newRow("case-sensitive") << "marine tank" << true << "Manaus, Brazil";
        QTest::newRow("Modus 1") << "Modus 1" << true << "Manaus, Brazil";
        QTest::newRow("aquascape") << "High-Tech-Aquascape-PRO" << true << "Kyoto, Japan";
    }
    void biotope_and_place() {
        QFETCH(QString, slot);
        QFETCH(bool, matrix);
        QFETCH(QString, place);
        QCOMPARE(QString::fromStdString(biotope_place(biotope_for_slot_name(slot.toStdString()), matrix).name), place);
    }

    // The query is appended to the service address as it stands, so "u" is enough to test it.
    // Coordinates appear without padding zeros: -3.119, not -3.1190.
    void request_url() {
        QCOMPARE(weather_query_url("https://w.example/v1/forecast", biotope_place("marine_coral", true)),
                 std::string("https://w.example/v1/forecast?latitude=-18.2871&longitude=147.6992&current=cloud_cover,weather_code"));
        QCOMPARE(weather_query_url("u", biotope_place("amazonas", true)),
                 std::string("u?latitude=-3.119&longitude=-60.0217&current=cloud_cover,weather_code"));
    }

    void weather_reply_data() {
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("cloud");  // -1: no data
        QTest::addColumn<int>("code");
        // Fractions are cut, not rounded: 42.9 becomes 42.
        QTest::newRow("full") << 0 << R"( {"current": {"cloud_cover": 42.9, "weather_code": 95}} )" << 42 << 95;
        // A missing object or field counts as 0, whereas one that is present with the wrong type,
        // null included, makes the whole reply count as no data.
        QTest::newRow("no current: clear") << 0 << R"({"latitude": 1})" << 0 << 0;
        QTest::newRow("missing field") << 0 << R"({"current": {"weather_code": 3}})" << 0 << 3;
        QTest::newRow("curl failed") << 7 << R"({"current": {}})" << -1 << 0;
        QTest::newRow("not an object") << 0 << "[1, 2]" << -1 << 0;
        QTest::newRow("html") << 0 << "<html>busy</html>" << -1 << 0;
        QTest::newRow("cut off") << 0 << R"({"current": {"cloud_cover": 4)" << -1 << 0;
        QTest::newRow("empty") << 0 << "  " << -1 << 0;
        QTest::newRow("text value") << 0 << R"({"current": {"cloud_cover": "many"}})" << -1 << 0;
        QTest::newRow("current null") << 0 << R"({"current": null})" << -1 << 0;
        QTest::newRow("current a number") << 0 << R"({"current": 5})" << -1 << 0;
        QTest::newRow("current a list") << 0 << R"({"current": [40, 3]})" << -1 << 0;
        QTest::newRow("cover null") << 0 << R"({"current": {"cloud_cover": null, "weather_code": 3}})" << -1 << 0;
        QTest::newRow("code as text") << 0 << R"({"current": {"cloud_cover": 4, "weather_code": "95"}})" << -1 << 0;
        QTest::newRow("code true") << 0 << R"({"current": {"cloud_cover": 4, "weather_code": true}})" << -1 << 0;
        // Trailing spaces are valid JSON, so size alone separates the two rows. The object has 31
        // characters: with the pad it is 33 bytes short of 1 MiB, and 100 more take it 67 bytes
        // over.
        const QString pad = QString(1024 * 1024 - 64, QLatin1Char(' '));
        QTest::newRow("just under 1 MiB") << 0 << R"({"current": {"cloud_cover": 4}})" + pad << 4 << 0;
        QTest::newRow("over 1 MiB") << 0 << R"({"current": {"cloud_cover": 4}})" + pad + pad.left(100) << -1 << 0;
    }
    void weather_reply() {
        QFETCH(int, exit);
        QFETCH(QString, output);
        QFETCH(int, cloud);
        QFETCH(int, code);
        const auto r = parse_weather_reply(exit, output.toStdString());
        QCOMPARE(r.has_value(), cloud >= 0);
        if (r) {
            QCOMPARE(r->cloud_cover, cloud);
            QCOMPARE(r->weather_code, code);
        }
    }

    void weather_decision_data() {
        QTest::addColumn<int>("cloud");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        QTest::addColumn<ChannelTargets>("first_fade");
        QTest::addColumn<double>("seconds");
        const QString clear = "info ☀️ Clear tropical sun over Manaus, Brazil. Applying peak spectrum.";
        // 25 is the last clear cover and 26 the first shaded one. The peak spectrum takes 90, 85
        // and 80 from the template, but channels 4 and 5 come out at 50 where the template's peaks
        // are 30 and 20.
        QTest::newRow("25 is clear") << 25 << 0 << clear << five(90, 85, 80, 50, 50) << 5.0;
        QTest::newRow("rain with 20 is clear") << 20 << 63 << clear << five(90, 85, 80, 50, 50) << 5.0;
        // The figures fit a factor of 1 - 0.4 * cover / 100 with results cut to whole numbers: 26
        // gives 0.896, hence 89%, and 90 * 0.896 = 80.64 becomes 80.
        QTest::newRow("26 shades to 89") << 26 << 0 << "info ☁️ Cloud coverage shading applied: 89% light intensity in Manaus, Brazil."
                                         << five(80, 76, 71, 44, 44) << 6.0;
        QTest::newRow("75 shades to 70") << 75 << 2 << "info ☁️ Cloud coverage shading applied: 70% light intensity in Manaus, Brazil."
                                         << five(62, 59, 56, 35, 35) << 6.0;
        // By the same factor 85 gives 0.66, which floating point holds as slightly less, so the
        // cut leaves 65% and turns 50 * 0.66 into 32, not 33. Reordering the calculation can shift
        // such figures by one.
        QTest::newRow("85 shades to 65") << 85 << 0 << "info ☁️ Cloud coverage shading applied: 65% light intensity in Manaus, Brazil."
                                         << five(59, 56, 52, 32, 32) << 6.0;
        QTest::newRow("100 shades to 60") << 100 << 0 << "info ☁️ Cloud coverage shading applied: 60% light intensity in Manaus, Brazil."
                                          << five(54, 51, 48, 30, 30) << 6.0;
        // The code is judged before the cover: with 95, a full cover of 100 brings no shading.
        QTest::newRow("storm wins over cover") << 100 << 95
                                               << "warn ⛈️ Warning: Thunderstorm active in Manaus, Brazil! Starting Plasma Sequence..."
                                               << five(12.0, 0.0, 0.0, 0.0, 20.0) << 2.0;
        QTest::newRow("storm with hail 99") << 10 << 99
                                            << "warn ⛈️ Warning: Thunderstorm active in Manaus, Brazil! Starting Plasma Sequence..."
                                            << five(12.0, 0.0, 0.0, 0.0, 20.0) << 2.0;
    }
    void weather_decision() {
        QFETCH(int, cloud);
        QFETCH(int, code);
        QFETCH(QString, line);
        QFETCH(ChannelTargets, first_fade);
        QFETCH(double, seconds);
        WeatherRun run;
        run.ints = {6};         // six flashes on the storm path
        run.units = {0.0, 1.0}; // waits of 0.4 s and 2.2 s, then the default 0.5
        run.run(amazon_press(), {0, R"({"current": {"cloud_cover": )" + std::to_string(cloud) + R"(, "weather_code": )" +
                                        std::to_string(code) + "}}"});
        QCOMPARE(run.lines[0], std::string("info 📡 Requesting real-time satellite data for Manaus, Brazil..."));
        QCOMPARE(run.lines[1], "ok 🌦️ Manaus, Brazil Cloud Coverage: " + std::to_string(cloud) + "% | WMO-Code: " + std::to_string(code));
        QCOMPARE(QString::fromStdString(run.lines[2]), line);
        QCOMPARE(run.fades.front().first, first_fade);
        QCOMPARE(run.fades.front().second, seconds);
        // On the storm path the first wait equals the 2 s of the opening fade. Then comes one wait
        // per flash, where draws of 0 and 1 give the ends 0.4 and 2.2; with six flashes that makes
        // seven waits. The flashes add no fades of their own: the second and last fade returns to
        // the peaks in 3 s.
        if (code == 95 || code == 99) {
            QCOMPARE(run.sleeps.size(), size_t{7});
            QCOMPARE(run.sleeps[0], 2.0);
            QCOMPARE(run.sleeps[1], 0.4);
            QCOMPARE(run.sleeps[2], 2.2);
            QCOMPARE(run.fades.size(), size_t{2});
            QCOMPARE(run.fades[1].first, five(90, 85, 80, 50, 50));
            QCOMPARE(run.fades[1].second, 3.0);
        } else {
            QCOMPARE(run.fades.size(), size_t{1});
            QVERIFY(run.sleeps.empty());
        }
        QCOMPARE(run.url_seen, std::string("http://127.0.0.1:9/v1/forecast?latitude=-3.119&longitude=-60.0217&current=cloud_cover,weather_code"));
    }

    // A cover far outside 0 … 100 is read as the nearer end before it becomes a figure.
    void weather_cover_out_of_range_data() {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("coverage");  // the figure of the coverage line
        QTest::addColumn<QString>("line");
        const QString shade60 = "info ☁️ Cloud coverage shading applied: 60% light intensity in Manaus, Brazil.";
        const QString clear = "info ☀️ Clear tropical sun over Manaus, Brazil. Applying peak spectrum.";
        // Converting a double that doesn't fit into an int is undefined in C++, so the limit has
        // to be applied first.
        QTest::newRow("1e308") << "1e308" << "100" << shade60;
        QTest::newRow("100.5") << "100.5" << "100" << shade60;
        // This is the largest unsigned 64-bit number; read as signed it would be -1 and turn full
        // cover into a clear sky.
        QTest::newRow("huge whole number") << "18446744073709551615" << "100" << shade60;
        QTest::newRow("-1e308") << "-1e308" << "0" << clear;
        QTest::newRow("-0.5") << "-0.5" << "0" << clear;
        // NaN isn't part of JSON, so the whole reply fails to parse and the sync falls back to
        // invented weather.
        QTest::newRow("NaN is no number") << "NaN" << "" << "";
    }
    void weather_cover_out_of_range() {
        QFETCH(QString, cover);
        QFETCH(QString, coverage);
        QFETCH(QString, line);
        WeatherRun run;
        // Needed for the NaN row, where the sync draws a cover itself; the other rows get theirs
        // from the reply.
        run.ints = {40};
        run.run(amazon_press(), {0, R"({"current": {"cloud_cover": )" + cover.toStdString() + R"(, "weather_code": 3}})"});
        if (coverage.isEmpty()) {  // no data: the made-up micro-climate
            QCOMPARE(run.lines[1], std::string("info 🌦️ Station busy. Simulating real-time micro-climate for Manaus, Brazil..."));
            return;
        }
        QCOMPARE(QString::fromStdString(run.lines[1]), "ok 🌦️ Manaus, Brazil Cloud Coverage: " + coverage + "% | WMO-Code: 3");
        QCOMPARE(QString::fromStdString(run.lines[2]), line);
        for (const auto& [key, value] : run.fades.front().first) QVERIFY2(value >= 0 && value <= 100, key.c_str());
    }

    void weather_fallback_makes_up_a_micro_climate() {
        WeatherRun run;
        // In the fallback the first whole number drawn is the cover, 85, and the second goes to
        // the storm's flash count. The fraction 0.11 makes this a storm, code 95, and the 0.5
        // after it serves the first flash wait.
        run.ints = {85, 4};
        run.units = {0.11, 0.5};
        WeatherPress press = amazon_press();
        press.slot_name = std::nullopt;  // no slot: Manaus, base light 50 everywhere
        press.steps.clear();
        run.run(press, {-1, ""});
        QCOMPARE(run.lines[1], std::string("info 🌦️ Station busy. Simulating real-time micro-climate for Manaus, Brazil..."));
        QCOMPARE(run.lines[2], std::string("ok 🌦️ Manaus, Brazil Cloud Coverage: 85% | WMO-Code: 95"));
        // The last fade is the storm's return to base light, which is 50 on all five channels when
        // there are no steps to take peaks from.
        QCOMPARE(run.fades.back().first, five(50, 50, 50, 50, 50));
    }

    void weather_error_is_cut_to_40_characters() {
        // The hooks are written out here because WeatherRun's fade just records. The exception is
        // raised inside the sync, which must turn it into an error line instead of letting it out
        // to the caller.
        WeatherHooks h;
        std::vector<std::string> lines;
        h.fetch = [](const std::string&) { return CurlResult{0, R"({"current": {"cloud_cover": 90}})"}; };
        h.fade = [](const ChannelTargets&, double) { throw std::runtime_error(std::string(60, 'x')); };
        h.sleep = [](double) {};
        h.random_unit = [] { return 0.5; };
        h.random_int = [](long long lo, long long) { return lo; };
        h.log = [&](const std::string& t, const std::string& level) { lines.push_back(level + " " + t); };
        run_weather_sync(amazon_press(), h);
        QCOMPARE(lines.back(), "err ❌ Weather Process Error: " + std::string(40, 'x'));
        // Counted in characters: one outside the basic plane is one, and never cut in half.
        h.fade = [](const ChannelTargets&, double) { throw std::runtime_error(std::string(39, 'x') + "🌦🌦 storm"); };
        run_weather_sync(amazon_press(), h);
        QCOMPARE(lines.back(), "err ❌ Weather Process Error: " + std::string(39, 'x') + "🌦");
        // The first letter takes two bytes in UTF-8 and the weather sign four, so two characters
        // are six bytes here.
        QCOMPARE(first_code_points("ä🌦b", 2), std::string("ä🌦"));
    }

    // curl gets the address after the end of its options, may use http and https only (redirects
    // included), and its output is capped at 1 MiB whether or not the length is known in advance.
    void curl_guards_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("address that looks like an option") << "--version";
        QTest::newRow("another protocol") << "file:///etc/passwd";
        QTest::newRow("redirect to another protocol") << "/to-file";
        QTest::newRow("reply of known length over 1 MiB") << "/big-known";
        QTest::newRow("reply of unknown length over 1 MiB") << "/big-unknown";
    }
    void curl_guards() {
        QFETCH(QString, url);
        // Braces around spaces form a valid, empty JSON object. Received whole, it would parse as
        // a clear sky, so refusing the two big replies has to come from the size limit.
        const std::string big(kWeatherReplyCap + 1000, ' ');
        test::TrickleServer s;
        s.route("/to-file", {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"});
        s.route("/big-known", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size() + 2) + "\r\n\r\n", 0, "{" + big + "}"});
        // With no length given, the reply ends when the connection closes, so its size shows only
        // while it is being read.
        s.route("/big-unknown", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0, "{" + big + "}"});
        const std::string target = url.startsWith('/') ? s.url(url.toStdString()) : url.toStdString();
        const CurlResult r = run_curl(target, 4000);
        QVERIFY2(r.exit_status != 0, r.output.substr(0, 200).c_str());
        QVERIFY(r.output.size() <= kWeatherReplyCap);
        // The text root: would show that the password file was read, through the address itself or
        // the redirect; curl in the output would show that --version was obeyed.
        QVERIFY(r.output.find("root:") == std::string::npos);
        QVERIFY(r.output.find("curl") == std::string::npos);
        QVERIFY(!parse_weather_reply(r.exit_status, r.output));
    }

    void real_curl_against_the_stand_in_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<bool>("data");
        QTest::newRow("answer") << R"({"current": {"cloud_cover": 55, "weather_code": 3}})" << 0 << true;
        QTest::newRow("not JSON") << "<html>busy</html>" << 0 << false;
        // This reply would parse as cover 0 and code 0, so getting no data shows the time limit at
        // work: 4000 ms pass before the answer comes at 6000 ms.
        QTest::newRow("slower than 4 s") << R"({"current": {}})" << 6000 << false;
    }
    void real_curl_against_the_stand_in() {
        QFETCH(QString, reply);
        QFETCH(int, delay_ms);
        QFETCH(bool, data);
        test::FakeWeatherService service("127.0.0.31");
        QVERIFY(service.ok());
        service.answer(reply.toStdString(), 200, delay_ms);
        const std::string url = weather_query_url(service.url(), biotope_place("tanganjika", true));
        const CurlResult r = run_curl(url, 4000);
        QCOMPARE(parse_weather_reply(r.exit_status, r.output).has_value(), data);
        // One request in each row: an unusable or late answer isn't asked for again.
        QCOMPARE(service.requests().size(), size_t{1});
        QCOMPARE(service.requests()[0].path,
                 std::string("/v1/forecast?latitude=-4.8769&longitude=29.6267&current=cloud_cover,weather_code"));
    }

    void missing_curl_gives_no_data() {
        const QByteArray path = qgetenv("PATH");
        // An empty PATH keeps curl from being found. The old value is put back before the checks,
        // since a failing QCOMPARE leaves the method at once and later tests would run without it.
        qputenv("PATH", "");
        const CurlResult r = run_curl("http://127.0.0.31:9/v1/forecast", 4000);
        qputenv("PATH", path);
        QCOMPARE(r.exit_status, -1);
        QVERIFY(!parse_weather_reply(r.exit_status, r.output));
    }

    // The six points follow from the two times: midnight, sunrise, full values 90 minutes later,
    // still full 90 minutes before sunset, sunset, and dark 60 minutes after it. For 240 and 1080
    // that is 0, 240, 330, 990, 1080, 1140. For ids with moon light the fifth channel keeps
    // min(25, P5) at sunset.
    void configurator_points_data() {
        QTest::addColumn<int>("sunrise");
        QTest::addColumn<int>("sunset");
        QTest::addColumn<int>("p5");
        QTest::addColumn<QString>("id");
        QTest::addColumn<Steps>("points");
        QTest::newRow("04:00 to 18:00, moon min(25, 60)")
            << 240 << 1080 << 60 << "marine_coral"
            << Steps{{0, 0, 0, 0, 0, 0}, {240, 0, 0, 0, 0, 0}, {330, 10, 20, 30, 40, 60}, {990, 10, 20, 30, 40, 60}, {1080, 0, 0, 0, 0, 25}, {1140, 0, 0, 0, 0, 0}};
        QTest::newRow("moon below 25 follows P5") << 390 << 1290 << 10 << "amazonas"
                                                  << Steps{{0, 0, 0, 0, 0, 0}, {390, 0, 0, 0, 0, 0}, {480, 10, 20, 30, 40, 10}, {1200, 10, 20, 30, 40, 10}, {1290, 0, 0, 0, 0, 10}, {1350, 0, 0, 0, 0, 0}};
        // This id has no moon light, so the sunset point is dark although P5 is 60. Point 6 is
        // 1410 + 60 = 1470 and isn't wrapped at 1440, which keeps the minutes rising.
        QTest::newRow("aquascaping: dark night, point 6 past midnight")
            << 390 << 1410 << 60 << "aquascaping"
            << Steps{{0, 0, 0, 0, 0, 0}, {390, 0, 0, 0, 0, 0}, {480, 10, 20, 30, 40, 60}, {1320, 10, 20, 30, 40, 60}, {1410, 0, 0, 0, 0, 0}, {1470, 0, 0, 0, 0, 0}};
        // The slot-list spelling isn't taken for amazonas, so the sunset point stays dark.
        QTest::newRow("slot-list id is no moon id") << 390 << 1380 << 60 << "amazonas-wildnis-pro"
                                                    << Steps{{0, 0, 0, 0, 0, 0}, {390, 0, 0, 0, 0, 0}, {480, 10, 20, 30, 40, 60}, {1290, 10, 20, 30, 40, 60}, {1380, 0, 0, 0, 0, 0}, {1440, 0, 0, 0, 0, 0}};
    }
    void configurator_points() {
        QFETCH(int, sunrise);
        QFETCH(int, sunset);
        QFETCH(int, p5);
        QFETCH(QString, id);
        QFETCH(Steps, points);
        const auto steps = configured_steps(sunrise, sunset, {10, 20, 30, 40, p5}, false, id.toStdString());
        QCOMPARE(as_rows(steps), points);
        for (const StepPtr& s : steps) QVERIFY(!s->fade);
    }

    void configurator_grid_and_peaks() {
        // The last argument is the number of equal intervals between the ends. For 0 to 100 in 20
        // the grid is 5, so 37 goes to 35 and 38 to 40; for 240 to 660 in 28 it is 15, so 400 goes
        // to 405. A value beyond the range, such as 2000, lands on its end.
        QCOMPARE(snap_to_grid(37, 0, 100, 20), 35);
        QCOMPARE(snap_to_grid(38, 0, 100, 20), 40);
        QCOMPARE(snap_to_grid(390, 240, 660, 28), 390);
        QCOMPARE(snap_to_grid(400, 240, 660, 28), 405);
        QCOMPARE(snap_to_grid(2000, 1080, 1410, 22), 1410);
        Mode m;
        // The highest value of each channel is taken first and then snapped: the fifth has 2 and
        // 3, and 3 goes to 5 where 2 would go to 0. The third channel is 0 in both steps and
        // starts at 50 instead.
        m.steps = {std::make_shared<Step>(0, std::initializer_list<long long>{37, 38, 0, 100, 2}),
                   std::make_shared<Step>(9, std::initializer_list<long long>{1, 1, 0, 1, 3})};
        QCOMPARE(starting_peaks(m), (std::array<int, 5>{35, 40, 50, 100, 5}));
        QCOMPARE(hh_mm(1290), std::string("21:30"));
    }

    // Modes are matched by name, so the twin and the editor's own copy, which isn't in the
    // project, get the four flags too. The points go to the target alone, whose upload mark ends
    // up false.
    void configurator_flags_go_to_every_same_name_mode() {
        Project project;
        auto target = std::make_shared<Mode>("Reef");
        auto twin = std::make_shared<Mode>("Reef");
        auto other = std::make_shared<Mode>("Other");
        twin->steps = {std::make_shared<Step>(1, std::initializer_list<long long>{1, 1, 1, 1, 1})};
        project.modes = {target, other, twin};
        Mode editor_copy("Reef");
        save_configuration(*target, configured_steps(390, 1290, {50, 50, 50, 50, 50}, true, "x"), true, true, &project, &editor_copy);
        QCOMPARE(target->steps.size(), size_t{6});
        QCOMPARE(twin->steps.size(), size_t{1});  // points only to the target
        for (const Mode* m : {target.get(), twin.get(), &editor_copy}) {
            QCOMPARE(m->fade, std::optional<bool>(true));
            QCOMPARE(m->smooth_fading, std::optional<bool>(true));
            QCOMPARE(m->weather_sync, std::optional<bool>(true));
            QCOMPARE(m->has_weather, std::optional<bool>(true));
        }
        // The flag is still unset, not false: the mode with another name was not written to.
        QVERIFY(!other->fade);
        QCOMPARE(target->is_uploaded, std::optional<bool>(false));
    }
};

// No widgets are used, so an application object without a window system is enough; its event loop
// still serves the timed waits.
QTEST_GUILESS_MAIN(TestBiotope)
#include "test_biotope.moc"

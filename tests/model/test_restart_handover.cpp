// The hand-over of the program's own restart: slots come back exactly as they were (also switches
// that are absent rather than off, the storm step's mark, the step order, the channels), and only
// for the start that carries the restart's mark.
#include <QTest>
#include <limits>

#include "model/restart_handover.h"

using rc::Json;

namespace {

rc::StepPtr step(int minute, std::vector<long long> values, bool fade = true) {
    return std::make_shared<rc::Step>(minute, values, fade);
}

using OptFlag = std::optional<bool> rc::Mode::*;
using OptText = std::optional<std::string> rc::Mode::*;

// Every switch and text a slot carries, by name.
const std::vector<std::pair<const char*, OptFlag>> kFlags{
    {"smooth_fading", &rc::Mode::smooth_fading}, {"weather_sync", &rc::Mode::weather_sync},
    {"has_weather", &rc::Mode::has_weather},     {"cloud_drift", &rc::Mode::cloud_drift},
    {"thunderstorm", &rc::Mode::thunderstorm},   {"moon", &rc::Mode::moon},
    {"acclimation", &rc::Mode::acclimation},     {"seasonal", &rc::Mode::seasonal},
    {"algae_guard", &rc::Mode::algae_guard},     {"fade", &rc::Mode::fade},
    {"is_uploaded", &rc::Mode::is_uploaded},
};
const std::vector<std::pair<const char*, OptText>> kTexts{
    {"description", &rc::Mode::description},
    {"template_id", &rc::Mode::template_id},
    {"source_template", &rc::Mode::source_template},
    {"stored_file", &rc::Mode::stored_file},
};

// Three slots: every switch on in the first, off in the second, absent in the third; the texts
// set in the first two only. The storm mark on, off and absent; the active slot and the active
// mode differ.
rc::RestartHandover sample() {
    rc::RestartHandover h;
    h.project.ch_names = {"Royal Blue", "Weiß", "UV", "Rot", "Grün"};
    h.project.voltage = Json::parse("24.0");
    auto reef = std::make_shared<rc::Mode>("Reef day");
    reef->steps = {step(720, {80, 70, 10, 5, 40}), step(360, {0, 0, 0, 0, 20}, false)};
    auto biotope = std::make_shared<rc::Mode>("Amazonas Biotop");
    biotope->steps = {step(600, {1, 2, 3}), step(660, {4, 5, 6})};
    biotope->steps[0]->storm_fx_active = true;
    biotope->steps[1]->storm_fx_active = false;
    for (const auto& [name, field] : kFlags) {
        (*reef).*field = true;
        (*biotope).*field = false;
    }
    for (const auto& [name, field] : kTexts) {
        (*reef).*field = std::string("reef ") + name;
        (*biotope).*field = std::string("biotope ") + name;
    }
    auto plain = std::make_shared<rc::Mode>("Modus 3");
    plain->steps = {step(0, {0, 0, 0, 0, 0})};
    h.project.modes = {reef, biotope, plain};
    h.project.active_mode = 1;
    h.active_slot = 2;
    h.acclim_active = true;
    h.acclim_start_time = 1781234567.125;
    h.acclim_total_days = 14.0;
    h.acclim_days_stored = Json("14");
    h.autosave_failures_reported = {"/work/autosave_slot_Reef day.json"};
    return h;
}

QString shown(const std::optional<bool>& v) { return v ? (*v ? "on" : "off") : "absent"; }
QString shown(const std::optional<std::string>& v) { return v ? QString::fromStdString(*v) : "absent"; }

}  // namespace

class TestRestartHandover : public QObject {
    Q_OBJECT

private slots:
    // Read back, every slot is what was handed over: each switch and text on, off or absent as it
    // was, the steps in their stored order with their storm mark, the channels, the active slot.
    void slots_come_back_exactly() {
        const rc::RestartHandover handed = sample();
        const Json written = rc::restart_handover_document(handed, "0123abcd");
        const rc::RestartHandover back = rc::read_restart_handover(Json::parse(written.dump()), "0123abcd");
        QCOMPARE(back.project.modes.size(), handed.project.modes.size());
        for (size_t m = 0; m < handed.project.modes.size(); ++m) {
            const rc::Mode& was = *handed.project.modes[m];
            const rc::Mode& is = *back.project.modes[m];
            QCOMPARE(is.name, was.name);
            for (const auto& [name, field] : kFlags)
                QVERIFY2(is.*field == was.*field, qPrintable(QString("%1 of %2: %3, handed over %4").arg(name, QString::fromStdString(was.name), shown(is.*field), shown(was.*field))));
            for (const auto& [name, field] : kTexts)
                QVERIFY2(is.*field == was.*field, qPrintable(QString("%1 of %2: %3, handed over %4").arg(name, QString::fromStdString(was.name), shown(is.*field), shown(was.*field))));
            QCOMPARE(is.steps.size(), was.steps.size());
            for (size_t k = 0; k < was.steps.size(); ++k) {  // stored order, not sorted
                QCOMPARE(is.steps[k]->time_min, was.steps[k]->time_min);
                QCOMPARE(is.steps[k]->brightness, was.steps[k]->brightness);
                QCOMPARE(is.steps[k]->fade, was.steps[k]->fade);
                QVERIFY2(is.steps[k]->storm_fx_active == was.steps[k]->storm_fx_active,
                         qPrintable(QString("storm mark of step %1 of %2: %3").arg(k).arg(QString::fromStdString(was.name), shown(is.steps[k]->storm_fx_active))));
            }
        }
        QCOMPARE(back.project.ch_names, handed.project.ch_names);
        QCOMPARE(back.project.ch_colors, handed.project.ch_colors);
        QCOMPARE(back.project.voltage.dump(), std::string("24.0"));
        QCOMPARE(back.project.active_mode, 1);
        QCOMPARE(back.active_slot, 2);
        QCOMPARE(back.acclim_active, true);
        QCOMPARE(back.acclim_start_time, 1781234567.125);
        QCOMPARE(back.acclim_total_days, 14.0);
        QCOMPARE(back.acclim_days_stored->dump(), std::string("\"14\""));
        QCOMPARE(back.autosave_failures_reported, handed.autosave_failures_reported);
        // And handed over again, the document is the same: nothing is added on the way.
        QCOMPARE(QString::fromStdString(rc::restart_handover_document(back, "0123abcd").dump()),
                 QString::fromStdString(written.dump()));
    }

    // Numbers at the very ends of int's range are taken as they are, whole and written as decimals.
    void numbers_at_the_ends_of_the_int_range_are_taken() {
        Json doc = rc::restart_handover_document(sample(), "0123abcd");
        doc.merge_patch(Json::parse(R"({"active_mode": -2147483648, "active_slot": 2147483647.0,
            "modes": [{"name": "x", "steps": [{"time_min": 2147483647, "brightness": [-2147483648.0, 2147483647.0, 0], "fade": true}]}]})"));
        // As the writer stores them (signed whole numbers), not only as a parsed text gives them.
        doc["modes"][0]["steps"][0]["brightness"][2] = std::numeric_limits<int>::max();
        const rc::RestartHandover back = rc::read_restart_handover(doc, "0123abcd");
        QCOMPARE(back.project.active_mode, -2147483647 - 1);
        QCOMPARE(back.active_slot, 2147483647);
        QCOMPARE(back.project.modes[0]->steps[0]->time_min, 2147483647);
        QCOMPARE(back.project.modes[0]->steps[0]->brightness, (std::vector<int>{-2147483647 - 1, 2147483647, 2147483647}));
    }

    void other_documents_are_refused_data() {
        QTest::addColumn<QString>("change");  // JSON merge patch on the written document, or a whole text
        QTest::addColumn<QString>("mark");    // the mark the start presents
        QTest::newRow("another start's mark") << "{}" << "ffff0000";
        QTest::newRow("a start without mark") << "{}" << "";
        QTest::newRow("no slot") << R"({"modes": []})" << "0123abcd";
        QTest::newRow("a step without values") << R"({"modes": [{"name": "x", "steps": [{"time_min": 1, "fade": true}]}]})"
                                               << "0123abcd";
        QTest::newRow("a name of the wrong kind") << R"({"modes": [{"name": 5, "steps": []}]})" << "0123abcd";
        QTest::newRow("no mark in the file") << R"({"mark": null})" << "0123abcd";
        QTest::newRow("not an object") << "[1, 2]" << "0123abcd";
        // Numbers no int holds are refused before any conversion.
        QTest::newRow("a minute of 1e18")
            << R"({"modes": [{"name": "x", "steps": [{"time_min": 1e18, "brightness": [1], "fade": true}]}]})" << "0123abcd";
        QTest::newRow("a whole minute past the int range")
            << R"({"modes": [{"name": "x", "steps": [{"time_min": 4294967296, "brightness": [1], "fade": true}]}]})"
            << "0123abcd";
        QTest::newRow("brightness 1e308")
            << R"({"modes": [{"name": "x", "steps": [{"time_min": 1, "brightness": [1e308], "fade": true}]}]})" << "0123abcd";
        QTest::newRow("brightness -1e308")
            << R"({"modes": [{"name": "x", "steps": [{"time_min": 1, "brightness": [2, -1e308], "fade": true}]}]})"
            << "0123abcd";
        QTest::newRow("an active slot of 1e300") << R"({"active_slot": 1e300})" << "0123abcd";
        QTest::newRow("an active mode below the int range") << R"({"active_mode": -9223372036854775808})" << "0123abcd";
    }
    void other_documents_are_refused() {
        QFETCH(QString, change);
        QFETCH(QString, mark);
        Json doc = rc::restart_handover_document(sample(), "0123abcd");
        const Json patch = Json::parse(change.toStdString());
        if (patch.is_object()) doc.merge_patch(patch);
        else doc = patch;
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::read_restart_handover(doc, mark.toStdString()));
    }
};

QTEST_GUILESS_MAIN(TestRestartHandover)
#include "test_restart_handover.moc"

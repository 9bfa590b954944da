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

rc::RestartHandover sample() {
    rc::RestartHandover h;
    h.project.ch_names = {"Royal Blue", "Weiß", "UV", "Rot", "Grün"};
    h.project.voltage = Json::parse("24.0");
    auto reef = std::make_shared<rc::Mode>("Reef day");
    reef->steps = {step(720, {80, 70, 10, 5, 40}), step(360, {0, 0, 0, 0, 20}, false)};
    reef->stored_file = "/home/k/json-presets/Reef day.json";
    reef->moon = false;
    reef->acclimation = true;
    auto biotope = std::make_shared<rc::Mode>("Amazonas Biotop");
    biotope->steps = {step(600, {1, 2, 3})};
    biotope->steps[0]->storm_fx_active = true;
    biotope->template_id = "amazonas";
    biotope->source_template = "amazonas";
    biotope->description = "Biotope";
    biotope->smooth_fading = true;
    h.project.modes = {reef, biotope};
    h.project.active_mode = 1;
    h.active_slot = 1;
    h.acclim_active = true;
    h.acclim_start_time = 1781234567.125;
    h.acclim_total_days = 14.0;
    h.acclim_days_stored = Json("14");
    h.autosave_failures_reported = {"/work/autosave_slot_Reef day.json"};
    return h;
}

}  // namespace

class TestRestartHandover : public QObject {
    Q_OBJECT

private slots:
    // Written and read back, the document is the same again: nothing is lost or added on the way.
    void slots_come_back_exactly() {
        const Json written = rc::restart_handover_document(sample(), "0123abcd");
        const rc::RestartHandover back = rc::read_restart_handover(Json::parse(written.dump()), "0123abcd");
        QCOMPARE(QString::fromStdString(rc::restart_handover_document(back, "0123abcd").dump()),
                 QString::fromStdString(written.dump()));
        QCOMPARE(back.project.modes.size(), size_t(2));
        const rc::Mode& reef = *back.project.modes[0];
        QCOMPARE(reef.steps[0]->time_min, 720);  // stored order, not sorted
        QVERIFY(!reef.steps[1]->fade);
        QVERIFY(reef.moon.has_value() && !*reef.moon);  // off, not absent
        QVERIFY(!reef.seasonal.has_value());
        QVERIFY(!reef.template_id.has_value());
        QCOMPARE(back.project.modes[1]->steps[0]->brightness, (std::vector<int>{1, 2, 3}));
        QVERIFY(back.project.modes[1]->steps[0]->storm_fx_active.value_or(false));
        QVERIFY(!reef.steps[0]->storm_fx_active.has_value());
        QCOMPARE(back.project.voltage.dump(), std::string("24.0"));
        QCOMPARE(back.acclim_start_time, 1781234567.125);
        QCOMPARE(back.acclim_days_stored->dump(), std::string("\"14\""));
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

// The stored forms of schedules: byte-exact documents, the loaders' reading rules and the rules by
// which each writer changes the autoload slot list.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "common/files.h"
#include "fakes/testkit.h"
#include "model/documents.h"

using rc::Json;

// Copies both sides first, so each argument is evaluated once and both texts can be shown when
// they differ. QVERIFY2 returns from the surrounding function, so the macro fits test functions
// but not helpers that return a value.
#define JSON_COMPARE(actual, expected)                                                              \
    do {                                                                                            \
        const Json a_ = (actual), e_ = (expected);                                                  \
        QVERIFY2(a_ == e_, qPrintable(QString::fromStdString(a_.dump() + "\n    != " + e_.dump()))); \
    } while (0)

namespace {

// The text is handed to the parser as UTF-8, so rows can hold umlauts and emoji directly.
Json js(const QString& text) { return Json::parse(text.toStdString()); }

rc::StepPtr step(int minute, std::initializer_list<long long> values, bool fade = true) {
    return std::make_shared<rc::Step>(minute, values, fade);
}

rc::PathTest exists_in(const QStringList& files) {
    auto set = std::make_shared<std::set<std::string>>();
    for (const auto& f : files) set->insert(f.toStdString());
    return [set](const std::string& p) { return set->count(p) > 0; };
}

// Takes the entries through the program's own document builder, so the tests compare what would be
// stored and not the fields in memory.
Json entries_json(const rc::AutoloadEntries& entries) { return rc::autoload_document(entries)["slots"]; }

// Steps are held by pointer, and comparing the vectors would compare addresses. Each step becomes
// a triple such as [60, [0,0,0,0,0], false].
Json steps_json(const std::vector<rc::StepPtr>& steps) {
    Json out = Json::array();
    for (const auto& s : steps) out.push_back(Json::array({s->time_min, s->brightness, s->fade}));
    return out;
}

// A file that cannot be opened reads as empty, so callers have to tell a missing file from an
// empty one themselves.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The documents of the golden files, each written through the program's own writer.
bool write_golden(const QString& which, const QString& path) {
    if (which == "profile") {
        rc::Mode m("ignored: the profile name is passed in");
        m.smooth_fading = true;
        // The steps are given out of order so that the golden file also fixes the order in which
        // the profile writer stores them.
        m.steps = {step(720, {100, 80, 0, 0, 55}), step(0, {0, 0, 0, 0, 0}), step(360, {10, 20, 30, 40, 50}, false)};
        rc::ExportSwitches sw;
        sw.clouds_active = true;
        // A filled modules map stands for a running engine whose switches decide the effects. Left
        // unset, the flags of the mode are used, as profile_members_follow_their_sources shows.
        sw.modules = std::map<std::string, bool>{{"moon_cycle", true}, {"seasonal_light", false}};
        return rc::write_document(path, rc::build_profile_document(m, "Gr\u00fcnlicht", sw));
    }
    // This writer leaves umlauts and emoji as UTF-8. The next branch stores the same kind of list
    // with autoload_text_escaped, so the two golden files keep the two text forms apart.
    if (which == "autoload raw") {
        rc::AutoloadEntries e{{1, "Gr\u00fcnlicht", "/data/json-presets/Gr\u00fcnlicht.json"},
                              {2, "Riff \U0001F30A", "/data/json-presets/Riff \U0001F30A.json"}};
        return rc::write_file_atomic(path, rc::autoload_text(rc::autoload_document(e)));
    }
    if (which == "autoload escaped") {
        Json doc = js(R"({"slots": ["/data/json-presets/a.json", "/data/json-presets/Grünlicht.json"]})");
        // The list is in the older form, plain paths, so the new path is added as a plain path
        // too.
        doc = rc::autoload_after_browser_load(doc, "/data/json-presets/Riff \U0001F30A.json");
        return rc::write_file_atomic(path, rc::autoload_text_escaped(doc));
    }
    if (which == "preset backup") {
        rc::Project p;
        p.modes[0]->name = "Morgenr\u00f6te";
        p.modes[0]->steps = {step(720, {50, 50, 50, 50, 50}), step(0, {0, 0, 0, 0, 0}, false)};
        // A new Project already has one mode, so this is the second; it has no steps and shows how
        // an empty mode is stored.
        p.modes.push_back(std::make_shared<rc::Mode>("Leer"));
        p.modes[1]->description = "Ziziv Udur Preset";
        return rc::write_file_atomic(path, rc::preset_backup_text(rc::build_preset_backup_document(p, "Morgenr\u00f6te")));
    }
    if (which == "step list") {
        rc::Mode m;
        m.steps = {step(1320, {0, 0, 0, 0, 0}, false), step(600, {100, 100, 75, 0, 3})};
        return rc::write_document(path, rc::build_step_list_document(m));
    }
    // An unknown name ends in false, and golden_files stops there; without this a misspelt row
    // would go on to compare a file that was not written.
    return false;
}

}  // namespace

// Where a test has a function ending in _data, its rows hold input and result as JSON text. The
// test of the same name parses both with js(), calls the program's function and compares; the
// result "error" means that a ModelError has to be thrown.
class TestDocuments : public QObject {
    Q_OBJECT
private slots:
    void golden_files_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("fixture");
        QTest::newRow("profile, non-ASCII name, default acclimation") << "profile" << "profile_gruenlicht.json";
        QTest::newRow("autoload list as UTF-8") << "autoload raw" << "autoload_raw.json";
        QTest::newRow("autoload list escaped by the browser") << "autoload escaped" << "autoload_escaped.json";
        QTest::newRow("preset backup escapes") << "preset backup" << "preset_backup.json";
        QTest::newRow("live autosave step list") << "step list" << "step_list.json";
    }
    // Compares whole files byte by byte, so a changed key order, blank or number form fails even
    // where the JSON means the same. Changing a writer's format therefore means changing the
    // fixture with it.
    void golden_files() {
        QFETCH(QString, which);
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString out = dir.filePath("out.json");
        QVERIFY(write_golden(which, out));
        const QByteArray want = read_all(rc::test::fixture("documents/" + fixture));
        // A fixture that was not found reads as empty; this check reports it before two empty
        // texts could pass as equal.
        QVERIFY(!want.isEmpty());
        QCOMPARE(read_all(out), want);
    }

    // Follows the members to where they come from: the template texts from the mode, the effects
    // from the mode's flags when no engine is present, and the acclimation days and start from the
    // switches.
    void profile_members_follow_their_sources() {
        rc::Mode m;
        m.template_id = "malawi_cichlid";
        m.source_template = "Lake Malawi";
        m.weather_sync = true;
        rc::ExportSwitches no_engine;  // no engine, no sidebar
        // Given as a whole number, and stored as one. The check of the number type below depends
        // on this.
        no_engine.acclim_total_days = 10;
        no_engine.acclim_start_time = 1700000000.25;
        Json doc = rc::build_profile_document(m, "P", no_engine);
        JSON_COMPARE(doc["template_id"], Json("malawi_cichlid"));
        JSON_COMPARE(doc["source_template"], Json("Lake Malawi"));
        JSON_COMPARE(doc["timeline"], Json::array());
        JSON_COMPARE(doc["effects"], js(R"({"fading": {"enabled": false},
            "weather": {"enabled": true, "cloud_drift": false, "thunderstorm": false},
            "moon": {"enabled": false},
            "acclimation": {"enabled": false, "days": 10, "start_time": 1700000000.25},
            "seasonal": {"enabled": false}, "algae_guard": {"enabled": false}})"));
        // JSON_COMPARE treats 10 and 10.0 as equal, so the type needs a check of its own.
        QVERIFY(doc["effects"]["acclimation"]["days"].is_number_integer());

        rc::ExportSwitches engine;
        // The engine's names differ from the stored ones: fish_acclimation switches the member
        // acclimation. The moon is not in the map and so counts as off.
        engine.modules = std::map<std::string, bool>{{"fish_acclimation", true}, {"algae_guard", true}};
        Json fx = rc::build_effects_block(m, engine);
        QCOMPARE(fx["acclimation"]["enabled"].get<bool>(), true);
        QCOMPARE(fx["algae_guard"]["enabled"].get<bool>(), true);
        QCOMPARE(fx["moon"]["enabled"].get<bool>(), false);
        // Compared as text because the default has to keep its fraction: 7 would be equal as a
        // number but stored differently.
        QCOMPARE(fx["acclimation"]["days"].dump(), std::string("7.0"));
    }

    // A timeline entry is read leniently: absent members get defaults, values are converted,
    // clamped to 0 to 100 and brought to five. Wrong kinds of members are errors.
    void timeline_entry_reading_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("want");  // [minute, values, fade] or "error"
        QTest::newRow("all defaults") << "{}" << "[0, [0,0,0,0,0], true]";
        QTest::newRow("one value padded") << R"({"minute": 600, "values": [50]})" << "[600, [50,0,0,0,0], true]";
        QTest::newRow("seven values cut") << R"({"values": [1,2,3,4,5,6,7], "fade": false})" << "[0, [1,2,3,4,5], false]";
        // Traced: the text "90" becomes 90, 150 is held to 100, -3 to 0, the text "42" becomes 42,
        // and 55.9 is cut to 55, not rounded to 56.
        QTest::newRow("converted and clamped") << R"({"minute": "90", "values": [150, -3, "42", 55.9, 1]})"
                                               << "[90, [100,0,42,55,1], true]";
        QTest::newRow("fade by truth") << R"({"fade": 0})" << "[0, [0,0,0,0,0], false]";
        // A text that is not empty counts as true, whatever it says, so "no" switches fading on.
        QTest::newRow("fade text is true") << R"({"fade": "no"})" << "[0, [0,0,0,0,0], true]";
        QTest::newRow("values not a list") << R"({"values": "abc"})" << "error";
        // Null is not read as zero, unlike a value that is simply absent from the end of the list.
        QTest::newRow("null value") << R"({"values": [null]})" << "error";
        // A text has to hold a whole number; the fraction is not cut off as it is for the number
        // 55.9 above.
        QTest::newRow("fraction text minute") << R"({"minute": "12.5"})" << "error";
        QTest::newRow("entry not an object") << "[600, [1,2,3,4,5]]" << "error";
    }
    void timeline_entry_reading() {
        QFETCH(QString, entry);
        QFETCH(QString, want);
        if (want == "error") {
            QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::read_timeline_entry(js(entry)));
            return;
        }
        rc::Step s = rc::read_timeline_entry(js(entry));
        JSON_COMPARE(Json::array({s.time_min, s.brightness, s.fade}), js(want));
    }
    // Neither the profile writer nor read_timeline sorts, so 720 stays in front of 0. Code that
    // needs the steps by time has to sort them itself.
    void timeline_round_trip_keeps_stored_order() {
        rc::Mode m;
        m.steps = {step(720, {1, 2, 3, 4, 5}), step(0, {0, 0, 0, 0, 0}, false)};
        Json doc = rc::build_profile_document(m, "x", {});
        JSON_COMPARE(steps_json(rc::read_timeline(doc["timeline"])), steps_json(m.steps));
        // A single entry without the list around it is refused and not taken as a list of one.
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::read_timeline(js(R"({"minute": 1})")));
    }

    // An absent effect or member gives null, and a stored value comes back as it is: the 1 is not
    // turned into true. A container of the wrong kind throws instead, so callers have to expect
    // both null and ModelError.
    void effect_values() {
        Json doc = js(R"({"effects": {"weather": {"enabled": 1}, "moon": {}}})");
        JSON_COMPARE(rc::effect_value(doc, "weather", "enabled"), Json(1));
        QVERIFY(rc::effect_value(doc, "moon", "enabled").is_null());
        QVERIFY(rc::effect_value(doc, "seasonal", "enabled").is_null());
        QVERIFY(rc::effect_value(js("{}"), "moon", "enabled").is_null());
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::effect_value(js(R"({"effects": []})"), "moon", "enabled"));
        // An effects member that is present but null is an error, whereas an absent one gives
        // null.
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::effect_value(js(R"({"effects": null})"), "moon", "enabled"));
        QVERIFY_THROWS_EXCEPTION(rc::ModelError,
                                 rc::effect_value(js(R"({"effects": {"moon": true}})"), "moon", "enabled"));
    }

    void project_members_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("want");  // {"names", "colors", "voltage"}
        const std::string dn = R"(["Canal 1 – Cool White", "Canal 2 – Warm White", "Canal 3 – Red", "Canal 4 – Green", "Canal 5 – Blue"])";
        const std::string dc = R"(["#E8F4FF", "#F4C17F", "#FF4422", "#00CC44", "#3399FF"])";
        // Builds the expected text from the three parts, so a row has to spell out just the part
        // that differs from the defaults.
        auto want = [](const std::string& n, const std::string& c, const std::string& v) {
            Json w = {{"names", Json::parse(n)}, {"colors", Json::parse(c)}, {"voltage", Json::parse(v)}};
            return QString::fromStdString(w.dump());
        };
        QTest::newRow("nothing given") << "{}" << want(dn, dc, "12");
        // The gaps are filled by position: the fourth and fifth names come from the fourth and
        // fifth defaults.
        QTest::newRow("short names padded") << R"({"ch_names": ["A", "B", "C"]})"
                                            << want(R"(["A", "B", "C", "Canal 4 – Green", "Canal 5 – Blue"])", dc, "12");
        QTest::newRow("long names cut") << R"({"ch_names": ["1","2","3","4","5","6","7"]})"
                                        << want(R"(["1","2","3","4","5"])", dc, "12");
        QTest::newRow("empty list keeps") << R"({"ch_names": [], "ch_colors": []})" << want(dn, dc, "12");
        // Each colour is judged at its own place. "red", "#12345" with five digits and the number
        // 5 give way to the defaults two to four, the fifth colour stays, and the sixth is cut
        // off.
        QTest::newRow("bad colours fall back")
            << R"({"ch_colors": ["#abcdef", "red", "#12345", 5, "#00FF00", "#111111"]})"
            << want(dn, "[\"#abcdef\", \"#F4C17F\", \"#FF4422\", \"#00CC44\", \"#00FF00\"]", "12");
        QTest::newRow("voltage as stored") << R"({"voltage": 24.5})" << want(dn, dc, "24.5");
        // A stored null is kept, while an absent voltage gives 12. Later users such as
        // single_slot_payload have to cope with null.
        QTest::newRow("voltage null kept") << R"({"voltage": null})" << want(dn, dc, "null");
        QTest::newRow("not an object") << "[1, 2]" << want(dn, dc, "12");
    }
    // The members are applied to a new Project, so the rows do not cover one that already holds
    // other names or colours.
    void project_members() {
        QFETCH(QString, document);
        QFETCH(QString, want);
        rc::Project p;
        rc::apply_project_members(p, js(document));
        Json got = {{"names", p.ch_names}, {"colors", p.ch_colors}, {"voltage", p.voltage}};
        JSON_COMPARE(got, js(want));
    }

    void autoload_reading_data() {
        QTest::addColumn<QString>("slot_list");
        QTest::addColumn<QString>("want");  // entries or "error"
        // Slots are numbered by position and names come from the file name without its ending. For
        // "/p/.json" the leading dot does not start an ending, so the name is ".json".
        QTest::newRow("older form converts")
            << R"(["/x/a.json", "b.json", "/p/.json"])"
            << R"([{"slot": 1, "name": "a", "file": "/x/a.json"}, {"slot": 2, "name": "b", "file": "b.json"},
                   {"slot": 3, "name": ".json", "file": "/p/.json"}])";
        // Entries in the current form pass through untouched: the unknown member, the slot 7 and
        // the order of the keys all remain.
        QTest::newRow("current form keeps members")
            << R"([{"file": "f.json", "extra": [1], "slot": 7}])" << R"([{"file": "f.json", "extra": [1], "slot": 7}])";
        QTest::newRow("empty") << "[]" << "[]";
        // A list has to keep to one form throughout; a mixture is refused whichever form comes
        // first.
        QTest::newRow("older form with an object later") << R"(["a.json", {"file": "b.json"}])" << "error";
        QTest::newRow("current form with a text later") << R"([{"file": "b.json"}, "a.json"])" << "error";
        QTest::newRow("not a list") << R"({"file": "a.json"})" << "error";
    }
    void autoload_reading() {
        QFETCH(QString, slot_list);
        QFETCH(QString, want);
        if (want == "error") {
            QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::read_autoload_entries(js(slot_list)));
            return;
        }
        auto entries = rc::read_autoload_entries(js(slot_list));
        JSON_COMPARE(entries_json(entries), js(want));
        // Key order is part of the stored form.
        QCOMPARE(rc::autoload_text(rc::autoload_document(entries)),
                 rc::autoload_text(Json{{"slots", js(want)}}));
    }
    // A document without slots counts as an empty list, but something that is not an object at all
    // is an error.
    void autoload_slots_member() {
        JSON_COMPARE(rc::autoload_slots_of(js("{}")), Json::array());
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::autoload_slots_of(js("[]")));
    }

    // Saving sorts the entries by slot, drops those that cannot be used or whose file is gone,
    // takes out the saved file "c", numbers the rest from 1 and puts "c" at the end under the name
    // "Reef".
    void save_list_rule_data() {
        QTest::addColumn<QString>("slot_list");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("want");  // entries or "error"
        const QStringList abc{"a", "b", "c"};
        // The plain text "x.json" is dropped without an error here, while read_autoload_entries
        // refuses such a mixture.
        QTest::newRow("sorted, renumbered, texts dropped")
            << R"([{"slot": 2, "name": "B", "file": "b"}, {"slot": 1, "name": "A", "file": "a"}, "x.json"])" << abc
            << R"([{"slot": 1, "name": "A", "file": "a"}, {"slot": 2, "name": "B", "file": "b"},
                   {"slot": 3, "name": "Reef", "file": "c"}])";
        // The saved file was in slot 1. Its old record goes, A and B move up to 1 and 2, and the
        // new record gets slot 3 with the new name.
        QTest::newRow("saved file moves to the end")
            << R"([{"slot": 1, "name": "C", "file": "c"}, {"slot": 2, "name": "A", "file": "a"},
                   {"slot": 3, "name": "B", "file": "b"}])" << abc
            << R"([{"slot": 1, "name": "A", "file": "a"}, {"slot": 2, "name": "B", "file": "b"},
                   {"slot": 3, "name": "Reef", "file": "c"}])";
        // An absent name is made from the file name, but a name stored as null stays null. The
        // file "c" is not in the row's list of existing files and is still added, so the saved
        // file itself is not tested for existence.
        QTest::newRow("name from file, null kept, extras dropped")
            << R"([{"slot": 1, "file": "/p/Reef.json", "x": 1}, {"slot": 2, "name": null, "file": "a"}])"
            << QStringList{"/p/Reef.json", "a"}
            << R"([{"slot": 1, "name": "Reef", "file": "/p/Reef.json"}, {"slot": 2, "name": null, "file": "a"},
                   {"slot": 3, "name": "Reef", "file": "c"}])";
        QTest::newRow("missing and empty files dropped")
            << R"([{"slot": 1, "name": "gone", "file": "g"}, {"slot": 2, "name": "E", "file": ""}, {"slot": 3, "name": "A", "file": "a"}])"
            << abc << R"([{"slot": 1, "name": "A", "file": "a"}, {"slot": 2, "name": "Reef", "file": "c"}])";
        // Slot 5 sorts before the two entries without a number, so F comes first. N1 and N2 tie
        // and keep the order they had.
        QTest::newRow("no slot sorts as 999999")
            << R"([{"name": "N1", "file": "a"}, {"name": "N2", "file": "b"}, {"slot": 5, "name": "F", "file": "d"}])"
            << QStringList{"a", "b", "d"}
            << R"([{"slot": 1, "name": "F", "file": "d"}, {"slot": 2, "name": "N1", "file": "a"},
                   {"slot": 3, "name": "N2", "file": "b"}, {"slot": 4, "name": "Reef", "file": "c"}])";
        // A number and a text have no common order, and the text is not converted, so the whole
        // call fails and no list comes back.
        QTest::newRow("number and text slots fail")
            << R"([{"slot": 1, "name": "A", "file": "a"}, {"slot": "2", "name": "B", "file": "b"}])" << abc << "error";
    }
    void save_list_rule() {
        QFETCH(QString, slot_list);
        QFETCH(QStringList, existing);
        QFETCH(QString, want);
        if (want == "error") {
            QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::autoload_after_save(js(slot_list), "c", "Reef", exists_in(existing)));
            return;
        }
        // The last argument is optional and collects the files that were not found; the error rows
        // above call without it.
        std::vector<std::string> missing;
        auto out = rc::autoload_after_save(js(slot_list), "c", "Reef", exists_in(existing), &missing);
        JSON_COMPARE(entries_json(out), js(want));
        // Applies to one row, found by its name: g is reported as missing, while the empty file
        // name is dropped without a report. If the row is renamed without changing this text, the
        // check is silently skipped.
        if (QTest::currentDataTag() == QLatin1String("missing and empty files dropped"))
            QCOMPARE(missing, std::vector<std::string>{"g"});
    }

    // The list holds at most five entries. Saving under a new name takes out a record of the same
    // file first, then removes the last entry if the list is still full, and gives the new one the
    // smallest free number.
    void save_as_list_rule_data() {
        QTest::addColumn<QString>("slot_list");
        QTest::addColumn<QString>("want");
        QTest::addColumn<QString>("removed");  // "" when nothing was removed
        auto five = [](const QList<int>& numbers) {
            Json l = Json::array();
            for (int n : numbers) l.push_back({{"slot", n}, {"name", "n" + std::to_string(n)}, {"file", "f" + std::to_string(n)}});
            return l;
        };
        // Takes the list by value, so the caller's copy stays as it was and can be used for
        // another row.
        auto with_new = [](Json l, int n) {
            l.push_back({{"slot", n}, {"name", "Reef Peak"}, {"file", "/p/Reef Peak.json"}});
            return QString::fromStdString(l.dump());
        };
        Json full = five({1, 2, 3, 4, 5});
        Json four = full;
        four.erase(four.end() - 1);
        QTest::newRow("full list loses its last") << QString::fromStdString(full.dump()) << with_new(four, 5)
                                                  << R"({"slot": 5, "name": "n5", "file": "f5"})";
        // The last entry in the list has slot 3, not the highest number. It is the place that
        // decides: slot 3 goes, 5 stays, and the new record takes the free 3 at the end.
        Json mixed = five({1, 2, 4, 5, 3});
        Json mixed4 = mixed;
        mixed4.erase(mixed4.end() - 1);
        QTest::newRow("smallest free number") << QString::fromStdString(mixed.dump()) << with_new(mixed4, 3)
                                              << R"({"slot": 3, "name": "n3", "file": "f3"})";
        // The list is full, but the second entry already names the saved file. Taking it out
        // leaves four, so no other entry has to go, and its number 2 is free for the new record at
        // the end.
        Json listed = full;
        listed[1]["file"] = "/p/Reef Peak.json";
        Json unlisted = listed;
        unlisted.erase(unlisted.begin() + 1);
        QTest::newRow("same file replaced, none removed") << QString::fromStdString(listed.dump())
                                                         << with_new(unlisted, 2) << "";
        // The paths are turned into records with slots 1 and 2 before the free number is looked
        // for, which gives 3.
        QTest::newRow("older form converted")
            << R"(["/p/a.json", "/p/b.json"])"
            << with_new(js(R"([{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 2, "name": "b", "file": "/p/b.json"}])"), 3)
            << "";
        QTest::newRow("empty list") << "[]" << with_new(Json::array(), 1) << "";
        // The entries keep their slots exactly as stored, "1", 2.0 and true. The new record gets
        // 3, so both 1 and 2 count as taken.
        QTest::newRow("members kept, text and true do not")
            << R"([{"file": "x", "slot": "1", "keep": true}, {"slot": 2.0, "file": "y"}, {"slot": true, "file": "z"}])"
            << with_new(js(R"([{"file": "x", "slot": "1", "keep": true}, {"slot": 2.0, "file": "y"}, {"slot": true, "file": "z"}])"), 3)
            << "";
    }
    void save_as_list_rule() {
        QFETCH(QString, slot_list);
        QFETCH(QString, want);
        QFETCH(QString, removed);
        // Starts out empty and is filled when an entry had to go, so the caller can tell the user
        // which one was lost.
        std::optional<rc::AutoloadEntry> gone;
        auto out = rc::autoload_after_save_as(js(slot_list), "/p/Reef Peak.json", &gone);
        JSON_COMPARE(entries_json(out), js(want));
        QCOMPARE(gone.has_value(), !removed.isEmpty());
        if (gone) JSON_COMPARE(gone->fields, js(removed));
    }
    // Unlike the save rule, which drops what it cannot use, this one stops at an element of
    // another form.
    void save_as_refuses_mixed_lists() {
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::autoload_after_save_as(js(R"(["a", 3])"), "c"));
    }

    // The startup check drops entries whose file is absent, not found or not a .json file, and
    // renumbers the rest. The changed flag follows the dropped entries, so converting or
    // renumbering alone does not ask for a rewrite.
    void startup_prune_data() {
        QTest::addColumn<QString>("slot_list");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("reasons");  // one letter per dropped entry: N no file, F not found, J not JSON
        // The ending is accepted in capitals too, and the entry's name is the file name without
        // it.
        QTest::newRow("older form, all usable, not rewritten")
            << R"(["/p/a.json", "/p/B.JSON"])" << QStringList{"/p/a.json", "/p/B.JSON"}
            << R"([{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 2, "name": "B", "file": "/p/B.JSON"}])"
            << false << "";
        // The missing file is dropped and b moves from the second place to slot 1.
        QTest::newRow("older form, one missing")
            << R"(["/p/gone.json", "/p/b.json"])" << QStringList{"/p/b.json"}
            << R"([{"slot": 1, "name": "b", "file": "/p/b.json"}])" << true << "F";
        QTest::newRow("numbers renumbered in memory only")
            << R"([{"slot": 2, "name": "x", "file": "a.json"}, {"slot": 5, "name": "y", "file": "b.json"}, {"slot": 9, "name": "z", "file": "c.json"}])"
            << QStringList{"a.json", "b.json", "c.json"}
            << R"([{"slot": 1, "name": "x", "file": "a.json"}, {"slot": 2, "name": "y", "file": "b.json"}, {"slot": 3, "name": "z", "file": "c.json"}])"
            << false << "";
        // The reasons in order: no file member and an empty one give N twice, plan.txt exists but
        // has the wrong ending and gives J, and dir.json has the right ending but is not found and
        // gives F. The last entry had no slot, so the key is added behind the others.
        QTest::newRow("unusable entries dropped, slot key appended")
            << R"([{"name": "none"}, {"file": ""}, {"file": "plan.txt"}, {"file": "dir.json"}, {"name": "k", "file": "k.json"}])"
            << QStringList{"plan.txt", "k.json"} << R"([{"name": "k", "file": "k.json", "slot": 1}])" << true << "NNJF";
    }
    void startup_prune() {
        QFETCH(QString, slot_list);
        QFETCH(QStringList, files);
        QFETCH(QString, kept);
        QFETCH(bool, changed);
        QFETCH(QString, reasons);
        auto r = rc::prune_autoload(js(slot_list), exists_in(files));
        JSON_COMPARE(entries_json(r.kept), js(kept));
        QCOMPARE(r.changed(), changed);
        QString got;
        // Joins the reasons into one text, so a single comparison covers their number, kind and
        // order.
        for (const auto& d : r.dropped)
            got += d.reason == rc::AutoloadDrop::NoFile ? 'N' : d.reason == rc::AutoloadDrop::NotFound ? 'F' : 'J';
        QCOMPARE(got, reasons);
        // Key order inside kept entries is kept, too.
        QCOMPARE(rc::autoload_text(rc::autoload_document(r.kept)), rc::autoload_text(Json{{"slots", js(kept)}}));
    }

    // Deleting goes by exact name: both "Reef" records go, while "reef" and the plain text
    // "Reef.json" stay. The other members of the document survive in place, and the remaining
    // record keeps slot 3, so nothing is renumbered.
    void delete_list_rule() {
        Json doc = js(R"({"version": 2, "slots": ["Reef.json", {"slot": 1, "name": "Reef", "extra": 0},
            {"slot": 2, "name": "Reef", "file": "/p/second.json"}, {"slot": 3, "name": "reef", "file": "/p/r.json"}], "tail": true})");
        // Starts with a value on purpose: the function has to clear it when the record has no
        // file, or a caller could act on a path left from before.
        std::optional<std::string> path = "sentinel";
        Json out = rc::autoload_after_delete(doc, "Reef", &path);
        QVERIFY(!path.has_value());  // the first record of that name has no "file"
        QCOMPARE(out.dump(), js(R"({"version": 2, "slots": ["Reef.json", {"slot": 3, "name": "reef", "file": "/p/r.json"}], "tail": true})").dump());

        // A document without slots gets an empty list added at its end, and deleting a name that
        // is not there is no error.
        out = rc::autoload_after_delete(js(R"({"other": 1})"), "Reef", &path);
        QCOMPARE(out.dump(), std::string(R"({"other":1,"slots":[]})"));
        // Uses the same document again; the first call worked on a copy, so all its records are
        // still there.
        rc::autoload_after_delete(doc, "reef", &path);
        QCOMPARE(path.value_or(""), std::string("/p/r.json"));
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::autoload_after_delete(js("[]"), "Reef"));
    }

    // Loading in the browser adds "p.json" in the form the list already has, a path or a record.
    // In a full list it takes the place of the last entry, and a file already listed leaves the
    // document unchanged.
    void browser_list_rule_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("want");
        QTest::addColumn<bool>("listed");
        QTest::newRow("older form full") << R"({"slots": ["a", "b", "c", "d", "e"]})"
                                         << R"({"slots": ["a", "b", "c", "d", "p.json"]})" << false;
        QTest::newRow("already listed") << R"({"slots": ["a", "p.json"]})" << R"({"slots": ["a", "p.json"]})" << true;
        QTest::newRow("no slots key") << R"({"x": 1})" << R"({"x": 1, "slots": ["p.json"]})" << false;
        // Slots 1 and 3 are taken, so the record gets 2. It is still added at the end, which means
        // that the list order and the slot order can differ.
        QTest::newRow("current form gets a record")
            << R"({"slots": [{"slot": 1, "name": "a", "file": "a"}, {"slot": 3, "name": "c", "file": "c"}]})"
            << R"({"slots": [{"slot": 1, "name": "a", "file": "a"}, {"slot": 3, "name": "c", "file": "c"},
                             {"slot": 2, "name": "p", "file": "p.json"}]})" << false;
        QTest::newRow("current form listed by file")
            << R"({"slots": [{"slot": 1, "name": "p", "file": "p.json"}]})"
            << R"({"slots": [{"slot": 1, "name": "p", "file": "p.json"}]})" << true;
        // The fifth record is removed first, so its number 5 is the smallest free one and passes
        // to the new record.
        QTest::newRow("current form full")
            << R"({"slots": [{"slot": 1, "file": "1"}, {"slot": 2, "file": "2"}, {"slot": 3, "file": "3"}, {"slot": 4, "file": "4"}, {"slot": 5, "file": "5"}]})"
            << R"({"slots": [{"slot": 1, "file": "1"}, {"slot": 2, "file": "2"}, {"slot": 3, "file": "3"}, {"slot": 4, "file": "4"},
                             {"slot": 5, "name": "p", "file": "p.json"}]})" << false;
    }
    void browser_list_rule() {
        QFETCH(QString, document);
        QFETCH(QString, want);
        QFETCH(bool, listed);
        // Starts as the opposite of the expected value, so the test fails if the function leaves
        // the flag alone.
        bool was_listed = !listed;
        Json out = rc::autoload_after_browser_load(js(document), "p.json", nullptr, &was_listed);
        // Comparing the texts also checks the order of the keys, which belongs to the stored form.
        QCOMPARE(out.dump(), js(want).dump());
        QCOMPARE(was_listed, listed);
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::autoload_after_browser_load(js(R"({"slots": 1})"), "p"));
    }

    // The step list keeps its stored order, 1320 before 600, as it is written and read back.
    void step_list_reading() {
        rc::Mode m;
        m.steps = {step(1320, {0, 0, 0, 0, 0}, false), step(600, {100, 100, 75, 0, 3})};
        JSON_COMPARE(steps_json(rc::read_step_list_document(rc::build_step_list_document(m))), steps_json(m.steps));
        // Values are converted as in a timeline entry, "5" to 5 and 120 to 100, and the empty list
        // counts as false for fade. The two values are not filled up to five, however.
        auto two = rc::read_step_list_document(js(R"([{"minute": "5", "fade": [], "values": [120, 2]}])"));
        JSON_COMPARE(steps_json(two), js("[[5, [100, 2], false]]"));
        // Here minute, fade and values are required: the first three texts each leave one out. The
        // other two have a number for values and an object in place of the list. A timeline entry
        // would fill such gaps with defaults.
        for (const char* bad : {R"([{"fade": true, "values": []}])", R"([{"minute": 1, "values": []}])",
                                R"([{"minute": 1, "fade": true}])", R"([{"minute": 1, "fade": true, "values": 3}])",
                                R"({"minute": 1})"})
            QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::read_step_list_document(Json::parse(bad)));
    }

    void project_document_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("want");  // [[name, description, steps], ...]
        // Without usable modes the project still gets one, named "Modus 1" and without a
        // description, so it is not left with an empty mode list.
        QTest::newRow("no modes key") << "{}" << R"([["Modus 1", null, []]])";
        QTest::newRow("modes not a list") << R"({"modes": {"name": "x"}})" << R"([["Modus 1", null, []]])";
        QTest::newRow("empty modes") << R"({"modes": []})" << R"([["Modus 1", null, []]])";
        // The step without a minute and the one whose value "12.5" cannot be read are dropped, and
        // the others are kept. "60" becomes 60 and is sorted before 720. Absent values give five
        // zeros, but the two given values stay two.
        QTest::newRow("defaults and sorting")
            << R"({"software_version": "v", "modes": [{"steps": [{"minute": 720, "values": [1,2]},
                   {"values": [9,9,9,9,9]}, {"minute": "60", "fade": 0}, {"minute": 700, "values": ["12.5"]}]}]})"
            << R"([["Unnamed_Slot", "Ziziv Udur Preset", [[60, [0,0,0,0,0], false], [720, [1,2], true]]]])";
        // The number 5 among the modes is skipped without an error. Steps that are not a list
        // leave the mode in place with no steps, and 150 is held to 100.
        QTest::newRow("several modes, bad elements skipped")
            << R"({"modes": [5, {"name": "A", "description": "d", "steps": [{"minute": 0, "values": [150,0,0,0,0]}]},
                   {"name": "B", "steps": "none"}]})"
            << R"([["A", "d", [[0, [100,0,0,0,0], true]]], ["B", "Ziziv Udur Preset", []]])";
    }
    void project_document() {
        QFETCH(QString, document);
        QFETCH(QString, want);
        auto p = rc::read_project_document(js(document));
        Json got = Json::array();
        // The description is optional, so it is turned into null when absent; this keeps "no
        // description" apart from an empty one.
        for (const auto& m : p->modes)
            got.push_back(Json::array({m->name, m->description ? Json(*m->description) : Json(nullptr), steps_json(m->steps)}));
        JSON_COMPARE(got, js(want));
        QCOMPARE(p->active_mode, 0);
    }

    // The file holds the bare path as UTF-8 without a line end. Reading gives nothing, rather than
    // an error, when the file is missing or cannot be understood.
    void last_path_file() {
        QTemporaryDir dir;
        const QString file = dir.filePath("last_path.txt");
        QVERIFY(!rc::read_last_path(file).has_value());
        QVERIFY(rc::write_last_path(file, "/data/json-presets/Gr\u00fcnlicht.json"));
        QCOMPARE(read_all(file), QByteArray("/data/json-presets/Gr\xc3\xbcnlicht.json"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Someone may have edited the file by hand, so blanks and line ends around the path are
        // taken off when it is read.
        f.write("  /a/b.json \r\n");
        f.close();
        QCOMPARE(rc::read_last_path(file).value_or(""), std::string("/a/b.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The byte ff cannot occur in UTF-8. The path is given up as a whole instead of being read
        // with a replacement character, which would name another file.
        f.write("/a/\xff.json");
        f.close();
        QVERIFY(!rc::read_last_path(file).has_value());
    }

    // Reading reports failure by throwing ModelError, writing by returning false with a text.
    // Callers have to handle the two differently.
    void reading_documents() {
        QTemporaryDir dir;
        const QString file = dir.filePath("doc.json");
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::read_document(file));
        QVERIFY(rc::write_document(file, js(R"({"b": 1, "a": [2.0, "ü"]})")));
        // The text shows that b stays before a and 2.0 keeps its fraction, so reading and writing
        // a document again does not reorder or reshape it.
        QCOMPARE(rc::read_document(file).dump(), js(R"({"b": 1, "a": [2.0, "ü"]})").dump());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text breaks off after the key. The parser's failure has to arrive as a ModelError,
        // the same type as for a missing file.
        f.write("{\"a\": ");
        f.close();
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::read_document(file));
        QString error;
        // The directory does not exist, and the writer does not create it; it returns false and
        // fills in the error text.
        QVERIFY(!rc::write_document(dir.filePath("missing/doc.json"), Json::object(), false, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDocuments)
#include "test_documents.moc"

// SAVE, SAVE AS, the load browser, the start-up autoload, slot management and the live autosave,
// driven on the real main window with temporary home, data, working and program folders.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "ui/sidebars/load_browser.h"
#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "ui/sidebars/slot_dialogs.h"
#include "common/background_writer.h"
#include "fakes/dialogs.h"
#include "fakes/app_fixture.h"
#include "fakes/scoped.h"
#include "model/slot_files.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/theme/cyber_ui.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;

namespace {

// Builds the main window and waits until the start-up autoload has rendered its first slot and
// the start-up language switch has run (both write to the log).
void start(AppFixture& f) {
    // Tests go on to replace slots, overwrite the list file and compare the log, so both start-up
    // steps have to be over before they continue. QTRY_VERIFY keeps the event loop running while
    // it waits, for up to 20 seconds. On a timeout the macro records the failure and returns from
    // this helper, not from the test that called it.
    f.start();
    QTRY_VERIFY_WITH_TIMEOUT(f.log_text().contains(QStringLiteral("✓ Autoload: '")) &&
                                 f.log_text().contains(QStringLiteral("UI & Tooltips synchronized")),
                             20000);
}

// An empty name gives the folder itself, a relative name gives the file in it:
// presets("Reef.json") is Reef.json inside the presets folder. The paths are read again at each
// call, and the tests construct their AppFixture before they ask for one.
QString presets(const QString& name = QString()) {
    return name.isEmpty() ? app_paths().presets_dir : QDir(app_paths().presets_dir).filePath(name);
}

// Creates missing parent folders and truncates a file that is already there. The QFile closes when
// the function returns, so the content is on disk before the window is started or a button is
// pressed. A path that cannot be opened fails the test with that path as its message.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// A missing file, an empty file and a folder in the file's place give the same empty array.
// Before-and-after comparisons therefore also hold for a file that is absent both times, and tests
// that must prove absence ask QFileInfo::exists instead.
QByteArray bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// A missing file reaches the parser as empty text, which is not valid JSON, so use this for files
// the test expects to exist.
Json json_of(const QString& path) { return Json::parse(bytes(path).toStdString()); }

// A profile document as SAVE writes it, with the given steps (minute, one value for all five).
QByteArray profile(const std::string& name, std::vector<std::pair<int, int>> steps = {{0, 10}}) {
    // The same arguments give the same bytes, so a test can compare a file with a fresh call, as
    // the delete tests do, instead of keeping a copy. Without steps given, the document has one at
    // minute 0 with the value 10, which is easy to tell from the minutes the tests set in memory.
    Json doc = Json::object();
    doc["software_version"] = "v3.1-FINAL";
    doc["profile_name"] = name;
    doc["effects"] = Json::object();
    Json tl = Json::array();
    // A pair such as {600, 77} becomes one object with minute 600, fade true and the value 77 five
    // times. The steps keep the order in which they were passed and are not sorted by minute.
    for (auto [m, v] : steps) tl.push_back({{"minute", m}, {"fade", true}, {"values", {v, v, v, v, v}}});
    doc["timeline"] = tl;
    return QByteArray::fromStdString(doc.dump(4));
}

// Finds a visible top-level window of the given type, or returns null. Visibility has to be
// checked because a closed dialog can stay among the top-level widgets until it is deleted. Tests
// use it both to get hold of a pop-up and to wait for its disappearance.
template <typename T>
T* open_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Runs `act` with the next visible dialog of type T once it is open and modal; gives up after a
// generous deadline or when the test that armed it ends.
template <typename T>
void when_open(std::function<void(T*)> act, int timeout_ms = 20000) {
    // The action must be armed before the call that opens the dialog, because that call may not
    // return while a modal dialog is up. The timer then fires from the dialog's own event loop. It
    // belongs to qApp, so it survives the return of this function, and it deletes itself once it
    // has finished.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    const QDeadlineTimer deadline(timeout_ms);
    // Actions capture locals of their test by reference. Remembering the test that armed the timer
    // stops a leftover timer from acting on a later test's dialog with references to variables
    // that are gone.
    const test::TestScope scope = test::current_test();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, deadline, scope]() {
        auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool found = dlg && dlg->isVisible() && test::current_test() == scope;
        // Keeps polling every 10 ms as long as there is no match, time is left and the same test
        // is running. When the deadline passes or the test has changed, the code falls through and
        // removes the timer without running the action, so the caller has to check that its action
        // took effect.
        if (!found && !deadline.hasExpired() && test::current_test() == scope) return;
        // Stopped before the action runs, since an action may spin the event loop itself, as the
        // one in rename_refuses_names_no_file_can_carry does with QTRY_VERIFY. A timer still
        // running would fire in there and start the action a second time.
        timer->stop();
        timer->deleteLater();
        if (found) act(dlg);
    });
    timer->start();
}

// The load browser is a child widget of the main window, so open_window() does not apply and the
// window's children are searched. If several panels are visible, the last one in child order is
// returned. After a folder change, wait until the old panel is destroyed before calling this, or
// the outgoing one may be found.
LoadBrowserPanel* open_panel(VuvoDIVApp& app) {
    LoadBrowserPanel* found = nullptr;
    for (auto* p : app.findChildren<LoadBrowserPanel*>())
        if (p->isVisible()) found = p;
    return found;
}

// Replaces every occurrence of each key, such as %A%, with its path. The percent signs on both
// sides keep one key from matching inside another. Paths are inserted as they are into JSON text,
// so they must not contain quotes or backslashes.
QString fill(QString text, const QMap<QString, QString>& paths) {
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        QString escaped = it.value();
        text.replace(it.key(), escaped);
    }
    return text;
}

// The bytes a four-space indented document of this JSON text has.
QByteArray pretty(const QString& json_text, bool ascii = false) {
    return QByteArray::fromStdString(Json::parse(json_text.toStdString()).dump(4, ' ', ascii));
}

// Many tests take just the steps, as in mode_with("", {{600, 77}})->steps. That is safe to do with
// a temporary mode because the steps are held by shared pointers and outlive it. The fade flag is
// left at the default of Step.
ModePtr mode_with(const std::string& name, std::vector<std::pair<int, int>> steps) {
    auto m = std::make_shared<Mode>(name);
    for (auto [minute, v] : steps) m->steps.push_back(std::make_shared<Step>(minute, std::vector<long long>{v, v, v, v, v}));
    return m;
}

// Returns the minutes in document order, so a comparison also checks that order. The document must
// have a timeline list whose entries carry a minute, because indexing a const JSON object does not
// add a missing key.
std::vector<int> timeline_minutes(const Json& doc) {
    std::vector<int> out;
    for (const auto& e : doc["timeline"]) out.push_back(e["minute"].get<int>());
    return out;
}

// Types `name` into the open SAVE AS window and presses its SAVE button.
void save_as(AppFixture& f, const QString& name) {
    // The opening call returns while the window is still up, so the window can be looked up and
    // filled on the next lines. Pressing SAVE leads to a message box, so the caller arms
    // answer_next_box() before calling this helper. The text is set directly, which lets blanks
    // and path separators through unchanged.
    f.app().ZWECK_CYBERPUNK_SAVE_NEU();
    auto* w = open_window<SaveAsDialog>();
    QVERIFY(w);
    w->entry_filename->setText(name);
    QTest::mouseClick(w->btn_save, Qt::LeftButton);
}

}  // namespace

// QTest runs each private slot as a test, once per row of the slot with the same name plus "_data"
// where there is one. The class has no members, and each test builds its own AppFixture, so rows
// do not pass state to one another through it. What lives longer is process-wide, such as
// environment variables and timers owned by qApp, and is cleaned up where it is used.
class TestSlotOperations : public QObject {
    Q_OBJECT
private slots:
    // ---- SAVE ----------------------------------------------------------------------------------
    void save_current_decisions_data() {
        QTest::addColumn<QString>("mode_name");
        QTest::addColumn<QString>("linked_name");  // profile_name of A.json named in last_path.txt; "": no last_path.txt
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("first_title");
        QTest::addColumn<QString>("written");  // file in the presets folder written; "": nothing written
        QTest::addColumn<QString>("asked");    // the file the overwrite question names; "": no question
        QTest::newRow("no last_path.txt") << "Reef" << "" << "OK" << "⚠️ NO ACTIVE STREAM" << "" << "";
        // The profile_name inside the linked document decides, not its file name. A.json holds the
        // name Reef, which equals the slot's name, so A.json is the target and the question names
        // it.
        QTest::newRow("linked, YES") << "Reef" << "Reef" << "YES" << "💾 SECURE DATA STREAM" << "A.json" << "A.json";
        QTest::newRow("linked, NO") << "Reef" << "Reef" << "NO" << "💾 SECURE DATA STREAM" << "" << "A.json";
        // last_path.txt names another document: the mode's own profile, already in the presets
        // folder, is replaced only after the question.
        QTest::newRow("letter case differs, the mode's profile exists, YES")
            << "Reef" << "reef" << "YES" << "💾 SECURE DATA STREAM" << "Reef.json" << "Reef.json";
        QTest::newRow("letter case differs, the mode's profile exists, NO")
            << "Reef" << "reef" << "NO" << "💾 SECURE DATA STREAM" << "" << "Reef.json";
        // The linked document is named Reef and the slot a/b, so the link does not match and the
        // name supplies the file. The separator becomes an underscore, giving a_b.json. That file
        // does not exist yet, so no question is asked and the first box already reports success.
        QTest::newRow("separator in the name, no profile of that name yet")
            << "a/b" << "Reef" << "OK" << "✅ STREAM COMPLETE" << "a_b.json" << "";
    }
    void save_current_decisions() {
        QFETCH(QString, mode_name);
        QFETCH(QString, linked_name);
        QFETCH(QString, answer);
        QFETCH(QString, first_title);
        QFETCH(QString, written);
        QFETCH(QString, asked);
        AppFixture f;
        const QString a = presets("A.json");
        const QByteArray a_before = profile(linked_name.toStdString());
        put(a, a_before);
        // A document named after the mode already there is never taken without last_path.txt.
        const QString own = presets(mode_name + ".json");
        // The content is a profile with a different name, so an overwrite shows up in the byte
        // comparison. For the slot name a/b this path lies in a subfolder, presets/a/b.json, and
        // does not stand in the way of a_b.json.
        put(own, profile("other"));
        const QByteArray own_before = bytes(own);
        // The trailing newline checks that the link is still resolved when the file ends in a line
        // break. The rows that are asked about A.json depend on it.
        if (!linked_name.isEmpty()) put(app_paths().last_path_file, a.toUtf8() + "\n");
        const QByteArray last_before = bytes(app_paths().last_path_file);
        start(f);
        // Read after start-up, because the autoload creates the list file when there is none. An
        // earlier copy would differ from the later content even if SAVE wrote nothing.
        const QByteArray list_before = bytes(app_paths().autoload_slots_path);
        // The slot is changed in memory and not on disk. Minute 600 occurs in neither of the
        // prepared files, both of which have a step at minute 0, so finding it later proves that
        // SAVE wrote the active slot.
        f.app().active_slot_mode()->name = mode_name.toStdString();
        f.app().active_slot_mode()->steps = mode_with("", {{600, 77}})->steps;

        auto first = test::answer_next_box(answer);
        // A YES leads to a second box that reports the result, so its answer is armed before SAVE
        // as well. After NO nothing more is shown, and in the rows answered with OK the first box
        // is the last one.
        auto second = answer == "YES" ? test::answer_next_box("OK") : nullptr;
        f.app().ZWECK_CYBERPUNK_SAVE_CURRENT();
        QTRY_VERIFY(first->answered);
        QCOMPARE(first->title, first_title);
        QCOMPARE(first->question, !asked.isEmpty());
        if (first->question) QCOMPARE(first->message, "Existing profile will be overwritten!\n\n" + asked + "\n\nContinue?");
        if (second) {
            QTRY_VERIFY(second->answered);
            QCOMPARE(second->message, QStringLiteral("Profile successfully saved."));
        }

        if (written.isEmpty()) {
            QCOMPARE(bytes(a), a_before);
            QCOMPARE(bytes(own), own_before);
            QCOMPARE(bytes(app_paths().last_path_file), last_before);
            QCOMPARE(bytes(app_paths().autoload_slots_path), list_before);
            // The two files are A.json and Reef.json, since the rows that write nothing use Reef
            // as the slot name. A third would mean that a refused SAVE left something behind.
            QCOMPARE(QDir(presets()).entryList(QDir::Files).size(), 2);
            return;
        }
        const QString target = presets(written);
        const Json doc = json_of(target);
        QCOMPARE(QString::fromStdString(doc["profile_name"].get<std::string>()), mode_name);
        QCOMPARE(timeline_minutes(doc), std::vector<int>{600});
        // Without a right sidebar or habitat-care engine every switch is written false, and the
        // acclimatisation settings as the window holds them after start-up.
        QCOMPARE(doc["effects"].dump(), Json::parse(R"({"fading": {"enabled": false},
            "weather": {"enabled": false, "cloud_drift": false, "thunderstorm": false}, "moon": {"enabled": false},
            "acclimation": {"enabled": false, "days": 7.0, "start_time": 0.0}, "seasonal": {"enabled": false},
            "algae_guard": {"enabled": false}})").dump());
        QCOMPARE(QString::fromUtf8(bytes(app_paths().last_path_file)).trimmed(), target);
        const Json list = json_of(app_paths().autoload_slots_path)["slots"];
        // SAVE puts the entry of the file it wrote at the end of the list, which is why the last
        // element is checked and not one found by name.
        QCOMPARE(QString::fromStdString(list.back()["file"].get<std::string>()), target);
        QCOMPARE(QString::fromStdString(list.back()["name"].get<std::string>()), mode_name);
        // SAVE changes nothing in memory.
        QCOMPARE(QString::fromStdString(f.app().active_slot_mode()->name), mode_name);
    }

    // A slot name taken from a file may hold characters no file name may carry: SAVE refuses it
    // and the live autosave writes nothing.
    void names_unusable_as_file_names_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("line break") << "Reef\nNight";
        QTest::newRow("tab") << "Reef\tNight";
        QTest::newRow("control character") << QString(QChar(0x01));
    }
    void names_unusable_as_file_names() {
        QFETCH(QString, name);
        AppFixture f;
        // A link must exist, or SAVE would stop at the notice about a missing active stream before
        // it looked at the name. The linked file does not exist, so there is nothing to match and
        // the slot name has to supply the file name.
        put(app_paths().last_path_file, "/nothing/there.json");
        start(f);
        const QByteArray list_before = bytes(app_paths().autoload_slots_path);
        f.app().active_slot_mode()->name = name.toStdString();
        f.app().active_slot_mode()->steps = mode_with("", {{600, 77}})->steps;

        auto box = test::answer_next_box("OK");
        f.app().ZWECK_CYBERPUNK_SAVE_CURRENT();
        QTRY_VERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("🔥 SAVE FAILURE"));
        QVERIFY2(box->message.startsWith("the name cannot be used as a file name"), qPrintable(box->message));
        // Hidden files are included so that a temporary file left by a refused write would be
        // noticed too.
        QVERIFY(QDir(presets()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(bytes(app_paths().last_path_file), QByteArray("/nothing/there.json"));
        QCOMPARE(bytes(app_paths().autoload_slots_path), list_before);

        f.app().handle_editor_data_mutated();
        QVERIFY(QDir(f.work_dir()).entryList({"autosave_slot_*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void save_current_autoload_list_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        // B has slot 2 and A has slot 1, so they swap places in the output. The bare text x.json
        // is dropped, and the file just saved follows as number 3.
        QTest::newRow("sorted by slot, renumbered, path texts dropped")
            << R"({"slots": [{"slot": 2, "name": "B", "file": "%B%"}, {"slot": 1, "name": "A", "file": "%A%"}, "x.json"]})"
            << R"({"slots": [{"slot": 1, "name": "A", "file": "%A%"}, {"slot": 2, "name": "B", "file": "%B%"},
                             {"slot": 3, "name": "Reef", "file": "%C%"}]})";
        // The old entry of Reef.json at slot 1 is removed first, which moves A from 2 to 1 and B
        // from 3 to 2. Reef.json is then added again as 3. The entry for b.json has no name, so it
        // gets b, the file name without its extension.
        QTest::newRow("saved file moves to the end, extra keys dropped, missing name from the file")
            << R"({"slots": [{"slot": 1, "name": "Reef", "file": "%C%"}, {"slot": 2, "name": "A", "file": "%A%"},
                             {"file": "%B%", "slot": 3, "extra": 1}]})"
            << R"({"slots": [{"slot": 1, "name": "A", "file": "%A%"}, {"slot": 2, "name": "b", "file": "%B%"},
                             {"slot": 3, "name": "Reef", "file": "%C%"}]})";
        // A name that is null counts as present and is written back as null, unlike a missing
        // name, which is filled in from the file. The entry with slot 5 comes before the one
        // without a slot, so they end up as 1 and 2.
        QTest::newRow("missing file dropped, null name kept, no slot sorts last")
            << R"({"slots": [{"name": "N", "file": "%B%"}, {"slot": 5, "name": null, "file": "%A%"},
                             {"slot": 1, "name": "G", "file": "%GONE%"}]})"
            << R"({"slots": [{"slot": 1, "name": null, "file": "%A%"}, {"slot": 2, "name": "N", "file": "%B%"},
                             {"slot": 3, "name": "Reef", "file": "%C%"}]})";
    }
    void save_current_autoload_list() {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        AppFixture f;
        const QMap<QString, QString> p{{"%A%", QDir(f.work_dir()).filePath("a.json")},
                                       {"%B%", QDir(f.work_dir()).filePath("b.json")},
                                       {"%C%", presets("Reef.json")},
                                       {"%GONE%", QDir(f.work_dir()).filePath("gone.json")}};
        // An empty object is enough because the list upkeep needs these files to exist, not to be
        // valid profiles. Without them both entries would be dropped like the one for gone.json.
        put(p["%A%"], "{}");
        put(p["%B%"], "{}");
        // The link lets SAVE proceed but points nowhere, so the target is Reef.json from the slot
        // name. That file does not exist yet either, so there is no overwrite question and a
        // single box is enough.
        put(app_paths().last_path_file, "/nothing/there.json");
        start(f);
        // The list is written after the start-up autoload, which would prune it.
        put(app_paths().autoload_slots_path, fill(given, p).toUtf8());
        f.app().active_slot_mode()->name = "Reef";
        auto box = test::answer_next_box("OK");
        f.app().ZWECK_CYBERPUNK_SAVE_CURRENT();
        QTRY_VERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("✅ STREAM COMPLETE"));
        QCOMPARE(bytes(app_paths().autoload_slots_path), pretty(fill(expected, p)));
    }

    // ---- SAVE AS -------------------------------------------------------------------------------
    void save_as_names_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file");  // in the presets folder; "": nothing written
        QTest::addColumn<QString>("box_title");
        QTest::addColumn<QString>("box_message");  // prefix
        // The surrounding blanks are trimmed, the extension is cut whatever its letter case, and
        // .json is added. The text "  Reef Peak.JSON  " becomes Reef Peak and then Reef Peak.json.
        QTest::newRow("blanks and upper-case extension")
            << "  Reef Peak.JSON  " << "Reef Peak.json" << "Success"
            << "Backup successful!\nSaved to: json-presets/Reef Peak.json";
        // Just one extension is removed before one is added: Reef.json.json becomes Reef.json,
        // then Reef.json.json again. Cutting repeatedly would save to a different file, Reef.json.
        QTest::newRow("one extension cut") << "Reef.json.json" << "Reef.json.json" << "Success"
                                           << "Backup successful!\nSaved to: json-presets/Reef.json.json";
        QTest::newRow("blanks only") << "   " << "" << "Input Error" << "Filename must not be empty!";
        QTest::newRow("leaves the presets folder") << "../outside" << "" << "Crash Recovery" << "Error while writing: ";
        QTest::newRow("absolute") << QDir::tempPath() + "/reef_abs" << "" << "Crash Recovery" << "Error while writing: ";
    }
    void save_as_names() {
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(QString, box_title);
        QFETCH(QString, box_message);
        AppFixture f;
        start(f);
        f.app().active_slot_mode()->steps = mode_with("", {{300, 20}})->steps;
        auto box = test::answer_next_box("OK");
        save_as(f, typed);
        QTRY_VERIFY(box->answered);
        QCOMPARE(box->title, box_title);
        QVERIFY2(box->message.startsWith(box_message), qPrintable(box->message));
        // A QPointer turns null when the window is destroyed, so the success path can wait for it
        // without touching a deleted object. On the failure path it must still point to a visible
        // window.
        QPointer<SaveAsDialog> window = open_window<SaveAsDialog>();
        if (file.isEmpty()) {
            QVERIFY(window);  // open again for a corrected name
            QCOMPARE(window->entry_filename->text(), typed);
            // This is where ../outside would end up, one level above the presets folder. The next
            // check does the same for the absolute path, so the refusal is proved on disk and not
            // by the message alone.
            QVERIFY(!QFileInfo::exists(QDir(app_paths().data_dir).filePath("outside.json")));
            QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/reef_abs.json"));
            QVERIFY(!QFileInfo::exists(app_paths().last_path_file));
            // A refused name must not reach the slot either. Modus 1 is the name of the default
            // slot that start-up creates when there is nothing to load.
            QCOMPARE(f.app().active_slot_mode()->name, std::string("Modus 1"));
            window->close();
            return;
        }
        QTRY_VERIFY(!window);
        const Json doc = json_of(presets(file));
        const std::string name = doc["profile_name"].get<std::string>();
        QCOMPARE(box->message, box_message);
        QCOMPARE(timeline_minutes(doc), std::vector<int>{300});
        // The document and the slot carry the same name after a save. A later SAVE compares the
        // slot name with the profile_name of the linked document, so a difference here would send
        // it to another file.
        QCOMPARE(f.app().active_slot_mode()->name, name);
        QCOMPARE(QString::fromUtf8(bytes(app_paths().last_path_file)), presets(file));
        QVERIFY(f.log_text().contains("✓ 'last_path.txt' successfully linked to modern JSON stream."));
    }

    void save_as_autoload_list_data() {
        QTest::addColumn<QString>("given");  // "": no list file
        QTest::addColumn<QString>("expected");
        // The numbered places are filled by successive arg() calls, which replace the lowest
        // number first, so arg(4).arg(5).arg(3) gives c, d and e the slots 4, 5 and 3. Keys such
        // as %C% are not numbers and stay in the text for fill().
        const QString five =
            R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 2, "name": "b", "file": "/p/b.json"},
                          {"slot": %1, "name": "c", "file": "/p/c.json"}, {"slot": %2, "name": "d", "file": "/p/d.json"},
                          {"slot": %3, "name": "e", "file": "/p/e.json"}]})";
        QTest::newRow("five in order: the last goes, the new one takes its number")
            << five.arg(3).arg(4).arg(5)
            << R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 2, "name": "b", "file": "/p/b.json"},
                             {"slot": 3, "name": "c", "file": "/p/c.json"}, {"slot": 4, "name": "d", "file": "/p/d.json"},
                             {"slot": 5, "name": "New", "file": "%C%"}]})";
        // The entry to drop is chosen by its position at the end of the list, not by the highest
        // slot number. Here that is e with slot 3, although d has 5. The new entry then takes 3,
        // the number that became free, and the others keep theirs.
        QTest::newRow("numbers 1 2 4 5 3: the entry numbered 3 goes")
            << five.arg(4).arg(5).arg(3)
            << R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 2, "name": "b", "file": "/p/b.json"},
                             {"slot": 4, "name": "c", "file": "/p/c.json"}, {"slot": 5, "name": "d", "file": "/p/d.json"},
                             {"slot": 3, "name": "New", "file": "%C%"}]})";
        // The old entry for the same file is removed first, together with its extra key k. That
        // leaves four entries, so nothing is pushed out, and the new entry goes to the end with
        // the freed number 2.
        QTest::newRow("already listed in a full list")
            << R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 2, "name": "x", "file": "%C%", "k": 1},
                             {"slot": 3, "name": "c", "file": "/p/c.json"}, {"slot": 4, "name": "d", "file": "/p/d.json"},
                             {"slot": 5, "name": "e", "file": "/p/e.json"}]})"
            << R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 3, "name": "c", "file": "/p/c.json"},
                             {"slot": 4, "name": "d", "file": "/p/d.json"}, {"slot": 5, "name": "e", "file": "/p/e.json"},
                             {"slot": 2, "name": "New", "file": "%C%"}]})";
        // Bare paths become entries numbered by position and named after the file without its
        // extension, in either letter case. The files under /p and /q are not created by this
        // test, and the entries stay: unlike SAVE, SAVE AS does not drop missing files.
        QTest::newRow("older form converted")
            << R"({"slots": ["/p/a.json", "/q/b.JSON"]})"
            << R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 2, "name": "b", "file": "/q/b.JSON"},
                             {"slot": 3, "name": "New", "file": "%C%"}]})";
        QTest::newRow("no list yet") << "" << R"({"slots": [{"slot": 1, "name": "New", "file": "%C%"}]})";
    }
    void save_as_autoload_list() {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        AppFixture f;
        start(f);
        const QMap<QString, QString> p{{"%C%", presets("New.json")}};
        // Start-up has created an empty list by now, so it is removed to give the row without a
        // list a real starting point.
        QFile::remove(app_paths().autoload_slots_path);
        if (!given.isEmpty()) put(app_paths().autoload_slots_path, fill(given, p).toUtf8());
        auto box = test::answer_next_box("OK");
        save_as(f, "New");
        QTRY_VERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("Success"));
        QCOMPARE(bytes(app_paths().autoload_slots_path), pretty(fill(expected, p)));
    }

    // The slot whose steps were written takes the name; a later SAVE writes that slot again.
    void save_as_of_a_non_last_slot() {
        AppFixture f;
        start(f);
        auto& modes = f.app().open_project()->modes;
        modes = {mode_with("First", {{100, 40}}), mode_with("Second", {{200, 50}}), mode_with("Third", {{300, 60}})};
        // The project's slot vector was replaced directly, so the window still refers to the old
        // active slot until one is selected again. The first of three is chosen to catch a save
        // that takes the last slot by mistake.
        f.app().select_profile(modes, 0);
        auto ok = test::answer_next_box("OK");
        save_as(f, "Peak");
        QTRY_VERIFY(ok->answered);
        QCOMPARE(modes[0]->name, std::string("Peak"));
        QCOMPARE(modes[2]->name, std::string("Third"));
        QCOMPARE(f.app().active_slot_index(), 0);
        // This compares pointers: the slot has to be renamed in place, not replaced by a new
        // object with the same steps.
        QCOMPARE(f.app().active_slot_mode(), modes[0]);
        QCOMPARE(timeline_minutes(json_of(presets("Peak.json"))), std::vector<int>{100});

        // The extra step makes the second document differ from the first. Without it the final
        // comparison would pass even if SAVE wrote nothing.
        modes[0]->steps.push_back(std::make_shared<Step>(900, std::vector<long long>{1, 2, 3, 4, 5}));
        auto yes = test::answer_next_box("YES");
        auto done = test::answer_next_box("OK");
        f.app().ZWECK_CYBERPUNK_SAVE_CURRENT();
        QTRY_VERIFY(done->answered);
        QCOMPARE(yes->title, QStringLiteral("💾 SECURE DATA STREAM"));
        QCOMPARE(done->title, QStringLiteral("✅ STREAM COMPLETE"));
        QCOMPARE(timeline_minutes(json_of(presets("Peak.json"))), (std::vector<int>{100, 900}));
    }

    // A write cut short (file size limit) fails the save and keeps the old document whole.
    void interrupted_write_keeps_old_file() {
        AppFixture f;
        const QByteArray old = profile("Peak");
        put(presets("Peak.json"), old);
        start(f);
        std::vector<std::pair<int, int>> many;
        // 48 steps at half-hour distance cover minutes 0 to 1410. The point is their size: the
        // document grows far beyond the old one with its single step, so it cannot fit under the
        // limit set below.
        for (int i = 0; i < 48; ++i) many.push_back({i * 30, i});
        f.app().active_slot_mode()->steps = mode_with("", many)->steps;

        auto box = test::answer_next_box("OK");
        {
            // The limit lies 16 bytes above the size of the old document, so writing can begin but
            // not finish. The surrounding block lifts it as soon as the save attempt is over,
            // before the checks run.
            test::FileSizeLimit full(static_cast<rlim_t>(old.size() + 16));
            save_as(f, "Peak");
        }

        QTRY_VERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("Crash Recovery"));
        QCOMPARE(bytes(presets("Peak.json")), old);
        // Apart from the old document the folder must be empty, hidden files included, so a partly
        // written temporary file has to be removed after the failure.
        QCOMPARE(QDir(presets()).entryList(QDir::Files | QDir::Hidden), QStringList{"Peak.json"});
        QVERIFY(open_window<SaveAsDialog>());
        open_window<SaveAsDialog>()->close();
    }

    // ---- load browser --------------------------------------------------------------------------
    void load_browser_listing_and_navigation() {
        AppFixture f;
        const QString dir = QDir(f.home()).filePath("Documents/profiles");
        // Chosen to show the filter and the order: .hidden.json is listed although it is hidden,
        // REEF.JSON counts in spite of its upper-case extension, and plan.txt is left out. Sorting
        // goes by character code, so the dot comes first, then the capitals A and R, and b last.
        // The folder .git is not offered.
        for (const char* name : {"b.json", "A.json", ".hidden.json", "REEF.JSON", "plan.txt"})
            put(QDir(dir).filePath(name), "{}");
        QDir(dir).mkpath("Sub");
        QDir(dir).mkpath(".git");
        start(f);

        f.app().ZWECK_CYBERPUNK_LOAD_NEU(dir);
        LoadBrowserPanel* panel = open_panel(f.app());
        QVERIFY(panel);
        QCOMPARE(label_text(panel->lbl_path), "📂 PATH: " + dir);
        QVERIFY(panel->btn_parent);
        QStringList folders, files;
        for (auto* b : panel->folder_buttons) folders << b->text();
        for (auto* b : panel->file_buttons) files << b->text();
        QCOMPARE(folders, QStringList{"📁  [SUB]"});
        QCOMPARE(files, (QStringList{"💾  .hidden.json", "💾  A.json", "💾  REEF.JSON", "💾  b.json"}));
        // Centred over the window, 45 % wide and 60 % high.
        QCOMPARE(panel->width(), int(f.app().width() * 0.45));
        QVERIFY(qAbs(panel->geometry().center().x() - f.app().rect().center().x()) <= 1);

        // Opening a folder replaces the panel by a new one. Waiting for the old one to be
        // destroyed makes sure that open_panel() returns the new panel.
        QPointer<LoadBrowserPanel> first = panel;
        QTest::mouseClick(panel->folder_buttons.front(), Qt::LeftButton);
        QTRY_VERIFY(!first);
        panel = open_panel(f.app());
        // The button shows the folder name in capitals, but the path keeps its real spelling. On a
        // case-sensitive file system a path built from the button text would not be found.
        QCOMPARE(panel->folder(), QDir(dir).filePath("Sub"));
        QVERIFY(panel->file_buttons.empty());

        QPointer<LoadBrowserPanel> sub = panel;
        QTest::mouseClick(panel->btn_parent, Qt::LeftButton);
        QTRY_VERIFY(!sub);
        panel = open_panel(f.app());
        QCOMPARE(panel->folder(), dir);

        QPointer<LoadBrowserPanel> last = panel;
        QTest::mouseClick(panel->btn_cancel, Qt::LeftButton);
        QTRY_VERIFY(!last);
        QVERIFY(!open_panel(f.app()));

        // A missing start folder shows the working folder; the root has no parent button.
        qputenv("REEFCANVAS_LOAD_BROWSER_START_DIR", QDir(f.home()).filePath("missing").toUtf8());
        // The variable belongs to the process and would change the start folder in later tests.
        // The guard removes it even when a failed comparison leaves the test early.
        auto unset = qScopeGuard([] { qunsetenv("REEFCANVAS_LOAD_BROWSER_START_DIR"); });
        f.app().ZWECK_CYBERPUNK_LOAD_NEU();
        QCOMPARE(label_text(open_panel(f.app())->lbl_path), "📂 PATH: " + QDir::currentPath());
        open_panel(f.app())->btn_cancel->click();
        QTRY_VERIFY(!open_panel(f.app()));
        f.app().ZWECK_CYBERPUNK_LOAD_NEU("/");
        QVERIFY(!open_panel(f.app())->btn_parent);
    }

    void load_replaces_the_empty_default_slot() {
        AppFixture f;
        const QString dir = QDir(f.home()).filePath("elsewhere");
        // The document has no profile_name, so the slot name comes from the file name: the prefix
        // backup_ and the extension are removed, which leaves Evening Light.
        const QString file = QDir(dir).filePath("backup_Evening Light.json");
        const Json doc = {
            {"timeline", {{{"minute", 600}, {"values", {50}}}, {{"values", {1, 2, 3, 4, 5, 6, 7}}}}},
            {"effects", {{"weather", {{"enabled", true}}}, {"fading", {{"enabled", true}}}}},
            {"ch_names", {"One", "Two", "Three"}},
            {"ch_colors", {"#112233", "bad"}}};
        put(file, QByteArray::fromStdString(doc.dump()));
        start(f);
        f.app().ZWECK_CYBERPUNK_LOAD_NEU(dir);
        QPointer<LoadBrowserPanel> panel = open_panel(f.app());
        QCOMPARE(panel->file_buttons.size(), size_t(1));
        QTest::mouseClick(panel->file_buttons.front(), Qt::LeftButton);
        QTRY_VERIFY(!panel);

        const auto& modes = f.app().open_project()->modes;
        // One slot, not two: the default slot had no steps and gave way to the loaded profile.
        // load_keeps_a_default_slot_with_steps shows the opposite case.
        QCOMPARE(modes.size(), size_t(1));
        QCOMPARE(modes[0]->name, std::string("Evening Light"));
        QCOMPARE(f.app().active_slot_mode(), modes[0]);
        QCOMPARE(modes[0]->steps.size(), size_t(2));
        // Brightness holds five values whatever the file gives. A single 50 is filled up with
        // zeros, and on the next line seven values are cut to the first five.
        QCOMPARE(modes[0]->steps[0]->brightness, (std::vector<int>{50, 0, 0, 0, 0}));
        QCOMPARE(modes[0]->steps[1]->brightness, (std::vector<int>{1, 2, 3, 4, 5}));
        // A step without a minute is read as minute 0. It stays second, after the step at 600, so
        // loading keeps the order of the file.
        QCOMPARE(modes[0]->steps[1]->time_min, 0);
        QCOMPARE(modes[0]->weather_sync, std::optional<bool>(true));
        // The document has fading enabled, yet the slot does not take it over, while the weather
        // switch above is taken. An unset value and false both pass here.
        QVERIFY(!modes[0]->smooth_fading.value_or(false));
        // Channel lists from a file always hold five entries; a bad colour keeps the default.
        QCOMPARE(f.app().open_project()->ch_names.size(), size_t(5));
        QCOMPARE(f.app().open_project()->ch_names[3], default_ch_names()[3]);
        QCOMPARE(f.app().open_project()->ch_colors[0], std::string("#112233"));
        QCOMPARE(f.app().open_project()->ch_colors[1], std::string("#F4C17F"));
        // The channel bar rows show the loaded names and colours.
        QCOMPARE(rc::test::bars_widget(f.app())->rows[0].name_var->text(), QStringLiteral("One"));
        QCOMPARE(rc::test::bars_widget(f.app())->rows[2].name_var->text(), QStringLiteral("Three"));
        QCOMPARE(rc::test::bars_widget(f.app())->rows[0].color, std::string("#112233"));
        QVERIFY(f.log_text().contains("✓ Profile 'Evening Light' loaded successfully via JSON UI."));
        // The list was empty, as start-up had created it, and the load adds a bare path to it.
        // Once a list contains entries with slot numbers, loading adds an entry of that kind
        // instead, as load_autoload_list checks.
        QCOMPARE(bytes(app_paths().autoload_slots_path), pretty(QString(R"({"slots": ["%1"]})").arg(file)));
        QCOMPARE(QString::fromUtf8(bytes(QDir(f.base_dir()).filePath("last_path.txt"))), file);
    }

    void load_keeps_a_default_slot_with_steps() {
        AppFixture f;
        const QString file = QDir(f.home()).filePath("x/Reef.json");
        put(file, profile("Reef"));
        start(f);
        // One step is enough for the default slot to count as used. Without it the load would
        // replace the slot.
        f.app().active_slot_mode()->steps = mode_with("", {{5, 5}})->steps;
        f.app()._inline_file_selected(file);
        const auto& modes = f.app().open_project()->modes;
        QCOMPARE(modes.size(), size_t(2));
        QCOMPARE(modes[0]->name, std::string("Modus 1"));
        QCOMPARE(modes[1]->name, std::string("Reef"));
        // The loaded profile is added, but the slot that was active stays active, so the steps
        // just edited remain in view.
        QCOMPARE(f.app().active_slot_index(), 0);
        QCOMPARE(f.app().active_slot_mode(), modes[0]);
        // The same profile again adds no slot.
        f.app()._inline_file_selected(file);
        QCOMPARE(modes.size(), size_t(2));
    }

    void failed_load_leaves_the_project_data() {
        QTest::addColumn<QByteArray>("document");
        // This has the shape that live_autosave expects on disk: a bare list of steps without a
        // name or effects around it. Such a file can be picked in the browser but is not a
        // profile.
        QTest::newRow("live autosave document (a list)") << QByteArray(R"([{"minute": 0, "fade": true, "values": [1]}])");
        QTest::newRow("invalid json") << QByteArray(R"({"timeline": [)");
        QTest::newRow("timeline element not an object") << QByteArray(R"({"profile_name": "X", "timeline": [1]})");
        QTest::newRow("values not a list") << QByteArray(R"({"profile_name": "X", "timeline": [{"values": 3}]})");
        QTest::newRow("effects not an object") << QByteArray(R"({"profile_name": "X", "timeline": [], "effects": 1})");
        // The channel names are valid on purpose. They must not be applied when the timeline is
        // missing, which the check of ch_names against the defaults confirms.
        QTest::newRow("no timeline") << QByteArray(R"({"profile_name": "X", "ch_names": ["a", "b", "c", "d", "e"]})");
    }
    void failed_load_leaves_the_project() {
        QFETCH(QByteArray, document);
        AppFixture f;
        const QString dir = QDir(f.home()).filePath("elsewhere");
        put(QDir(dir).filePath("broken.json"), document);
        start(f);
        // Project and slot are kept as pointers, so the checks notice a replaced object even if
        // its content looks the same.
        const ProjectPtr before = f.app().open_project();
        const ModePtr default_slot = f.app().active_slot_mode();
        const QByteArray list_before = bytes(app_paths().autoload_slots_path);
        f.app().ZWECK_CYBERPUNK_LOAD_NEU(dir);
        LoadBrowserPanel* panel = open_panel(f.app());
        QTest::mouseClick(panel->file_buttons.front(), Qt::LeftButton);
        QVERIFY(f.log_text().contains("❌ JSON-Load failed: "));
        QCOMPARE(f.app().open_project(), before);
        QCOMPARE(before->modes.size(), size_t(1));
        QCOMPARE(before->modes[0], default_slot);
        QCOMPARE(before->ch_names, default_ch_names());
        QCOMPARE(f.app().active_slot_mode(), default_slot);
        QCOMPARE(bytes(app_paths().autoload_slots_path), list_before);
        QVERIFY(!QFileInfo::exists(QDir(f.base_dir()).filePath("last_path.txt")));
        // The same panel stays open after a failed load, so the user can pick another file.
        QCOMPARE(open_panel(f.app()), panel);
    }

    void load_autoload_list_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ascii");
        // Numbers 1 and 3 are taken, so the new entry gets 2. It is still placed at the end, and
        // the member v next to the list is preserved.
        QTest::newRow("current form: entry with the smallest free number")
            << R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 3, "name": "c", "file": "/p/c.json"}], "v": 1})"
            << R"({"slots": [{"slot": 1, "name": "a", "file": "/p/a.json"}, {"slot": 3, "name": "c", "file": "/p/c.json"},
                             {"slot": 2, "name": "Grünlicht", "file": "%P%"}], "v": 1})"
            << true;
        QTest::newRow("current form: already listed as a file")
            << R"({"slots": [{"slot": 1, "name": "g", "file": "%P%"}]})"
            << R"({"slots": [{"slot": 1, "name": "g", "file": "%P%"}]})" << true;
        // A list of bare paths keeps its form and its length of five, so e.json makes room for the
        // loaded file. SAVE AS would have converted the same list to entries.
        QTest::newRow("older form of five: the last goes")
            << R"({"slots": ["/p/a.json", "/p/b.json", "/p/c.json", "/p/d.json", "/p/e.json"]})"
            << R"({"slots": ["/p/a.json", "/p/b.json", "/p/c.json", "/p/d.json", "%P%"]})" << true;
        QTest::newRow("no slots member") << R"({"x": 1})" << R"({"x": 1, "slots": ["%P%"]})" << true;
    }
    void load_autoload_list() {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QFETCH(bool, ascii);
        AppFixture f;
        const QString file = QDir(f.home()).filePath("x/Grünlicht.json");
        put(file, profile("Grünlicht"));
        start(f);
        put(app_paths().autoload_slots_path, fill(given, {{"%P%", file}}).toUtf8());
        f.app()._inline_file_selected(file);
        QCOMPARE(bytes(app_paths().autoload_slots_path), pretty(fill(expected, {{"%P%", file}}), ascii));
        // The list is written in pure ASCII here, so the ü in the path appears as an escape. That
        // also holds for the row where the file was already listed: the given text has the raw
        // letter, so the file is rewritten even though no entry is added.
        QVERIFY(bytes(app_paths().autoload_slots_path).contains("Gr\\u00fcnlicht"));
    }

    // ---- start-up autoload ---------------------------------------------------------------------
    void startup_autoload_data() {
        QTest::addColumn<QString>("list");       // "": no list file
        QTest::addColumn<QStringList>("modes");  // expected slot names in order
        QTest::addColumn<QString>("after");      // expected list afterwards; "=": untouched
        QTest::addColumn<QString>("warning");    // expected warning in the log; "": none
        QTest::newRow("older form, both load, list kept")
            << R"({"slots": ["%W%/one.json", "%W%/two.JSON"]})" << QStringList{"One", "Two"} << "=" << "";
        // A missing file causes a rewrite, and the rewrite brings the list into the current form.
        // The entry is called two after the file, while the slot is called Two after the
        // profile_name in the document.
        QTest::newRow("older form, one file missing: rewritten in the current form")
            << R"({"slots": ["%W%/gone.json", "%W%/two.JSON"]})" << QStringList{"Two"}
            << R"({"slots": [{"slot": 1, "name": "two", "file": "%W%/two.JSON"}]})" << "";
        // Files that exist but cannot be read are skipped and stay listed, so the list is not
        // rewritten and the slot numbers 2, 5 and 9 survive as they are.
        QTest::newRow("unreadable document skipped, the others load")
            << R"({"slots": [{"slot": 2, "name": "a", "file": "%W%/one.json"}, {"slot": 5, "name": "b", "file": "%W%/broken.json"},
                             {"slot": 9, "name": "c", "file": "%W%/three.json"}]})"
            << QStringList{"One", "Three"} << "="
            << "⚠️ Autoload skipped an unreadable profile: %W%/broken.json";
        QTest::newRow("a document whose top level is a list is skipped with a warning")
            << R"({"slots": [{"slot": 1, "name": "l", "file": "%W%/list.json"}, {"slot": 2, "name": "a", "file": "%W%/one.json"}]})"
            << QStringList{"One"} << "="
            << "⚠️ Autoload skipped an unreadable profile: %W%/list.json";
        // Two entries are pruned, one because a folder is in place of the file and one because of
        // its extension. The remaining entry keeps its extra key k and gets the missing slot
        // number 1 as its last member.
        QTest::newRow("a folder named x.json and a text file are dropped")
            << R"({"slots": [{"slot": 4, "name": "x", "file": "%W%/x.json", "k": true}, {"name": "t", "file": "%W%/plan.txt"},
                             {"name": "one", "file": "%W%/one.json", "k": 2}]})"
            << QStringList{"One"} << R"({"slots": [{"name": "one", "file": "%W%/one.json", "k": 2, "slot": 1}]})" << "";
        QTest::newRow("no list: created empty, default slot") << "" << QStringList{"Modus 1"} << R"({"slots": []})" << "";
        QTest::newRow("corrupt list: default slot, list untouched, a warning")
            << R"({"slots": [)" << QStringList{"Modus 1"} << "=" << "⚠️ Autoload failed, saved slots were not loaded: ";
        // The same file may be listed several times and is loaded once for each mention. The first
        // five of the seven become slots, and 7 - 5 = 2 is the number in the warning.
        QTest::newRow("seven listed: five load, the list keeps all, a warning")
            << R"({"slots": ["%W%/one.json", "%W%/two.JSON", "%W%/three.json", "%W%/one.json", "%W%/two.JSON",
                             "%W%/three.json", "%W%/one.json"]})"
            << QStringList{"One", "Two", "Three", "One", "Two"} << "="
            << "⚠️ Autoload: only 5 slots are loaded; 2 more listed profiles stay in the list.";
        // The text is balanced and would be valid JSON, so it is the depth of nesting that gets it
        // refused. The window still starts with the default slot, and the file is left alone.
        QTest::newRow("fifty thousand nested lists: refused like a corrupt list")
            << R"({"slots": )" + QString(50000, '[') + QString(50000, ']') + "}" << QStringList{"Modus 1"} << "="
            << "⚠️ Autoload failed, saved slots were not loaded: ";
    }
    void startup_autoload() {
        QFETCH(QString, list);
        QFETCH(QStringList, modes);
        QFETCH(QString, after);
        QFETCH(QString, warning);
        AppFixture f;
        const QMap<QString, QString> p{{"%W%", f.work_dir()}};
        put(QDir(f.work_dir()).filePath("one.json"), profile("One", {{60, 1}}));
        put(QDir(f.work_dir()).filePath("two.JSON"), profile("Two", {{120, 2}}));
        put(QDir(f.work_dir()).filePath("three.json"), profile("Three"));
        put(QDir(f.work_dir()).filePath("broken.json"), "{\"timeline\": [");
        put(QDir(f.work_dir()).filePath("list.json"), "[1, 2, 3]");
        // The content is a valid profile, so the extension alone is what keeps this file out of
        // the slots.
        put(QDir(f.work_dir()).filePath("plan.txt"), profile("Txt"));
        QDir(f.work_dir()).mkpath("x.json");
        if (!list.isEmpty()) put(app_paths().autoload_slots_path, fill(list, p).toUtf8());
        const QByteArray before = bytes(app_paths().autoload_slots_path);
        start(f);
        QStringList names;
        for (const auto& m : f.app().open_project()->modes) names << QString::fromStdString(m->name);
        QCOMPARE(names, modes);
        QCOMPARE(f.app().active_slot_mode(), f.app().open_project()->modes.front());
        QVERIFY(f.log_text().contains("✓ Autoload: '" + modes.front() + "' loaded and linked."));
        // This works in both directions: a row without a warning also fails if some autoload
        // warning turns up in the log.
        QCOMPARE(f.log_text().contains("⚠️ Autoload"), !warning.isEmpty());
        if (!warning.isEmpty()) QVERIFY2(f.log_text().contains(fill(warning, p)), qPrintable(f.log_text()));
        const QByteArray now = bytes(app_paths().autoload_slots_path);
        // An untouched list is compared with its original bytes, a rewritten one with the indented
        // form that the program writes.
        QCOMPARE(now, after == "=" ? before : pretty(fill(after, p)));
        // PLAY takes its idle colours and width and keeps the rest of its look.
        const ButtonLook play = button_look(rc::test::btn_sim_play(f.app()));
        QCOMPARE(rc::test::btn_sim_play(f.app())->text(), QStringLiteral("▶ PLAY"));
        QCOMPARE(play.fill, QStringLiteral("#2E2E50"));
        QCOMPARE(play.text, QStringLiteral("#00CC66"));
        QCOMPARE(play.hover, QStringLiteral("#3A3A60"));
        QCOMPARE(play.radius, 6);
        const QString css = rc::test::btn_sim_play(f.app())->styleSheet();
        QVERIFY2(css.contains("border-radius: 6px") && css.contains(":hover { background-color: #3A3A60"), qPrintable(css));
        QCOMPARE(rc::test::btn_sim_play(f.app())->width(), 80);
    }

    // The pruning rewrite cannot be written: the readable slots load anyway and the user is told.
    void startup_loads_when_the_list_cannot_be_rewritten() {
        AppFixture f;
        put(QDir(f.work_dir()).filePath("one.json"), profile("One"));
        // The missing gone.json is what forces the rewrite; with two existing files the list would
        // not be written at all.
        const QByteArray list =
            QString(R"({"slots": ["%1/gone.json", "%1/one.json"]})").arg(f.work_dir()).toUtf8();
        put(app_paths().autoload_slots_path, list);
        // The file size limit stands in for a full disk while the autoload runs.
        bool loaded = false;
        {
            // Eight bytes are too few for any list this test could produce, so the rewrite has to
            // fail. The result of the wait goes into a flag and is checked after the block, when
            // the limit no longer affects what the test itself writes.
            test::FileSizeLimit full(8);
            f.start();
            loaded = QTest::qWaitFor([&] { return f.log_text().contains("✓ Autoload: '"); }, 20000);
        }
        QVERIFY(loaded);
        QCOMPARE(f.app().open_project()->modes.size(), size_t(1));
        QCOMPARE(f.app().active_slot_mode()->name, std::string("One"));
        QVERIFY2(f.log_text().contains("⚠️ Autoload list could not be cleaned up: "), qPrintable(f.log_text()));
        QCOMPARE(bytes(app_paths().autoload_slots_path), list);
    }

    // A step that fails after the document is written is reported as a failure, never as success;
    // the steps that succeeded stay consistent.
    void failures_are_not_reported_as_success_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("blocked");  // a folder put in this file's place
        QTest::addColumn<QString>("report");   // box title, or the start of the log line
        QTest::newRow("SAVE, list") << "save" << "list" << "🔥 SAVE FAILURE";
        QTest::newRow("SAVE AS, last_path.txt") << "save as" << "last_path" << "Crash Recovery";
        QTest::newRow("SAVE AS, list") << "save as" << "list" << "Crash Recovery";
        QTest::newRow("LOAD, list") << "load" << "list" << "❌ Profile 'Peak' loaded, but the autoload list was not updated";
        QTest::newRow("NEW PRESET, backup") << "new" << "backup" << "❌ Preset backup not written: ";
    }
    void failures_are_not_reported_as_success() {
        QFETCH(QString, operation);
        QFETCH(QString, blocked);
        QFETCH(QString, report);
        AppFixture f;
        const QString doc = presets("Peak.json");
        put(presets("Other.json"), profile("Other"));
        // The link names a document called Other, which does not match the slot name Peak. SAVE
        // therefore goes to Peak.json, which does not exist yet, and no question comes up before
        // the expected failure box.
        put(app_paths().last_path_file, presets("Other.json").toUtf8());
        // Just the load row needs the document in advance. For SAVE and SAVE AS its presence
        // afterwards proves that the document was written before the blocked step failed.
        if (operation == "load") put(doc, profile("Peak"));
        start(f);
        f.app().active_slot_mode()->name = "Peak";
        const QMap<QString, QString> places{{"list", app_paths().autoload_slots_path},
                                            {"last_path", app_paths().last_path_file},
                                            {"backup", QDir(slot_files::preset_backup_dir()).filePath("Peak.json")}};
        // A folder cannot be created where a file exists, so the file goes first. Its result is
        // not checked because some of these files do not exist yet, the preset backup for example.
        QFile::remove(places[blocked]);
        QVERIFY(QDir().mkpath(places[blocked]));

        if (operation == "load") {
            f.app()._inline_file_selected(doc, nullptr);
        } else if (operation == "new") {
            f.app().add_mode();
            AddSlotDialog* popup = open_window<AddSlotDialog>();
            QVERIFY(popup);
            popup->entry_name->setText("Peak");
            QTest::mouseClick(popup->btn_ok, Qt::LeftButton);
        } else {
            auto box = test::answer_next_box("OK");
            if (operation == "save") f.app().ZWECK_CYBERPUNK_SAVE_CURRENT();
            else save_as(f, "Peak");
            QTRY_VERIFY(box->answered);
            QCOMPARE(box->title, report);
            QVERIFY2(box->message.contains(places[blocked]), qPrintable(box->message));
            // The document itself was written, so the SAVE AS window closes in spite of the error.
            // It comes back when the document could not be written, as
            // interrupted_write_keeps_old_file shows.
            QVERIFY(!open_window<SaveAsDialog>());
            QCOMPARE(json_of(doc)["profile_name"].get<std::string>(), std::string("Peak"));
            // SAVE AS still records what it could.
            if (blocked == "list") QCOMPARE(bytes(app_paths().last_path_file), doc.toUtf8());
            else QCOMPARE(json_of(app_paths().autoload_slots_path)["slots"].back()["file"].get<std::string>(), doc.toStdString());
            return;
        }
        QVERIFY2(f.log_text().contains(report), qPrintable(f.log_text()));
        // Other log lines must not claim success either, so the word is searched for in the whole
        // log and not just near the error.
        QVERIFY(!f.log_text().contains("successfully"));
    }

    void startup_keeps_a_running_acclimatisation() {
        AppFixture f;
        const QString file = QDir(f.work_dir()).filePath("acc.json");
        put(file, R"({"profile_name": "Acc", "timeline": [],
            "effects": {"acclimation": {"enabled": true, "days": 10, "start_time": 1700000000.5},
                        "weather": {"enabled": 1, "cloud_drift": true}, "moon": {"enabled": true}}})");
        put(app_paths().autoload_slots_path, QString(R"({"slots": ["%1"]})").arg(file).toUtf8());
        start(f);
        QCOMPARE(f.app().acclimatization_days(), 10.0);
        QCOMPARE(f.app().acclimatization_start(), 1700000000.5);
        const ModePtr m = f.app().active_slot_mode();
        QCOMPARE(m->name, std::string("Acc"));
        QCOMPARE(m->description, std::optional<std::string>("Reefcanvas Timeline Preset"));
        QVERIFY(m->steps.empty());
        // The document has 1 instead of true for the weather switch, and the number counts as
        // switched on. Switches the document does not mention, checked on the next line, are set
        // to false and not left empty; dereferencing them relies on that.
        QVERIFY(*m->weather_sync && *m->cloud_drift && *m->moon && *m->acclimation);
        QVERIFY(!*m->thunderstorm && !*m->seasonal && !*m->smooth_fading);
    }

    // A running acclimatisation's "days" goes back into the next document as it was stored.
    void stored_days_keep_their_kind_data() {
        QTest::addColumn<QString>("days");  // JSON text of the stored member; "": no member
        QTest::addColumn<QString>("written");
        QTest::newRow("whole number") << "10" << "10";
        QTest::newRow("fraction") << "2.5" << "2.5";
        QTest::newRow("text") << R"("10")" << R"("10")";
        QTest::newRow("null") << "null" << "null";
        QTest::newRow("no member") << "" << "7";
    }
    void stored_days_keep_their_kind() {
        QFETCH(QString, days);
        QFETCH(QString, written);
        AppFixture f;
        const QString file = QDir(f.work_dir()).filePath("acc.json");
        // The member brings its own comma, so leaving it out still gives valid JSON in front of
        // start_time.
        const QString member = days.isEmpty() ? QString() : QStringLiteral(R"("days": %1, )").arg(days);
        put(file, QString(R"({"profile_name": "Acc", "timeline": [],
            "effects": {"acclimation": {"enabled": true, %1"start_time": 1700000000.5}}})").arg(member).toUtf8());
        put(app_paths().autoload_slots_path, QString(R"({"slots": ["%1"]})").arg(file).toUtf8());
        start(f);
        const Json doc = f.app().build_current_export_data();
        // Comparing the dumped text keeps kinds apart that would be equal as numbers: 10 is not
        // 10.0, and the text "10" keeps its quotes. A missing member is written as 7, whereas a
        // window that loaded no acclimatisation writes 7.0, as the SAVE test expects.
        QCOMPARE(QString::fromStdString(doc["effects"]["acclimation"]["days"].dump()), written);
        QCOMPARE(doc["effects"]["acclimation"]["start_time"].get<double>(), 1700000000.5);
    }

    // ---- slot management -----------------------------------------------------------------------
    void slot_limits() {
        AppFixture f;
        start(f);
        auto& modes = f.app().open_project()->modes;
        modes = {mode_with("a", {}), mode_with("b", {}), mode_with("c", {}), mode_with("d", {}), mode_with("e", {})};
        f.app().add_mode();
        QVERIFY(f.log_text().contains("⚠️ Maximum of 5 active profile slots reached!"));
        QVERIFY(!open_window<AddSlotDialog>());
        // Copying obeys the same limit of five as adding, so the number of slots must not change.
        f.app().copy_mode();
        QCOMPARE(modes.size(), size_t(5));

        modes = {mode_with("only", {})};
        // Selecting again after the vector was replaced makes the remaining slot the active one,
        // so that DELETE is refused for being the last slot and not for lack of a selection.
        f.app().select_profile(modes, 0);
        auto box = test::answer_next_box("OK");
        f.app().delete_mode();
        QTRY_VERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("⚠️ DELETE BLOCKED"));
        QCOMPARE(box->message, QStringLiteral("At least one profile must remain active."));
        QVERIFY(!open_window<DeleteSlotDialog>());
        QCOMPARE(modes.size(), size_t(1));
    }

    // Escape leaves the SAVE AS, NEW PRESET and DELETE pop-ups open; their buttons close them.
    void escape_keeps_the_popups_open_data() {
        QTest::addColumn<QString>("popup");
        QTest::newRow("SAVE AS") << "save as";
        QTest::newRow("NEW PRESET") << "new";
        QTest::newRow("DELETE") << "delete";
    }
    void escape_keeps_the_popups_open() {
        QFETCH(QString, popup);
        AppFixture f;
        start(f);
        // DELETE is blocked while a single slot exists, so a second one is needed for its pop-up
        // to appear.
        f.app().open_project()->modes.push_back(mode_with("Second", {}));
        QPointer<QDialog> dlg;
        if (popup == "save as") {
            f.app().ZWECK_CYBERPUNK_SAVE_NEU();
            dlg = open_window<SaveAsDialog>();
        } else if (popup == "new") {
            f.app().add_mode();
            dlg = open_window<AddSlotDialog>();
        } else {
            f.app().delete_mode();
            dlg = open_window<DeleteSlotDialog>();
        }
        QVERIFY(dlg);
        QTest::keyClick(dlg, Qt::Key_Escape);
        // A close that was merely queued by the key press would take effect here, before the
        // visibility check.
        QCoreApplication::processEvents();
        QVERIFY(dlg && dlg->isVisible());
        dlg->close();
        QTRY_VERIFY(!dlg || !dlg->isVisible());
    }

    void add_slot_writes_a_safe_backup() {
        AppFixture f;
        start(f);
        f.app().add_mode();
        QPointer<AddSlotDialog> popup = open_window<AddSlotDialog>();
        QVERIFY(popup);
        popup->entry_name->setText("   ");
        QTest::mouseClick(popup->btn_ok, Qt::LeftButton);
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(f.app().open_project()->modes.size(), size_t(1));

        // The slot keeps the typed name apart from the outer blanks. The backup file gets a
        // reduced form of it: the leading ../ and the exclamation mark disappear and the two inner
        // blanks become two underscores, which gives Reef__Night.json inside the backup folder.
        popup->entry_name->setText(" ../Reef  Night !");
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(!popup);
        const auto& modes = f.app().open_project()->modes;
        QCOMPARE(modes.size(), size_t(2));
        QCOMPARE(modes[1]->name, std::string("../Reef  Night !"));
        QCOMPARE(f.app().active_slot_mode(), modes[1]);
        QCOMPARE(f.app().active_slot_index(), 1);
        const QString backup = QDir(slot_files::preset_backup_dir()).filePath("Reef__Night.json");
        QCOMPARE(QDir(slot_files::preset_backup_dir()).entryList(QDir::Files), QStringList{"Reef__Night.json"});
        const Json doc = json_of(backup);
        // The backup holds the whole project, not just the new preset, so it counts two slots and
        // lists the default slot first.
        QCOMPARE(doc["active_slots"].get<int>(), 2);
        QCOMPARE(doc["modes"][0]["description"].get<std::string>(), std::string("Custom"));
        QCOMPARE(doc["modes"][1]["description"].get<std::string>(), std::string("Custom Ziziv Udur Preset"));
        // A new preset starts dark at minute 0, reaches 50 on all five channels at 720, which is
        // noon, and is dark again at 1320, which is 22:00.
        QCOMPARE(doc["modes"][1]["steps"].dump(),
                 Json::parse(R"([{"time": 0, "channels": [0,0,0,0,0], "fade": true},
                                 {"time": 720, "channels": [50,50,50,50,50], "fade": true},
                                 {"time": 1320, "channels": [0,0,0,0,0], "fade": true}])").dump());
        QVERIFY(f.log_text().contains("✓ Preset saved successfully: " + backup));
    }

    void copy_and_rename() {
        AppFixture f;
        start(f);
        auto& modes = f.app().open_project()->modes;
        modes = {mode_with("X", {{10, 10}})};
        f.app().select_profile(modes, 0);
        f.app().copy_mode();
        // A copy becomes the active slot, so the second call copies the copy and the suffix
        // appears twice.
        f.app().copy_mode();
        QCOMPARE(modes.size(), size_t(3));
        QCOMPARE(modes[2]->name, std::string("X (Copy) (Copy)"));
        QCOMPARE(modes[2]->description, std::optional<std::string>("Ziziv Udur Preset"));
        QCOMPARE(f.app().active_slot_mode(), modes[2]);
        // Steps are held by shared pointers, so copying just the vector would leave the slots
        // sharing them. Changing the last copy and finding 10 in the other two proves that the
        // steps themselves were copied.
        modes[2]->steps[0]->brightness[0] = 99;
        QCOMPARE(modes[0]->steps[0]->brightness[0], 10);
        QCOMPARE(modes[1]->steps[0]->brightness[0], 10);

        QString title, prompt;
        bool plain = false;
        when_open<RenameSlotDialog>([&](RenameSlotDialog* dlg) {
            title = dlg->windowTitle();
            prompt = dlg->lbl_prompt->text();
            // Plain text format matters because the prompt contains the slot name. A name with
            // markup in it would otherwise be rendered instead of shown as typed.
            plain = dlg->lbl_prompt->textFormat() == Qt::PlainText;
            dlg->entry_name->setText("  Dawn  ");
            QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
        });
        f.app().rename_mode();
        QTRY_VERIFY(!open_window<RenameSlotDialog>());
        QCOMPARE(title, QStringLiteral("Rename Profile"));
        QCOMPARE(prompt, QStringLiteral("Rename profile 'X (Copy) (Copy)' to:"));
        QVERIFY(plain);
        QCOMPARE(modes[2]->name, std::string("Dawn"));
        QVERIFY(f.log_text().contains("✓ JSON Profile successfully renamed to 'Dawn'."));

        // Blank answers and cancelling change nothing and log nothing more.
        const QString log_before = f.log_text();
        when_open<RenameSlotDialog>([](RenameSlotDialog* dlg) {
            dlg->entry_name->setText("   ");
            QTest::keyClick(dlg->entry_name, Qt::Key_Return);
        });
        f.app().rename_mode();
        QTRY_VERIFY(!open_window<RenameSlotDialog>());
        when_open<RenameSlotDialog>([](RenameSlotDialog* dlg) {
            dlg->entry_name->setText("Dusk");
            QTest::mouseClick(dlg->btn_cancel, Qt::LeftButton);
        });
        f.app().rename_mode();
        QTRY_VERIFY(!open_window<RenameSlotDialog>());
        QCOMPARE(modes[2]->name, std::string("Dawn"));
        QCOMPARE(f.log_text(), log_before);
    }

    // SAVE builds the slot's file name from its name: RENAME refuses a name that would not be one
    // plain file in the presets folder; the dialog stays open with the typed text.
    void rename_refuses_names_no_file_can_carry_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("leaves the presets folder") << "../../escaped";
        QTest::newRow("absolute") << "/tmp/reef";
        QTest::newRow("folder separator") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("tab") << "Reef\tNight";
        // The text is put together from parts because a string literal converted to QString would
        // end at the NUL, and the test would then use the valid name Reef.
        QTest::newRow("NUL") << QString("Reef") + QChar(0) + QString("x");
    }
    void rename_refuses_names_no_file_can_carry() {
        QFETCH(QString, typed);
        AppFixture f;
        start(f);
        const std::string before = f.app().active_slot_mode()->name;
        const QString log_before = f.log_text();
        auto box = test::answer_next_box("OK");
        bool stayed_open = false;
        QString kept;
        when_open<RenameSlotDialog>([&](RenameSlotDialog* dlg) {
            dlg->entry_name->setText(typed);
            QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
            // Recorded before CANCEL is pressed below, since afterwards the dialog is closed in
            // any case. The checks follow once rename_mode() has returned.
            stayed_open = dlg->isVisible();
            kept = dlg->entry_name->text();
            QTRY_VERIFY(box->answered);  // the warning holds the input until it is closed
            QTest::mouseClick(dlg->btn_cancel, Qt::LeftButton);
        });
        f.app().rename_mode();
        QTRY_VERIFY(!open_window<RenameSlotDialog>());
        QVERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("Rename Profile"));
        QVERIFY2(box->message.startsWith("This name cannot be given to a profile:\n"), qPrintable(box->message));
        QVERIFY(stayed_open);
        QCOMPARE(kept, typed);
        QCOMPARE(f.app().active_slot_mode()->name, before);
        QCOMPARE(f.log_text(), log_before);
    }

    // A slot written under a new name moves to its new document: the autoload list names it once,
    // and a restart brings back one slot, not the old and the new document.
    void a_saved_slot_is_listed_once_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("new_name");
        QTest::newRow("RENAME, then SAVE") << "rename" << "Reef 2";
        QTest::newRow("SAVE AS another name") << "save as" << "Peak";
    }
    void a_saved_slot_is_listed_once() {
        QFETCH(QString, how);
        QFETCH(QString, new_name);
        AppFixture f;
        const QString reef = presets("Reef.json");
        put(reef, profile("Reef"));
        put(app_paths().last_path_file, reef.toUtf8());
        put(app_paths().autoload_slots_path,
            QString(R"({"slots": [{"slot": 1, "name": "Reef", "file": "%1"}]})").arg(reef).toUtf8());
        start(f);
        QCOMPARE(f.app().open_project()->modes.size(), size_t(1));
        QCOMPARE(f.app().active_slot_mode()->name, std::string("Reef"));

        auto box = test::answer_next_box("OK");
        if (how == "rename") {
            when_open<RenameSlotDialog>([&](RenameSlotDialog* dlg) {
                dlg->entry_name->setText(new_name);
                QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
            });
            f.app().rename_mode();
            QTRY_VERIFY(!open_window<RenameSlotDialog>());
            // The linked document still says Reef while the slot is now Reef 2, so SAVE creates
            // Reef 2.json. The file is new, so a single box appears, as with SAVE AS.
            f.app().ZWECK_CYBERPUNK_SAVE_CURRENT();
        } else {
            save_as(f, new_name);
        }
        QTRY_VERIFY(box->answered);
        QVERIFY2(box->title == "✅ STREAM COMPLETE" || box->title == "Success", qPrintable(box->message));

        const QString target = presets(new_name + ".json");
        const Json list = json_of(app_paths().autoload_slots_path)["slots"];
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(QString::fromStdString(list[0]["file"].get<std::string>()), target);
        QVERIFY(QFileInfo::exists(reef));  // the older document stays on disk

        // The first window is ended before the second starts, and both use the same folders. What
        // the second one shows therefore comes from the files alone.
        f.end_window();
        start(f);
        QCOMPARE(f.app().open_project()->modes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(f.app().active_slot_mode()->name), new_name);
    }

    void delete_archives_over_an_older_copy() {
        AppFixture f;
        const QString gone = presets("Gone.json");
        put(gone, profile("Gone"));
        put(QDir(app_paths().archive_dir).filePath("Gone.json"), "OLD");
        start(f);
        // Written after start-up, because the autoload would remove the entries whose files do not
        // exist, and those are the ones that show what DELETE leaves in place.
        put(app_paths().autoload_slots_path,
                     QString(R"({"slots": [{"slot": 1, "name": "Gone", "file": "%1"}, "older.json",
                                          {"slot": 2, "name": "Keep", "file": "/k.json"}, {"name": "Gone", "file": "/z.json"}]})")
                         .arg(gone)
                         .toUtf8());
        auto& modes = f.app().open_project()->modes;
        modes = {mode_with("Keep", {{1, 1}}), mode_with("Gone", {{2, 2}})};
        f.app().select_profile(modes, 1);
        f.app().delete_mode();
        QPointer<DeleteSlotDialog> popup = open_window<DeleteSlotDialog>();
        QVERIFY(popup);
        QCOMPARE(popup->lbl_title->text(), QStringLiteral("Profile: Gone"));
        QTest::mouseClick(popup->btn_yes, Qt::LeftButton);
        QTRY_VERIFY(!popup);

        QCOMPARE(bytes(QDir(app_paths().archive_dir).filePath("Gone.json")), profile("Gone"));
        QVERIFY(!QFileInfo::exists(gone));
        // Two entries go: the one with the slot's file and the one that merely has the same name,
        // Gone. The bare path and Keep remain, and Keep retains slot number 2, so DELETE does not
        // renumber.
        QCOMPARE(bytes(app_paths().autoload_slots_path),
                 pretty(R"({"slots": ["older.json", {"slot": 2, "name": "Keep", "file": "/k.json"}]})"));
        QCOMPARE(modes.size(), size_t(1));
        QCOMPARE(f.app().active_slot_mode(), modes[0]);
        QCOMPARE(f.app().active_slot_index(), 0);
        if (rc::test::curve_editor(f.app())) QCOMPARE(rc::test::curve_editor(f.app())->mode, modes[0]);
    }

    // DELETE moves the document or leaves everything as it was; it never loses or doubles it.
    void delete_keeps_the_profile_whole_data() {
        QTest::addColumn<QString>("where");   // where the slot's document lies: "archive" or "presets"
        QTest::addColumn<QString>("block");   // "": nothing in the way; "archive": a folder at the archive
                                              // target; "list": a folder in the list's place
        QTest::addColumn<bool>("archived");
        // Source and target are the same file here. Clearing the target before the move would
        // destroy the document, so it has to survive where it is while the slot and its list entry
        // go.
        QTest::newRow("loaded from the archive") << "archive" << "" << true;
        QTest::newRow("archive target is a folder") << "presets" << "archive" << false;
        QTest::newRow("list is a folder") << "presets" << "list" << false;
    }
    void delete_keeps_the_profile_whole() {
        QFETCH(QString, where);
        QFETCH(QString, block);
        QFETCH(bool, archived);
        AppFixture f;
        const QString archive = QDir(app_paths().archive_dir).filePath("Old.json");
        const QString file = where == "archive" ? archive : presets("Old.json");
        put(file, profile("Old", {{30, 3}}));
        // Keep is loaded at start-up, so the project has a real slot and not the empty default
        // one. The document loaded next is added as the second slot, which makes DELETE possible.
        put(presets("Keep.json"), profile("Keep"));
        put(app_paths().autoload_slots_path,
            QString(R"({"slots": [{"slot": 1, "name": "Keep", "file": "%1"}]})").arg(presets("Keep.json")).toUtf8());
        start(f);
        // The user loads the document through the browser, as the window does.
        f.app()._inline_file_selected(file, nullptr);
        auto& modes = f.app().open_project()->modes;
        QCOMPARE(modes.size(), size_t(2));
        if (block == "archive") QVERIFY(QDir().mkpath(archive));
        // The file is replaced by a folder after the load, which still needed to write the list.
        // From then on reading the list gives empty bytes both before and after DELETE.
        if (block == "list") {
            QVERIFY(QFile::remove(app_paths().autoload_slots_path));
            QVERIFY(QDir().mkpath(app_paths().autoload_slots_path));
        }
        const QByteArray list_before = bytes(app_paths().autoload_slots_path);
        f.app().select_profile(modes, 1);
        f.app().delete_mode();
        QPointer<DeleteSlotDialog> popup = open_window<DeleteSlotDialog>();
        QVERIFY(popup);
        QTest::mouseClick(popup->btn_yes, Qt::LeftButton);
        QCoreApplication::processEvents();

        // The document exists exactly once, whole.
        const QString now_at = archived ? archive : file;
        QCOMPARE(bytes(now_at), profile("Old", {{30, 3}}));
        // In the row with a folder at the archive target something does exist there, so the check
        // asks for a file and not for mere existence.
        if (where != "archive") QCOMPARE(QFileInfo(archive).isFile(), archived);
        if (archived) {
            QTRY_VERIFY(!popup);
            QCOMPARE(modes.size(), size_t(1));
            QVERIFY(!QString::fromStdString(json_of(app_paths().autoload_slots_path).dump()).contains("Old"));
        } else {
            // After a failure the pop-up stays open, and both the slot and the list are as before.
            // Dropping the slot while its document remained in place would leave the window and
            // the disk disagreeing.
            QVERIFY(popup && popup->isVisible());
            QCOMPARE(modes.size(), size_t(2));
            QCOMPARE(bytes(app_paths().autoload_slots_path), list_before);
            QVERIFY2(f.log_text().contains("❌ DELETE ERROR: "), qPrintable(f.log_text()));
            popup->close();
        }
    }

    // ---- live autosave -------------------------------------------------------------------------
    void live_autosave_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("with_steps");
        QTest::newRow("blanks around the name") << " Reef A " << "autosave_slot_Reef A.json" << true;
        QTest::newRow("separator") << "a/b" << "autosave_slot_a_b.json" << true;
        // An empty name and a slot without steps are still saved: the file name ends in a bare
        // underscore before the extension and the content is an empty list.
        QTest::newRow("empty name, no steps") << "" << "autosave_slot_.json" << false;
    }
    void live_autosave() {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(bool, with_steps);
        AppFixture f;
        start(f);
        ModePtr m = std::make_shared<Mode>(name.toStdString());
        if (with_steps) {
            // The steps are put in out of order, 720 before 0, and with different fade flags. The
            // expected text has the same order, so the autosave writes steps as they are held in
            // memory.
            m->steps.push_back(std::make_shared<Step>(720, std::vector<long long>{1, 2, 3, 4, 5}, false));
            m->steps.push_back(std::make_shared<Step>(0, std::vector<long long>{0, 0, 0, 0, 100}, true));
        }
        f.app().show_as_active_mode(m);
        f.app().handle_editor_data_mutated();
        const QString expected = with_steps ? R"([{"minute": 720, "fade": false, "values": [1, 2, 3, 4, 5]},
                                                 {"minute": 0, "fade": true, "values": [0, 0, 0, 0, 100]}])"
                                            : "[]";
        // The file is written off the UI thread.
        QTRY_COMPARE_WITH_TIMEOUT(bytes(QDir(f.work_dir()).filePath(file)), pretty(expected), 20000);
        // Exactly one autosave file may exist. Another would mean that a slot other than the one
        // shown had been written as well.
        QCOMPARE(QDir(f.work_dir()).entryList({"autosave_slot_*"}, QDir::Files), QStringList{file});
    }

    // A write that fails (here a folder stands where the file goes) is reported in the log view
    // once, until a write of that file succeeds again; the edit stays in memory.
    void autosave_failure_is_reported_once() {
        AppFixture f;
        start(f);
        f.app().show_as_active_mode(mode_with("Reef", {{720, 50}}));
        const QString file = QDir(f.work_dir()).filePath("autosave_slot_Reef.json");
        const QString line = QStringLiteral("❌ Live autosave failed");
        // One edit with its outcome: the change queues a write, the flush waits for the worker to
        // finish, and the event loop then delivers the worker's report. Without the last two steps
        // the log would be counted before the result had arrived.
        auto edit = [&] {
            f.app().handle_editor_data_mutated();
            QVERIFY(f.app().flush_autosaves(20000));
            QCoreApplication::processEvents();  // the worker's report reaches the window
        };
        QVERIFY(QDir().mkpath(file));
        edit();
        QCOMPARE(f.log_text().count(line), 1);
        edit();
        edit();
        // Three writes have failed so far and the log has one line, so repeated failures stay
        // quiet.
        QCOMPARE(f.log_text().count(line), 1);
        QCOMPARE(f.app().active_slot_mode()->steps.size(), size_t(1));

        QVERIFY(QDir(file).removeRecursively());
        edit();
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(f.log_text().count(line), 1);

        // The successful write above ended the quiet period. Blocking the file again counts as a
        // new failure and brings the second line.
        QVERIFY(QFile::remove(file) && QDir().mkpath(file));
        edit();
        QCOMPARE(f.log_text().count(line), 2);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSlotOperations)
#include "test_slot_operations.moc"

// The shell driven through a real main window in temporary folders: log view, upload menu, slot
// list, language switch, tooltips, indicators and closing.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QWheelEvent>
#include <QtTest>

#include <thread>

#include "app/main_window.h"
#include "ui/theme/widgets.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "fakes/app_fixture.h"
#include "fakes/scoped.h"
#include "fakes/board_tools.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/load_browser.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/sidebars/slot_dialogs.h"
#include "ui/theme/cyber_ui.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;

namespace {

// Builds a slot whose step i is made with i * 60 and all five channels at 10, so
// mode_with("Steps", 12) adds steps at 0, 60, up to 660. With 0 the loop adds none, which the
// tests use for slots that must look empty.
ModePtr mode_with(const std::string& name, int steps) {
    auto m = std::make_shared<Mode>(name);
    for (int i = 0; i < steps; ++i) m->steps.push_back(std::make_shared<Step>(i * 60, std::initializer_list<long long>{10, 10, 10, 10, 10}));
    return m;
}

// The text a button shows at its width: an eliding button tells; any other shows its text whole.
QString shown_text(const QPushButton* b) {
    // property() gives an invalid QVariant when a button has no such property. The text is then
    // taken from text(), where a literal ampersand is doubled to keep it from marking a shortcut
    // key: "Reef && Sun" is shown as "Reef & Sun".
    const QVariant shown = b->property("shown_text");
    return shown.isValid() ? shown.toString() : QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Lines of the log view with their colours.
std::vector<std::pair<QString, QString>> log_lines(const VuvoDIVApp& app) {
    std::vector<std::pair<QString, QString>> out;
    for (QTextBlock b = rc::test::sidebar(app)->log_box->document()->begin(); b.isValid(); b = b.next()) {
        // Empty blocks are dropped, so the size of the result counts written lines and not the
        // blank block a cleared or freshly ended document holds.
        if (b.text().isEmpty()) continue;
        QString color;
        // A line may consist of several fragments, and each pass overwrites the colour, so the
        // last fragment's colour is the one reported. name() writes hex digits in lower case;
        // toUpper() makes them match the expected values such as "#00CC66".
        for (auto it = b.begin(); !it.atEnd(); ++it) color = it.fragment().charFormat().foreground().color().name(QColor::HexRgb).toUpper();
        out.emplace_back(b.text(), color);
    }
    return out;
}

}  // namespace

// Each test builds its own AppFixture and gets the main window from start(), so no test depends on
// the slots or language another one left. Start-up goes on in the event loop after start()
// returns: tests that change the open project or count log lines first wait for the "Autoload" or
// "synchronized" line, or a late start-up step would overwrite their data. Widgets are reached
// through the rc::test accessors, and changes that arrive through the event loop are polled with
// QTRY macros.
class TestShell : public QObject {
    Q_OBJECT

private slots:
    void layout_attributes_after_construction();
    void log_from_worker_threads_in_order_with_colours();
    void log_view_shows_lines_as_written_and_follows_the_end();
    void demo_mode_opens_the_log_data();
    void demo_mode_opens_the_log();
    void left_sidebar_keeps_to_its_column();
    void slot_list_and_log_use_the_room_data();
    void slot_list_and_log_use_the_room();
    void active_slot_stays_in_view_data();
    void active_slot_stays_in_view();
    void long_texts_are_cut_with_an_ellipsis_data();
    void long_texts_are_cut_with_an_ellipsis();
    void context_menu_lists_every_slot();
    void slot_list_marks_the_active_slot();
    void slot_hover_text_data();
    void slot_hover_text();
    void language_switch_relabels_the_window();
    void language_lookup_data();
    void language_lookup();
    void language_switch_without_usable_file_data();
    void language_switch_without_usable_file();
    void tooltip_shows_and_hides();
    void tooltip_stays_on_the_screen_data();
    void tooltip_stays_on_the_screen();
    void status_indicators_data();
    void status_indicators();
    void closing_ends_with_status_zero();
    void one_shot_timers();
};

// Checks the state directly after start(), mostly without waiting. Values that later start-up
// steps change, such as the empty tooltip table, can only be seen here, so these checks must stay
// ahead of the first QTRY, which lets the event loop run.
void TestShell::layout_attributes_after_construction() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    QCOMPARE(app.windowTitle(), QStringLiteral("VuvoDIV Penta Reefcanvas Pro v3.1"));
    QCOMPARE(app.size(), QSize(1550, 1020));
    QCOMPARE(app.minimumSize(), QSize(1400, 950));
    QVERIFY(rc::test::sidebar(app) && rc::test::cyber_ring(app) && rc::test::left_aquaristik_widget(app) && rc::test::right_aquaristik_widget(app));
    QCOMPARE(rc::test::btn_sim_play(app)->text(), QStringLiteral("▶ PLAY"));
    QCOMPARE(app.speed_var(), QStringLiteral("x1"));
    QCOMPARE(label_text(rc::test::lbl_sim_time(app)), QStringLiteral("00:00"));
    QCOMPARE(rc::test::monitor_bars(app).size(), std::size_t(5));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(rc::test::monitor_bars(app)[std::size_t(i)]->value(), 0);
        QCOMPARE(label_text(rc::test::monitor_pct_labels(app)[std::size_t(i)]), QStringLiteral("0%"));
    }
    QCOMPARE(rc::test::sidebar(app)->ip_entry->text(), QStringLiteral("192.168.4.1"));
    QVERIFY(rc::test::sidebar(app)->log_box->isReadOnly());
    // The table is filled by a later start-up step, which tooltip_stays_on_the_screen waits for.
    // An event loop turn before this line could make the check fail.
    QVERIFY(app.tooltip_table().empty());
    QCOMPARE(QString::fromStdString(app.language_code()), QStringLiteral("en"));
    // The board clock takes over the label within 300 ms.
    QTRY_VERIFY_WITH_TIMEOUT(label_text(rc::test::lbl_board_clock(app)).startsWith(QStringLiteral("🕒 Board Time: ")), 2000);
    // Data folders of the run exist.
    for (const char* sub : {"json-presets", "archive", "cache", "firmware_cache", "firmware_database"})
        QVERIFY(QFileInfo(QDir(fx.data_home()).filePath(QStringLiteral("Reefcanvas/") + sub)).isDir());
}

// Logs from a second thread and checks that the lines reach the view complete, in the order of the
// calls and in the colour of their level.
void TestShell::log_from_worker_threads_in_order_with_colours() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    // The start-up steps write their own lines first.
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("✓ Autoload: '")) &&
                                 fx.log_text().contains(QStringLiteral("UI & Tooltips synchronized")),
                             20000);
    // Start-up lines are removed only after both of its last known messages have arrived;
    // otherwise one of them could slip in and the count of exactly five lines would not hold.
    rc::test::sidebar(app)->log_box->clear();
    // The calls cover a literal, a QString and a std::string, one call without a level and one
    // with a level the log does not know.
    std::thread worker([&app] {
        app.log_message("first ok", "ok");
        app.log_message(QStringLiteral("second warn"), QStringLiteral("warn"));
        app.log_message(std::string("third err"), std::string("err"));
        app.log_message("fourth plain");
        app.log_message("fifth odd level", "loud");
    });
    // The GUI thread blocks here until the worker is done. So log_message() must not wait for the
    // GUI thread, or both would wait for each other; the lines may appear only once the event loop
    // runs in the polling below.
    worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(int(log_lines(app).size()), 5, 3000);
    const auto lines = log_lines(app);
    // A missing level and the unknown level "loud" both end up white: an odd level must not lose
    // the line.
    const std::pair<const char*, const char*> expected[] = {
        {"first ok", "#00CC66"}, {"second warn", "#FFBB22"}, {"third err", "#FF4444"},
        {"fourth plain", "#FFFFFF"}, {"fifth odd level", "#FFFFFF"}};
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] )"));
    for (std::size_t i = 0; i < 5; ++i) {
        QVERIFY2(stamp.match(lines[i].first).hasMatch(), qPrintable(lines[i].first));
        // The stamp "[12:34:56] " is 11 characters long: eight for the time, two brackets and a
        // blank. mid(11) therefore starts at the message itself.
        QCOMPARE(lines[i].first.mid(11), QString::fromUtf8(expected[i].first));
        QCOMPARE(lines[i].second, QString::fromUtf8(expected[i].second));
    }
}

void TestShell::log_view_shows_lines_as_written_and_follows_the_end() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    QTextEdit* box = rc::test::sidebar(app)->log_box;
    // Sixty lines are meant to overflow the view. Without a scroll range, value and maximum would
    // both be 0 and the check for following the end would pass without proving anything; the check
    // on maximum() > 0 below guards against that.
    for (int i = 0; i < 60; ++i) app.log_message(QStringLiteral("filler %1").arg(i));
    box->verticalScrollBar()->setValue(0);  // the user scrolled up
    // Each part of the message would change if the view took it for HTML: the two blanks would
    // shrink to one, the tags would turn into bold text and the ampersand could start an entity.
    const QString message = QStringLiteral("⚠️ two  blanks, <b>not bold</b> & more");
    app.log_message(message, QStringLiteral("warn"));
    QTRY_VERIFY_WITH_TIMEOUT(box->verticalScrollBar()->value() == box->verticalScrollBar()->maximum(), 5000);
    QVERIFY(box->verticalScrollBar()->maximum() > 0);
    const auto lines = log_lines(app);
    QCOMPARE(lines.back().first.mid(11), message);
    QCOMPARE(lines.back().second, QStringLiteral("#FFBB22"));
    // The emoji is set in the colour emoji font, the rest of the line in the view's own font.
    QTextBlock last = box->document()->lastBlock();
    while (last.isValid() && last.text().isEmpty()) last = last.previous();
    bool emoji_in_colour_font = false;
    bool text_in_colour_font = false;
    // A fragment is a run of characters with one format. An emoji set in another font therefore
    // lies in a fragment of its own, and the two flags can be read separately from the same line.
    for (auto it = last.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QStringList families = f.charFormat().fontFamilies().toStringList();
        const bool colour_font = families.contains(QStringLiteral("Noto Color Emoji"));
        // U+26A0 is the warning sign at the start of the message; the variation selector after it
        // is a character of its own, so only the sign is searched for.
        if (f.text().contains(QChar(0x26A0))) emoji_in_colour_font = colour_font;
        if (f.text().contains(QStringLiteral("blanks"))) text_in_colour_font = colour_font;
    }
    QVERIFY(emoji_in_colour_font);
    QVERIFY(!text_in_colour_font);
}

void TestShell::demo_mode_opens_the_log_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("said");
    QTest::newRow("demo mode") << true << QByteArray("1") << true;
    QTest::newRow("unset") << false << QByteArray() << false;
    // The variable is present but "0", so its mere presence must not bring up the notice.
    QTest::newRow("switched off") << true << QByteArray("0") << false;
}

void TestShell::demo_mode_opens_the_log() {
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(bool, said);
    test::ScopedEnv env({"REEFCANVAS_SIMULATED_HARDWARE"});
    // The environment is settled before the fixture starts the window, because the notice is
    // expected as the very first log line. Changing it later would come too late for that.
    if (set) qputenv("REEFCANVAS_SIMULATED_HARDWARE", value);
    else qunsetenv("REEFCANVAS_SIMULATED_HARDWARE");
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    // Gives the log at least one line even when no notice is written, so front() below is valid in
    // every row, and shows that a later line does not push the notice from its first place.
    app.log_message(QStringLiteral("a later line"));
    const auto lines = log_lines(app);
    QVERIFY(!lines.empty());
    const QString line = QStringLiteral("Demo mode: this program runs against simulated hardware, not a real controller or board.");
    // "[HH:mm:ss] " comes first.
    QCOMPARE(lines.front().first.mid(11) == line, said);
    // Beyond the first line, the whole log is searched for the phrase, so a notice repeated
    // further down fails the test, and so does one in a row that expects none.
    int count = 0;
    for (const auto& l : lines) count += l.first.contains(QStringLiteral("simulated hardware")) ? 1 : 0;
    QCOMPARE(count, said ? 1 : 0);
}

void TestShell::left_sidebar_keeps_to_its_column() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    // The column is at least 270 wide (sidebar and its padding of 15 and 5), and as wide as a
    // step row needs from the start: showing steps later never widens it.
    QTRY_VERIFY_WITH_TIMEOUT(rc::test::sidebar(app)->width() > 0 && rc::test::sidebar(app)->isVisible(), 5000);
    // The sidebar's own width leaves out the padding of 15 + 5 = 20, which is added back; the
    // widget itself must thus be at least 250 wide.
    QVERIFY2(rc::test::sidebar(app)->width() + 20 >= 270, qPrintable(QString::number(rc::test::sidebar(app)->width())));
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("✓ Autoload: '")), 20000);
    // Measured once the autoloaded profile is in place and before the test adds its steps, so that
    // the comparison shows the effect of the step rows alone.
    const int start_width = rc::test::sidebar(app)->width();
    // Only the steps are replaced; the slot object stays the one the open project already holds.
    // Twelve steps give the list real rows whose width could push the column wider.
    app.open_project()->modes.front()->steps = mode_with("Steps", 12)->steps;
    app.select_profile(app.open_project()->modes, 0);
    QTRY_VERIFY(!app.current_step_list()->step_rows.empty() && app.current_step_list()->step_rows.front()->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(rc::test::sidebar(app)->width(), start_width);
    // The row gets its width when the layout runs; wait for it rather than for one event turn.
    QTRY_VERIFY_WITH_TIMEOUT(app.current_step_list()->step_rows.front()->width() >=
                                 app.current_step_list()->step_rows.front()->minimumSizeHint().width(),
                             5000);
    // The slot frame is 68 high while empty, and as high as its stacked slot buttons otherwise.
    auto empty = std::make_shared<Project>();
    // A new Project comes with a slot of its own, so it has to be cleared to get an empty list.
    // The same slot is why the project named five below adds only four.
    empty->modes.clear();
    rc::test::sidebar(app)->rebuild_profile_list(empty);
    QTRY_COMPARE_WITH_TIMEOUT(rc::test::sidebar(app)->list_container->height(), 68, 5000);
    auto one = std::make_shared<Project>();
    rc::test::sidebar(app)->rebuild_profile_list(one);
    // With a single button the frame shrinks below its empty height of 68, so that height is not a
    // minimum that also holds for filled lists.
    QTRY_VERIFY_WITH_TIMEOUT(rc::test::sidebar(app)->list_container->height() < 68, 5000);
    auto five = std::make_shared<Project>();
    for (int i = 0; i < 4; ++i) five->modes.push_back(mode_with("Slot", 1));
    rc::test::sidebar(app)->rebuild_profile_list(five);
    // Five stacked buttons must take more than 5 * 25 = 125 in height. This is a lower bound and
    // not an exact size, as the button height depends on font and style.
    QTRY_VERIFY_WITH_TIMEOUT(rc::test::sidebar(app)->list_container->height() > 5 * 25, 5000);
}

// Five slots on a window 720 high (a 1366 x 768 screen): the slot buttons scroll inside their
// frame, and the last one, once selected, lies wholly in view; on a tall window all five show
// and the log view shows more than five lines.
void TestShell::slot_list_and_log_use_the_room_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("tall");
    QTest::newRow("1366 x 768 screen") << QSize(1366, 720) << false;
    QTest::newRow("1920 x 1080 screen") << QSize(1550, 1020) << true;
}

void TestShell::slot_list_and_log_use_the_room() {
    QFETCH(QSize, size);
    QFETCH(bool, tall);
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("✓ Autoload: '")), 20000);
    // The minimum has to go down first. The window starts with a minimum of 1400 x 950, and Qt
    // would hold a resize to 1366 x 720 at that minimum.
    app.setMinimumSize(size);
    app.resize(size);
    app.open_project()->modes = {mode_with("Reef Day", 3), mode_with("Amazonas", 1), mode_with("Malawi", 1),
                          mode_with("Quarantine", 0), mode_with("Coral Growth Boost", 2)};
    // Index 4 is the last of the five slots, the one farthest down, so on the low window it can
    // only be seen if selecting it scrolls the list.
    app.select_profile(app.open_project()->modes, 4);
    QTRY_COMPARE(app.size(), size);
    QTRY_COMPARE(rc::test::sidebar(app)->mode_buttons.size(), size_t(5));
    QScrollArea* scroll = rc::test::sidebar(app)->slot_scroll;
    QWidget* view = scroll->viewport();
    // The button's rectangle is mapped into the viewport's coordinates and must lie inside it
    // completely. isVisible() alone would not do: it stays true for a button that is scrolled out
    // of the viewport.
    const auto in_view = [view](QWidget* b) {
        return b->isVisible() && view->rect().contains(QRect(b->mapTo(view, QPoint(0, 0)), b->size()));
    };
    QTRY_VERIFY(in_view(rc::test::sidebar(app)->mode_buttons[4]));
    // The frame lies inside the sidebar, the log view under it inside the sidebar too.
    const QRect sidebar(QPoint(0, 0), rc::test::sidebar(app)->size());
    for (QWidget* w : {static_cast<QWidget*>(rc::test::sidebar(app)->list_container), static_cast<QWidget*>(rc::test::sidebar(app)->log_box)})
        QVERIFY(sidebar.contains(QRect(w->mapTo(rc::test::sidebar(app), QPoint(0, 0)), w->size())));
    QTextEdit* log = rc::test::sidebar(app)->log_box;
    QVERIFY(log->height() >= 105);
    if (tall) {
        for (QPushButton* b : rc::test::sidebar(app)->mode_buttons) QVERIFY2(in_view(b), qPrintable(b->text()));
        // The integer division counts whole text lines that fit: a viewport 105 high with a line
        // spacing of 17 gives 6, which is more than 5, while one 101 high gives 5 and fails.
        QVERIFY2(log->viewport()->height() / log->fontMetrics().lineSpacing() > 5, qPrintable(QString::number(log->height())));
    } else {
        // On the low window the list must really scroll: there is a scroll range, and with the
        // fifth slot in view the first one is out of it. Without this the case would not differ
        // from the tall one.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(!in_view(rc::test::sidebar(app)->mode_buttons[0]));
    }
}

// On a 1366 x 768 screen the slot buttons scroll. Whatever the keeper does with the list wheeled
// away from the active slot, the active slot's button ends wholly inside the list's viewport.
void TestShell::active_slot_stays_in_view_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");  // before the action
    QTest::addColumn<int>("notches");  // the wheel turned away from it (up > 0)
    QTest::addColumn<int>("after");   // the active slot after the action
    // Ten notches up bring the top of the list into view, so the second slot can be clicked while
    // the active fifth one is out of sight.
    QTest::newRow("click the second slot") << "click" << 5 << 4 << 10 << 1;
    QTest::newRow("upload") << "upload" << 5 << 4 << 10 << 4;
    QTest::newRow("sync") << "sync" << 5 << 4 << 10 << 4;
    // A template adds a slot: from five slots with index 4 active, the new sixth one at index 5
    // becomes active. Copy and new slot do the same from four slots, 3 to 4.
    QTest::newRow("biotope template") << "template" << 5 << 4 << 10 << 5;
    QTest::newRow("rename") << "rename" << 5 << 4 << 10 << 4;
    QTest::newRow("copy") << "copy" << 4 << 3 << 10 << 4;
    QTest::newRow("new slot") << "new" << 4 << 3 << 10 << 4;
    // The one row that wheels down: slot 1 lies near the top and only leaves the view that way.
    // After its deletion the slot before it, index 0, is active and must be scrolled back to.
    QTest::newRow("delete") << "delete" << 5 << 1 << -10 << 0;
}

// Runs in three phases: bring the active slot into view, wheel it out, then carry out the action
// through the real buttons and dialogs. The slot that is active afterwards must be in view again,
// both at once and after pending events have run.
void TestShell::active_slot_stays_in_view() {
    QFETCH(QString, action);
    QFETCH(int, count);
    QFETCH(int, active);
    QFETCH(int, notches);
    QFETCH(int, after);
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("✓ Autoload: '")), 20000);
    app.setMinimumSize(QSize(1366, 720));
    app.resize(QSize(1366, 720));
    app.activateWindow();
    const char* const names[] = {"Reef Day", "Amazonas", "Malawi", "Quarantine", "Coral Growth Boost"};
    app.open_project()->modes.clear();
    for (int i = 0; i < count; ++i) app.open_project()->modes.push_back(mode_with(names[i], 2));
    app.select_profile(app.open_project()->modes, active);
    ModernModeSidebar* bar = rc::test::sidebar(app);
    QScrollArea* scroll = bar->slot_scroll;
    QWidget* view = scroll->viewport();
    const auto in_view = [view](QWidget* b) {
        return b->isVisible() && view->rect().contains(QRect(b->mapTo(view, QPoint(0, 0)), b->size()));
    };
    // The button count is checked first, so that the index is valid while the list is still being
    // rebuilt; && stops before the access.
    QTRY_VERIFY(int(bar->mode_buttons.size()) == count && in_view(bar->mode_buttons[std::size_t(active)]));
    const QPointF at(view->width() / 2, view->height() / 2);
    // One wheel notch is 120 units of angle, so 10 notches are 1200 up and -10 are 1200 down. The
    // event aims at the middle of the viewport, in its local and in its global position.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    // The action is only a real test if the active slot is out of view beforehand. If the wheel
    // had no effect, the later check would pass without any scrolling by the program.
    QVERIFY(!in_view(bar->mode_buttons[std::size_t(active)]));

    if (action == "click") {
        // For the click the target index is also the expected active index, so the same column
        // serves as input and result.
        QTest::mouseClick(bar->mode_buttons[std::size_t(after)], Qt::LeftButton, {}, QPoint(10, 10));
    } else if (action == "upload") {
        QTest::mouseClick(rc::test::btn_upload(app), Qt::LeftButton);
    } else if (action == "sync") {
        QTest::mouseClick(rc::test::btn_time_sync(app), Qt::LeftButton);
    } else if (action == "template") {
        QTest::mouseClick(rc::test::right_sidebar(app)->btn_amazonas, Qt::LeftButton);
    } else if (action == "rename") {
        QTest::mouseClick(bar->btn_slot_name, Qt::LeftButton);
        RenameSlotDialog* dialog = nullptr;
        // The click must return while the dialog is open, so the dialog cannot block in a loop of
        // its own. The pointer is assigned inside the condition, which makes each poll search
        // again until the dialog exists and shows.
        QTRY_VERIFY((dialog = app.findChild<RenameSlotDialog*>()) && dialog->isVisible());
        dialog->entry_name->setText(QStringLiteral("Coral Growth Boost II"));
        QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
    } else if (action == "copy") {
        QTest::mouseClick(bar->btn_slot_copy, Qt::LeftButton);
    } else if (action == "new") {
        QTest::mouseClick(bar->btn_slot_new, Qt::LeftButton);
        AddSlotDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = app.findChild<AddSlotDialog*>()) && dialog->isVisible());
        dialog->entry_name->setText(QStringLiteral("Night"));
        QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
    } else if (action == "delete") {
        QTest::mouseClick(bar->btn_slot_delete, Qt::LeftButton);
        DeleteSlotDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = app.findChild<DeleteSlotDialog*>()) && dialog->isVisible());
        QTest::mouseClick(dialog->btn_yes, Qt::LeftButton);
    }
    // Waiting for the index first tells a failed action from a failed scroll: only when the right
    // slot is active does its place in the list matter.
    QTRY_COMPARE(app.active_slot_index(), after);
    QTRY_VERIFY(after < int(bar->mode_buttons.size()) && in_view(bar->mode_buttons[std::size_t(after)]));
    // Still there once every pending layout and show has run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Taken from the sidebar again after the events have run, since the action may have rebuilt
    // the list and a button kept from before could be gone.
    QPushButton* shown = bar->mode_buttons[std::size_t(after)];
    QVERIFY(shown->property("slot_active").toBool());
    QVERIFY2(in_view(shown), qPrintable(QStringLiteral("%1 at %2 in a view of %3, scrolled to %4")
                                            .arg(shown->text()).arg(shown->mapTo(view, QPoint(0, 0)).y())
                                            .arg(view->height()).arg(scroll->verticalScrollBar()->value())));
}

// Texts longer than their place: a slot's long name, a port row whose status grew on IDENTIFY and
// the LOAD browser's row of a deep backup folder. Each is cut with "…" (at its end, or in the
// middle of a path) within its room, and its tooltip holds the whole text (a slot's keeps its
// hover text under the name).
void TestShell::long_texts_are_cut_with_an_ellipsis_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QSize>("size");
    QTest::newRow("slot name, 1366 x 768") << "slot" << QSize(1366, 720);
    QTest::newRow("slot name, 1920 x 1080") << "slot" << QSize(1550, 1020);
    QTest::newRow("port row after IDENTIFY") << "port" << QSize(1366, 720);
    QTest::newRow("backup row, 1366 x 768") << "backups" << QSize(1366, 720);
    QTest::newRow("backup row, 1920 x 1080") << "backups" << QSize(1550, 1020);
}

// Three widgets cut their text in different ways. Each branch fills the same values: the whole
// text, what is shown, the room, the width needed and the tooltip. The common checks at the end
// then hold for all three, and only the place of the ellipsis differs.
void TestShell::long_texts_are_cut_with_an_ellipsis() {
    QFETCH(QString, widget);
    QFETCH(QSize, size);
    test::ScopedEnv env({"REEFCANVAS_PRESET_BACKUP_DIR"});
    test::BoardTools tools;  // the stand-in esptool that IDENTIFY runs
    // The prepared answer has a long chip name and a MAC address in lower case. The row is later
    // expected to show the short "ESP32-D0WD" and the address in upper case, so both changes are
    // covered too.
    tools.answer(QStringLiteral("chip-id.stdout"), "Chip is ESP32-D0WD-V3 (revision v3.0)\nMAC: 24:0a:c4:00:01:02\n");
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("✓ Autoload: '")), 20000);
    app.setMinimumSize(size);
    app.resize(size);
    QTRY_COMPARE(app.size(), size);
    // The room a button has for its text.
    const auto room_of = [](QPushButton* b) {
        // initFrom() copies the button's rectangle, state and font into the option, and the style
        // then works out the area inside border and padding. The bare button width would be too
        // generous a limit for the text.
        QStyleOptionButton option;
        option.initFrom(b);
        return b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
    };
    QString whole, shown, tip;
    int room = 0, needed = 0;
    bool middle = false;  // a path keeps its end
    if (widget == "slot") {
        app.open_project()->modes.push_back(mode_with("A rather long slot name for the narrow sidebar", 1));
        // The first slot is selected, so the long name belongs to an inactive slot. Its button is
        // the last in the list, which back() relies on.
        app.select_profile(app.open_project()->modes, 0);
        QPushButton* b = rc::test::sidebar(app)->mode_buttons.back();
        QTRY_VERIFY(b->isVisible() && b->width() > 100);
        whole = QStringLiteral("Slot 2: A rather long slot name for the narrow sidebar");
        // text() keeps the whole name even when the button paints a shortened one; the cut version
        // comes from shown_text().
        QCOMPARE(b->text(), whole);
        shown = shown_text(b);
        room = room_of(b);
        needed = b->fontMetrics().horizontalAdvance(shown);
        // The window's own tooltip, the hover text under the whole name.
        fire_enter(b, b->mapToGlobal(QPoint(5, 5)));
        auto* label = qobject_cast<QLabel*>(app.open_tooltip());
        QVERIFY(label);
        const QString synced = QStringLiteral("✓ SYNCED: This profile is already stored on your VuvoDIV controller.");
        QVERIFY2(label->text().endsWith(QLatin1Char('\n') + synced), qPrintable(label->text()));
        // Cuts the hover text and the one line break before it off the end, which leaves just the
        // name for the common comparison: "Name\nabc" loses 3 + 1 characters.
        tip = label->text().chopped(synced.size() + 1);
        fire_leave(b);
        // The button must have no Qt tooltip of its own, or a second one could open beside the
        // window's tooltip.
        QVERIFY(b->toolTip().isEmpty());
    } else if (widget == "port") {
        UsbDeviceRecord record;
        record.device = QDir(fx.home()).filePath(QStringLiteral(".local/share/Reefcanvas-demo/run/ttyACM0"));
        record.vid = 0x303A;
        record.pid = 0x1001;
        auto* w = new PortSelectorWindow(*app.installer(), &app, {record});
        // The window is created with new and deletes itself on close(). The reference to its row
        // taken below is therefore only valid until then, and the values needed later are copied
        // out first.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const PortSelectorWindow::Row& row = w->rows[0];
        row.identify->click();
        QTRY_COMPARE_WITH_TIMEOUT(row.status->text(), QStringLiteral("✅ ESP32-D0WD\n   MAC: 24:0A:C4:00:01:02"), 30000);
        const QString line = QStringLiteral("   USB-Port: ") + record.device;
        QVERIFY(row.text.contains(line));
        // row.text keeps the full text of the row, while the radio button may show a shortened
        // copy. Comparing the two shows that only the display was cut.
        whole = line;
        QTRY_VERIFY(!row.radio->text().contains(line));  // the row fits its text again
        // The radio button's text has several lines; only the one with the port path is examined,
        // found by the label that the cut must leave in place.
        for (const QString& l : row.radio->text().split(QLatin1Char('\n')))
            if (l.startsWith(QStringLiteral("   USB-Port: "))) shown = l;
        // The status text grew with IDENTIFY, so the radio button has to end left of where the
        // status begins; otherwise the two would overlap.
        QTRY_VERIFY(row.radio->geometry().right() < row.status->geometry().left());
        QVERIFY(row.radio->sizeHint().width() <= row.radio->width());
        room = row.radio->width();
        // The size hint is used here instead of a font measurement, because it covers the widest
        // of the lines together with the radio mark and its spacing.
        needed = row.radio->sizeHint().width();
        // The tooltip holds the whole row and not just the path line. If it equals the full row
        // text it is counted as whole; otherwise the real tooltip is passed on, so the last
        // comparison fails and prints it.
        tip = row.radio->toolTip() == row.text ? whole : row.radio->toolTip();
        middle = true;
        w->close();
    } else {
        const QString backups = QDir(fx.home()).filePath(QStringLiteral("Documents/Aquarium/Reef Tank 2026/Backups of every slot/Lighting"));
        QVERIFY(QDir().mkpath(backups));
        // Set while the window is already running, so the path must be read when the browser opens
        // and not once at program start.
        qputenv("REEFCANVAS_PRESET_BACKUP_DIR", backups.toUtf8());
        app.ZWECK_CYBERPUNK_LOAD_NEU(fx.home());
        LoadBrowserPanel* panel = nullptr;
        QTRY_VERIFY((panel = app.findChild<LoadBrowserPanel*>()) && panel->isVisible());
        // The backup place is expected as the last button; the comparison of its whole text below
        // confirms that the right one was taken.
        QPushButton* b = panel->place_buttons.back();
        QTRY_VERIFY(b->isVisible() && b->width() > 100);
        whole = QStringLiteral("🗂  BACKUPS  (") + backups + QLatin1Char(')');
        QCOMPARE(b->text(), whole);
        shown = shown_text(b);
        room = room_of(b);
        needed = b->fontMetrics().horizontalAdvance(shown);
        tip = b->toolTip();
        // The list does not scroll sideways for it.
        auto* list = panel->findChild<QScrollArea*>();
        QVERIFY(list);
        // A long row that forced its full width on the list would bring up the horizontal scroll
        // bar, so its absence shows that the text gave way and not the layout.
        QTRY_VERIFY(!list->horizontalScrollBar()->isVisible());
        QVERIFY(list->viewport()->rect().contains(QRect(b->mapTo(list->viewport(), QPoint(0, 0)), b->size())));
    }
    const QString ellipsis = QStringLiteral("…");
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 needs %2 of %3 px").arg(shown).arg(needed).arg(room)));
    QVERIFY2(shown != whole && shown.contains(ellipsis), qPrintable(shown));
    const QStringList ends = shown.split(ellipsis);
    // Two pieces mean exactly one ellipsis. "abc…xyz" splits into "abc" and "xyz"; a cut at the
    // end gives an empty second piece.
    QCOMPARE(ends.size(), 2);
    QVERIFY2(whole.startsWith(ends[0]), qPrintable(shown));
    // For a path both pieces must come from the whole text, its start and its end, and the device
    // name at the end must survive, since it is what tells ports apart.
    if (middle) QVERIFY2(ends[1].endsWith(QStringLiteral("ttyACM0")) && whole.endsWith(ends[1]), qPrintable(shown));
    else if (widget == "backups") QVERIFY2(ends[1].endsWith(QStringLiteral("Lighting)")) && whole.endsWith(ends[1]), qPrintable(shown));
    else QVERIFY2(ends[1].isEmpty(), qPrintable(shown));
    QCOMPARE(tip, whole);
}

void TestShell::context_menu_lists_every_slot() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    app.open_project()->modes = {mode_with("Modus 1", 1), mode_with("Reef & Sun", 0), mode_with("Night", 2)};
    // build_context_menu() hands the menu over to the caller, so the test owns and deletes it.
    std::unique_ptr<QMenu> menu(app.build_context_menu());
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QStringLiteral("Push isolated Slot 1 (Modus 1)"));
    // The ampersand is doubled because a menu would take a single one as a shortcut mark. The slot
    // has no steps and is listed all the same.
    QCOMPARE(actions[1]->text(), QStringLiteral("Push isolated Slot 2 (Reef && Sun)"));
    QCOMPARE(actions[2]->text(), QStringLiteral("Push isolated Slot 3 (Night)"));
    // A renamed slot shows its new name at the next right click.
    app.open_project()->modes[2]->name = "Moon";
    std::unique_ptr<QMenu> again(app.build_context_menu());
    // The first menu still exists at this point. The new name is expected only in the menu built
    // after the change, as each is built from the current slots.
    QCOMPARE(again->actions()[2]->text(), QStringLiteral("Push isolated Slot 3 (Moon)"));
    // Opening the menu from a hovered button ends its tooltip and glow.
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("UI & Tooltips synchronized")), 20000);
    for (QPushButton* b : {rc::test::btn_upload(app), rc::test::btn_set_active(app)}) {
        fire_enter(b, b->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(app.open_tooltip() && app.open_tooltip()->isVisible());
        // The glow is a border of 2 instead of 1. It must be there before the menu opens, or the
        // check for 1 afterwards would prove nothing.
        QCOMPARE(button_look(b).border_width, 2);
        app._show_context_menu(b->mapToGlobal(QPoint(5, 5)));
        QVERIFY(!app.open_tooltip() || !app.open_tooltip()->isVisible());
        QCOMPARE(button_look(b).border_width, 1);
        // The menu opens without blocking, so it is still up after the checks. It is closed here,
        // or it would stay open while the next button is hovered.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w)) m->close();
    }
}

void TestShell::slot_list_marks_the_active_slot() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    auto project = std::make_shared<Project>();
    project->modes = {mode_with("Day", 2), mode_with("Empty", 0), mode_with("Reef & Sun", 1), mode_with("Blank", 0)};
    app.select_profile(app.active_slot_mode(), 1);
    // The list is built from this separate project while the active index, 1, comes from the
    // window. The test can thus choose the slots freely without replacing the open project.
    rc::test::sidebar(app)->rebuild_profile_list(project);
    rc::test::sidebar(app)->rebuild_profile_list(project);  // a second rebuild leaves one set of buttons
    const auto& buttons = rc::test::sidebar(app)->mode_buttons;
    QCOMPARE(buttons.size(), std::size_t(4));
    // Three looks are told apart: slots with steps, the active slot, and slots without steps.
    // Being active wins over being empty: slots 2 and 4 both have no steps, but only slot 4 is
    // dimmed.
    const struct {
        const char* text;
        const char* fill;
        const char* color;
    } expected[] = {{"Slot 1: Day", "#2E2E50", "#E8E8F0"},
                    {"Slot 2: Empty", "#3A3A60", "#00CC66"},  // active, even without steps
                    {"Slot 3: Reef && Sun", "#2E2E50", "#E8E8F0"},
                    {"Slot 4: Blank", "#19192E", "#555577"}};
    for (std::size_t i = 0; i < 4; ++i) {
        QCOMPARE(buttons[i]->text(), QString::fromUtf8(expected[i].text));
        QCOMPARE(button_look(buttons[i]).fill, QString::fromUtf8(expected[i].fill));
        QCOMPARE(button_look(buttons[i]).text, QString::fromUtf8(expected[i].color));
    }
    // An index outside the list marks no slot.
    app.select_profile(app.active_slot_mode(), 9);
    rc::test::sidebar(app)->rebuild_profile_list(project);
    // The buttons are read from the sidebar again after the rebuild. With index 9 and four slots
    // none may carry the active fill, and the rebuild has to cope with an index past the end.
    for (QPushButton* b : rc::test::sidebar(app)->mode_buttons) QVERIFY(button_look(b).fill != QStringLiteral("#3A3A60"));
    // The relabel pass restores the slot actions' texts and colours.
    rc::test::sidebar(app)->btn_slot_new->setText(QStringLiteral("changed"));
    set_button_text_color(rc::test::sidebar(app)->btn_slot_new, QStringLiteral("#123456"));
    // rebuild_profile_list() does more than fill the list: it also sets the slot actions' texts
    // and colours again, which undoes the two changes made just before.
    rc::test::sidebar(app)->rebuild_profile_list(project);
    QCOMPARE(rc::test::sidebar(app)->btn_slot_new->text(), QStringLiteral("📄 NEW PRESET"));
    QCOMPARE(button_look(rc::test::sidebar(app)->btn_slot_new).text, QStringLiteral("#00CC66"));
}

void TestShell::slot_hover_text_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("uploaded");  // -1 absent, 0 false, 1 true
    QTest::addColumn<QString>("expected");
    const QString synced_en = QStringLiteral("✓ SYNCED: This profile is already stored on your VuvoDIV controller.");
    QTest::newRow("en absent") << "en" << -1 << synced_en;
    // French expects the English sentence: the hover text has a German version, and other
    // languages get the English one.
    QTest::newRow("fr true") << "fr" << 1 << synced_en;
    QTest::newRow("en not synced") << "en" << 0
                                   << QStringLiteral("⚠️ NOT SYNCED: This profile exists only in RAM.\nPress ⚡ UPLOAD to save it permanently to the VuvoDIV controller!");
    QTest::newRow("de synced") << "de" << 1
                               << QStringLiteral("✓ SYNCHRONISIERT: Dieses Profil ist bereits auf dem VuvoDIV-Controller gespeichert.");
    QTest::newRow("de not synced") << "de" << 0
                                   << QStringLiteral("⚠️ NICHT SYNCHRONISIERT: Dieses Profil existiert nur im RAM.\nDrücke ⚡ HOCHLADEN, um es permanent auf dem VuvoDIV-Controller zu speichern!");
}

void TestShell::slot_hover_text() {
    QFETCH(QString, lang);
    QFETCH(int, uploaded);
    QFETCH(QString, expected);
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    app.switch_system_language(lang == "de" ? "Deutsch" : lang == "fr" ? "French" : "Englisch");
    QCOMPARE(QString::fromStdString(app.language_code()), lang);
    auto project = std::make_shared<Project>();
    // With -1 the flag stays as the new Project made it, and the expected text for that row is the
    // synced one. Only an explicit false brings up the warning.
    if (uploaded >= 0) project->modes[0]->is_uploaded = uploaded == 1;
    rc::test::sidebar(app)->rebuild_profile_list(project);
    fire_enter(rc::test::sidebar(app)->mode_buttons[0], QPoint(100, 100));
    auto* tip = qobject_cast<QLabel*>(app.open_tooltip());
    QVERIFY(tip);
    QCOMPARE(tip->text(), expected);
    fire_leave(rc::test::sidebar(app)->mode_buttons[0]);
    QVERIFY(!app.open_tooltip());
}

void TestShell::language_switch_relabels_the_window() {
    test::Scoped names(default_ch_names());  // the switch changes the defaults of new projects
    AppFixture fx;  // the shipped translation file
    VuvoDIVApp& app = fx.start();
    QVERIFY(rc::test::bars_widget(app) && rc::test::bars_widget(app)->rows.size() == 5);
    // The name is changed before the switch and contains "White", a word the default names use
    // too. It must survive as a whole, so a default name may not be recognised by that word alone.
    rc::test::bars_widget(app)->rows[1].name_var->setText(QStringLiteral("My White LEDs"));
    app.switch_system_language(QStringLiteral("Deutsch"));
    // The six toolbar buttons take 85 x 24 or 95 x 24.
    for (QPushButton* b : {rc::test::btn_load_json(app), rc::test::btn_save_json(app), rc::test::btn_live_mix(app), rc::test::btn_time_sync(app)})
        QCOMPARE(QSize(b->minimumWidth(), b->maximumHeight()), QSize(85, 24));
    for (QPushButton* b : {rc::test::btn_upload(app), rc::test::btn_clear_hw(app)})
        QCOMPARE(QSize(b->minimumWidth(), b->maximumHeight()), QSize(95, 24));
    QCOMPARE(QString::fromStdString(app.language_code()), QStringLiteral("de"));
    // Channel bars: default-looking names follow the language; a user's name holding "White" stays.
    QCOMPARE(rc::test::bars_widget(app)->rows[0].name_var->text(), QStringLiteral("Kanal 1 – Kaltweiß"));
    QCOMPARE(rc::test::bars_widget(app)->rows[1].name_var->text(), QStringLiteral("My White LEDs"));
    QCOMPARE(rc::test::bars_widget(app)->lbl_table_channel->text(), QStringLiteral("Kanal"));
    QCOMPARE(rc::test::btn_load_json(app)->text(), QStringLiteral("📂 LADEN"));
    QCOMPARE(rc::test::btn_upload(app)->text(), QStringLiteral("⚡ HOCHLADEN"));
    QCOMPARE(rc::test::btn_clear_hw(app)->text(), QStringLiteral("🗑️ LÖSCHEN"));
    QCOMPARE(label_text(rc::test::sidebar(app)->lbl_gerat_header), QStringLiteral("GERÄT"));
    QCOMPARE(label_text(rc::test::sidebar(app)->lbl_status_log), QStringLiteral("STATUS / PROTOKOLL"));
    QCOMPARE(rc::test::sidebar(app)->btn_slot_copy->text(), QStringLiteral("■ KOPIEREN"));
    // "NEUES PRESET" holds "RESET" but lies outside the workspace the text walks cover.
    QCOMPARE(rc::test::sidebar(app)->btn_slot_new->text(), QStringLiteral("📄 NEUES PRESET"));
    QCOMPARE(rc::test::sidebar(app)->btn_provision->text(), QStringLiteral("📡 Zugangsdaten senden"));
    // The step list is built anew and takes its title in the new language.
    QVERIFY(app.current_step_list() && app.current_step_list()->header_label());
    // This text comes from a list object fetched after the switch. A pointer taken before it would
    // refer to the old list, which may no longer exist.
    QCOMPARE(app.current_step_list()->header_label()->text(), QStringLiteral("── ZEITPUNKTE (JSON-ZEITPLAN) ──"));
    // Simulation panel, found by the second walk.
    QCOMPARE(rc::test::btn_sim_play(app)->text(), QStringLiteral("▶ START"));
    QCOMPARE(rc::test::btn_sim_reset(app)->text(), QStringLiteral("🔄 RESET"));
    QCOMPARE(label_text(rc::test::lbl_sim_speed(app)), QStringLiteral("Geschw.:"));
    QCOMPARE(label_text(rc::test::lbl_sim_title(app)), QStringLiteral("Simulation - Tagesablauf"));
    // Default channel names in the monitor, and for projects made from now on.
    QCOMPARE(label_text(rc::test::monitor_name_labels(app)[0]), QStringLiteral("Kanal 1 – Kaltweiß"));
    QCOMPARE(label_text(rc::test::monitor_name_labels(app)[4]), QStringLiteral("Kanal 5 – Blau"));
    // The defaults are shared beyond this window, so the switch also changes what the next new
    // project gets.
    QCOMPARE(QString::fromStdString(default_ch_names()[2]), QStringLiteral("Kanal 3 – Rot"));
    // Tooltip table: fixed texts and the template texts of the table.
    QCOMPARE(app.tooltip_text("tt_sync"), QStringLiteral("Sync app time with Ziziv Udur onboard clock"));
    QVERIFY(app.tooltip_text("tt_marine").startsWith(QStringLiteral("🌊 Marine-Coral-PRO:\nKühles")));
    QCOMPARE(int(app.tooltip_table().size()), 17);
    // The log line, at level "ok".
    const auto lines = log_lines(app);
    QVERIFY(!lines.empty());
    // Only the end of the line is compared, as the time stamp in front of it varies.
    QVERIFY(lines.back().first.endsWith(QStringLiteral("🌐 UI & Tooltips synchronized: Deutsch")));
    QCOMPARE(lines.back().second, QStringLiteral("#00CC66"));
}

void TestShell::language_lookup_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("expected");
    // This table holds one real text, one empty text and no "de" part. It covers three cases: a
    // text found, a text present but empty, and a missing key that falls back to the built-in
    // text.
    const QByteArray only_load = R"({"en": {"btn_load": "X-LOAD", "lbl_modi": ""}})";
    QTest::newRow("key present") << only_load << "Englisch" << "load" << "X-LOAD";
    QTest::newRow("key missing takes fallback") << only_load << "Englisch" << "save" << "💾 SAVE";
    QTest::newRow("empty text stays empty") << only_load << "Englisch" << "modi" << "";
    QTest::newRow("upload fallback in English") << only_load << "Englisch" << "upload" << "⚡ UPLOAD";
    // German has no table here, so the English one is used. It lacks the upload text as well, and
    // the built-in fallback then still follows the chosen language: "⚡ HOCHLADEN" and not "⚡
    // UPLOAD".
    QTest::newRow("upload fallback in German (en table used)") << only_load << "Deutsch" << "upload" << "⚡ HOCHLADEN";
    QTest::newRow("upload key before btn_upload")
        << QByteArray(R"({"en": {"upload": "U1", "btn_upload": "U2"}})") << "Englisch" << "upload" << "U1";
    QTest::newRow("unknown selection name is English") << only_load << "Klingon" << "load" << "X-LOAD";
    QTest::newRow("ampersand shown as written, no mnemonic")
        << QByteArray(R"({"en": {"btn_load": "R&D"}})") << "Englisch" << "load" << "R&&D";
    QTest::newRow("speed label shortened")
        << QByteArray(R"({"en": {"lbl_sim_speed": "Geschwindigkeit:"}})") << "Englisch" << "speed" << "Geschw.:";
    // For German the fixed channel names win over the file: "Canal 1 !" from the English table
    // must not appear.
    QTest::newRow("German channel names for de")
        << QByteArray(R"({"en": {"ch1": "Canal 1 !"}})") << "Deutsch" << "monitor0" << "Kanal 1 – Kaltweiß";
    QTest::newRow("table text without channel word stays")
        << QByteArray(R"({"en": {"ch1": "Cool white LEDs"}})") << "Englisch" << "monitor0" << "Cool white LEDs";
    QTest::newRow("Wi-Fi text without key keeps the built text") << only_load << "Englisch" << "wifi" << "⚙ WiFi Config";
}

void TestShell::language_lookup() {
    QFETCH(QByteArray, file);
    QFETCH(QString, language);
    QFETCH(QString, widget);
    QFETCH(QString, expected);
    test::Scoped names(default_ch_names());
    AppFixture fx(false);
    // The file is written before start(), so that the window never sees another translation than
    // the row's own.
    fx.write_translations(file);
    VuvoDIVApp& app = fx.start();
    app.switch_system_language(language);
    QString shown;
    if (widget == "load") shown = rc::test::btn_load_json(app)->text();
    else if (widget == "save") shown = rc::test::btn_save_json(app)->text();
    else if (widget == "upload") shown = rc::test::btn_upload(app)->text();
    else if (widget == "modi") shown = label_text(rc::test::sidebar(app)->lbl_modi_header);
    else if (widget == "speed") shown = label_text(rc::test::lbl_sim_speed(app));
    else if (widget == "monitor0") shown = label_text(rc::test::monitor_name_labels(app)[0]);
    else if (widget == "wifi") shown = rc::test::sidebar(app)->btn_toggle_wifi_view->text();
    QCOMPARE(shown, expected);
}

void TestShell::language_switch_without_usable_file_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("language");
    // The empty byte array stands for the case without a translation file.
    QTest::newRow("no file") << QByteArray() << "Deutsch";
    QTest::newRow("not JSON") << QByteArray("{ not json") << "Englisch";
    // A German table does not help an English choice: there is no fallback from a missing "en"
    // table to another language, so the texts stay as built.
    QTest::newRow("only another language") << QByteArray(R"({"de": {"btn_load": "LADEN"}})") << "Englisch";
    QTest::newRow("top level not an object") << QByteArray(R"(["en"])") << "Englisch";
}

void TestShell::language_switch_without_usable_file() {
    QFETCH(QByteArray, file);
    QFETCH(QString, language);
    AppFixture fx(false);
    fx.write_translations(file);
    VuvoDIVApp& app = fx.start();
    app.switch_system_language(language);
    // The language code changes even though no text could be loaded. With "Deutsch" and no file
    // the code is "de" while the button below still reads "📂 LOAD".
    QCOMPARE(QString::fromStdString(app.language_code()), QString::fromStdString(VuvoDIVApp::lang_code_for(language)));
    QCOMPARE(rc::test::btn_load_json(app)->text(), QStringLiteral("📂 LOAD"));
    QCOMPARE(label_text(rc::test::lbl_sim_title(app)), QStringLiteral("Simulation – Daily Schedule"));
    // A failed load must leave no half-done switch: neither tooltip texts nor the success line in
    // the log.
    QVERIFY(app.tooltip_table().empty());
    QVERIFY(!fx.log_text().contains(QStringLiteral("synchronized")));
}

// A tooltip near the screen's right or bottom edge (a biotope template's, in the right sidebar)
// moves left of or above the pointer, and one wider than the screen wraps; all of it shows.
void TestShell::tooltip_stays_on_the_screen_data() {
    QTest::addColumn<QPointF>("where");  // the pointer as a fraction of the screen's available area
    QTest::addColumn<bool>("wide");
    QTest::newRow("right edge") << QPointF(0.98, 0.5) << false;
    QTest::newRow("bottom edge") << QPointF(0.3, 0.99) << false;
    QTest::newRow("bottom right corner") << QPointF(1.0, 1.0) << false;
    QTest::newRow("wider than the screen") << QPointF(0.5, 0.2) << true;
}

void TestShell::tooltip_stays_on_the_screen() {
    QFETCH(QPointF, where);
    QFETCH(bool, wide);
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    // The tooltip texts arrive with a late start-up step; before that the text would be empty, and
    // an empty text opens no tooltip.
    QTRY_VERIFY_WITH_TIMEOUT(!app.tooltip_text("tt_marine").isEmpty(), 10000);
    const QRect area = app.screen()->availableGeometry();
    // Scaling by width - 1 keeps the pointer on the screen: with a width of 800 the fraction 1.0
    // gives offset 799, the last column, and 0.98 gives 783.
    const QPoint pointer(area.left() + int(where.x() * (area.width() - 1)), area.top() + int(where.y() * (area.height() - 1)));
    // Line breaks become blanks and the text is repeated three times, so it forms one line too
    // long for the screen and has to be wrapped.
    const QString text = wide ? app.tooltip_text("tt_marine").replace(QLatin1Char('\n'), QLatin1Char(' ')).repeated(3)
                              : app.tooltip_text("tt_marine");
    app._show_tooltip(pointer, text);
    auto* tip = qobject_cast<QLabel*>(app.open_tooltip());
    QVERIFY(tip);
    QCOMPARE(tip->text(), text);
    QVERIFY2(area.contains(tip->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                             .arg(tip->x()).arg(tip->y()).arg(tip->width())
                                                             .arg(tip->height()).arg(area.width()).arg(area.height())));
    // A wrapped label must be at least as high as its text needs at the chosen width, or the last
    // lines would be cut off. A label without wrapping passes through the second half.
    QVERIFY(tip->height() >= tip->heightForWidth(tip->width()) || !tip->wordWrap());
    if (!wide) QVERIFY(!tip->geometry().contains(pointer));  // beside the pointer, not under it
}

void TestShell::tooltip_shows_and_hides() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    app._show_tooltip(QPoint(200, 300), QStringLiteral("line one\nline two"));
    auto* tip = qobject_cast<QLabel*>(app.open_tooltip());
    QVERIFY(tip);
    // The tooltip opens 10 to the right of and 20 below the pointer: (200, 300) becomes (210,
    // 320). This holds where there is room; near an edge it moves elsewhere.
    QCOMPARE(tip->pos(), QPoint(210, 320));
    QCOMPARE(tip->text(), QStringLiteral("line one\nline two"));
    // Empty text closes the open tooltip and shows none.
    app._show_tooltip(QPoint(0, 0), QString());
    QVERIFY(!app.open_tooltip());
    // Before the tooltip table is filled, hovering UPLOAD shows no tooltip but still glows.
    fire_enter(rc::test::btn_upload(app), QPoint(10, 10));
    // The event loop has not run since start(), so the table is still empty. The glow must not
    // depend on a tooltip text being there.
    QVERIFY(!app.open_tooltip());
    QCOMPARE(button_look(rc::test::btn_upload(app)).border_width, 2);
    QCOMPARE(button_look(rc::test::btn_upload(app)).text, QStringLiteral("#00FF00"));
    fire_leave(rc::test::btn_upload(app));
    QCOMPARE(button_look(rc::test::btn_upload(app)).border_width, 1);
    QCOMPARE(button_look(rc::test::btn_upload(app)).text, QStringLiteral("#00FF66"));
    // SAVE's second entering handler leaves its tooltip.
    fire_enter(rc::test::btn_save_json(app), QPoint(10, 10));
    QCOMPARE(qobject_cast<QLabel*>(app.open_tooltip())->text(), QStringLiteral("Right click: Save JSON as new file"));
    fire_leave(rc::test::btn_save_json(app));
    QVERIFY(!app.open_tooltip());
}

void TestShell::status_indicators_data() {
    QTest::addColumn<QString>("flags");  // the mode's flags that are set to true; "-" names one set false
    QTest::addColumn<QString>("weather");
    QTest::addColumn<QString>("weather_color");
    QTest::addColumn<QString>("fade");
    QTest::addColumn<QString>("fade_color");
    const QString on = QStringLiteral("🛰️ WEATHER ON"), off = QStringLiteral("🛰️ WEATHER OFF");
    const QString fade_on = QStringLiteral("🌓 FADE ON"), jump = QStringLiteral("🌓 JUMP ACTIVE");
    QTest::newRow("no flags") << "" << off << "#555577" << jump << "#FFAA00";
    // Weather and fade are each switched on by either of two flags. The rows set one flag of a
    // pair and the other to false, so a rule that needed both, or looked at just one, would fail.
    QTest::newRow("weather sync, no smooth fading") << "weather_sync -smooth_fading" << on << "#00FFCC" << jump << "#FFAA00";
    QTest::newRow("has_weather alone") << "has_weather -weather_sync" << on << "#00FFCC" << jump << "#FFAA00";
    QTest::newRow("smooth fading, fade false") << "smooth_fading -fade" << off << "#555577" << fade_on << "#00FFCC";
    QTest::newRow("fade alone") << "fade" << off << "#555577" << fade_on << "#00FFCC";
}

void TestShell::status_indicators() {
    QFETCH(QString, flags);
    QFETCH(QString, weather);
    QFETCH(QString, weather_color);
    QFETCH(QString, fade);
    QFETCH(QString, fade_color);
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    // The profile opened at start shows the weather as on, so the rows that expect it off see a
    // real change.
    QCOMPARE(label_text(rc::test::sidebar(app)->lbl_status_weather), QStringLiteral("🛰️ WEATHER ON"));
    auto mode = std::make_shared<Mode>("Flags");
    for (const QString& f : flags.split(' ', Qt::SkipEmptyParts)) {
        // A leading "-" means the flag is set to false and is cut off the name: "-fade" sets fade
        // to false. A flag that is not named keeps the value a new Mode gives it.
        const bool value = !f.startsWith('-');
        const QString name = value ? f : f.mid(1);
        if (name == "weather_sync") mode->weather_sync = value;
        if (name == "has_weather") mode->has_weather = value;
        if (name == "smooth_fading") mode->smooth_fading = value;
        if (name == "fade") mode->fade = value;
    }
    QVERIFY(rc::test::curve_editor(app));
    rc::test::curve_editor(app)->mode = mode;
    // The mode was put straight into the curve editor, without selecting a slot, so this call has
    // to take its flags from the editor.
    app.update_global_status_indicators();
    QCOMPARE(label_text(rc::test::sidebar(app)->lbl_status_weather), weather);
    QVERIFY(rc::test::sidebar(app)->lbl_status_weather->styleSheet().contains(weather_color));
    QCOMPARE(label_text(rc::test::sidebar(app)->lbl_status_fade), fade);
    QVERIFY(rc::test::sidebar(app)->lbl_status_fade->styleSheet().contains(fade_color));
    // Without a mode in the editor: both off states.
    rc::test::curve_editor(app)->mode = nullptr;
    // With no mode the update must not touch the null pointer, and both indicators fall back to
    // their off texts.
    app.update_global_status_indicators();
    QCOMPARE(label_text(rc::test::sidebar(app)->lbl_status_weather), QStringLiteral("🛰️ WEATHER OFF"));
    QCOMPARE(label_text(rc::test::sidebar(app)->lbl_status_fade), QStringLiteral("🌓 JUMP ACTIVE"));
}

void TestShell::closing_ends_with_status_zero() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    // -1 means that no exit has been asked for yet. Checking it first makes sure the 0 below comes
    // from closing this window and not from an earlier test.
    QCOMPARE(AppFixture::exit_status(), -1);
    app.close();
    QCOMPARE(AppFixture::exit_status(), 0);
    QVERIFY(!app.isVisible());
}

void TestShell::one_shot_timers() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    std::vector<int> order;
    // A delay of 0 still waits for the event loop, so nothing has run while the five timers are
    // being set up, and the order of the calls decides the order of firing.
    QTimer* fired = app.after(0, [&] { order.push_back(1); });
    app.after(0, [&] { order.push_back(2); });
    QTimer* cancelled = app.after(0, [&] { order.push_back(3); });
    // The exception must not leave the timer: the timer after it still has to fire and add its 4.
    app.after(0, [] { throw std::runtime_error("a failing callback stays inside its timer"); });
    app.after(0, [&] { order.push_back(4); });
    // No event loop turn has happened since the timer was made, so the cancel surely comes before
    // it fires.
    app.cancel_after(cancelled);
    QTRY_COMPARE(order.size(), std::size_t(3));
    // The three expected entries may already be there while a wrongly kept timer is still due, so
    // a little more time is given before the exact list is compared.
    QTest::qWait(20);
    QCOMPARE(order, (std::vector<int>{1, 2, 4}));
    app.cancel_after(fired);  // already fired (and deleted): nothing happens
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"

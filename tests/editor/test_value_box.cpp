// The channel bars' value boxes in the real main window take only what reads as a number: typed
// letters are refused as they are typed, the number forms the boxes read stay possible.
#include <QLineEdit>
#include <QtTest>

#include "app/main_window.h"
#include "fakes/app_fixture.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;

// Types real key events into a percent box and follows them to the step being edited: the first
// test starts the whole app, opens a one-step mode in the editor and compares the box's text and,
// after Return, the stored brightness. The second needs no main window and asks a lone box for its
// verdict on whole texts. Each test takes its rows from the method of the same name ending in
// _data, so the column names there must match the QFETCH names.
class ValueBoxTest : public QObject {
    Q_OBJECT

private slots:
    void typing_keeps_the_box_a_number_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");  // the step's channel 2 after Return (30 before); -1: unchanged
        QTest::newRow("digits") << "42" << "42" << 42;
        QTest::newRow("letters between digits are refused") << "4x2" << "42" << 42;
        QTest::newRow("only letters: the box keeps its number") << "abc" << "0" << 0;
        QTest::newRow("a comma is no decimal point") << "1,5" << "15" << 15;
        QTest::newRow("decimal point") << "12.9" << "12.9" << 12;
        QTest::newRow("sign") << "-7" << "-7" << 0;
        QTest::newRow("above the range: Return clamps") << "150" << "150" << 100;
        QTest::newRow("exponent") << "1e1" << "1e1" << 10;
        QTest::newRow("a lone sign stays while typing") << "-" << "-" << -1;
        QTest::newRow("a second point is refused") << "1.2.3" << "1.23" << 1;
    }
    void typing_keeps_the_box_a_number() {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        AppFixture fx;
        VuvoDIVApp& app = fx.start();
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains("UI & Tooltips synchronized"), 20000);
        QTRY_VERIFY(rc::test::bars_widget(app) && rc::test::curve_editor(app));
        auto mode = std::make_shared<Mode>("Box");
        mode->steps = {std::make_shared<Step>(360, std::vector<long long>{10, 20, 30, 40, 50}, true)};
        app.open_project()->modes.push_back(mode);
        app.show_as_active_mode(mode);
        app.edit_step(mode->steps[0]);
        app.activateWindow();
        // The box can take the keyboard focus only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&app));

        PercentSpinBox* box = rc::test::bars_widget(app)->rows[2].pct_var;
        // The box starts at 0 while the step still holds 30, so a row can tell a written 0 from an
        // untouched step: "abc" ends at 0, a lone "-" leaves 30.
        box->set_number(0);
        box->setFocus();
        // With the 0 selected, the first accepted key replaces it; refused keys leave it standing,
        // hence "0" for "abc".
        box->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(box, keys);
        QCOMPARE(box->findChild<QLineEdit*>()->text(), shown);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(mode->steps[0]->brightness[2], stored < 0 ? 30 : stored);
    }

    void states_of_typed_texts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        const int ok = QValidator::Acceptable, part = QValidator::Intermediate, no = QValidator::Invalid;
        for (const char* t : {"0", " 7 ", "100", "12.5", ".5", "5.", "+3", "-0", "2e1", "1E+2"})
            QTest::newRow(t) << QString(t) << ok;
        // Unfinished texts must not be Invalid, or the key that leads to them would be refused:
        // "3e" has to pass before "3e1" can be typed.
        for (const char* t : {"", " ", "-", "+", ".", "3e", "3e-"}) QTest::newRow(t) << QString(t) << part;
        for (const char* t : {"a", "e", "-e", "inf", "nan", "1,5", "0x10", "5%", "1 2", "12a"})
            QTest::newRow(t) << QString(t) << no;
    }
    void states_of_typed_texts() {
        QFETCH(QString, text);
        QFETCH(int, state);
        PercentSpinBox box(nullptr);
        int pos = 0;
        QCOMPARE(int(box.validate(text, pos)), state);
    }
};

QTEST_MAIN(ValueBoxTest)
#include "test_value_box.moc"

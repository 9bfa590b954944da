// The live colour-mix preview: mixing, rating, luminance, tiles and its failure handling.
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "ui/theme/cyber_ui.h"
#include "ui/theme/light_preview.h"

using namespace rc;

namespace {

// A preview over a project whose provider returns whatever `values` holds at tick time.
struct Fixture {
    ProjectPtr project = std::make_shared<Project>();
    std::vector<int> values = std::vector<int>(5, 0);
    bool fail = false;
    int calls = 0;
    QPointer<LightPreviewWindow> window;

    Fixture() {
        window = new LightPreviewWindow(nullptr, project, [this] {
            ++calls;
            if (fail) throw std::runtime_error("provider failed");
            return values;
        });
    }
    ~Fixture() { delete window.data(); }
    void show(std::vector<int> v) {
        values = std::move(v);
        window->_tick();
    }
    QString pct_colour(int i) const { return window->pct_label(i)->property("fg").toString(); }
};

}  // namespace

class TestLightPreview : public QObject {
    Q_OBJECT

private slots:
    void window_setup() {
        Fixture f;
        QCOMPARE(f.window->windowTitle(), QString("👁 Light Preview – Live Mix"));
        QVERIFY(f.window->isWindow());
        QCOMPARE(f.calls, 1);  // the first frame is drawn during construction
        QCOMPARE(f.window->name_label(0)->text(), QString("Canal 1 "));  // first 8 characters
    }

    // Mix, glare, rating text and its colour over the default channel colours.
    void frames_data() {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QString>("mix");
        QTest::addColumn<QString>("glare");
        QTest::addColumn<QString>("text_fill");
        QTest::addColumn<QString>("rating");
        QTest::newRow("all off") << QList<int>{0, 0, 0, 0, 0} << "#000000" << "#505050" << "#ffffff"
                                 << "💤 SYSTEM STANDBY (LIGHTS OFF)";
        QTest::newRow("blue at 50") << QList<int>{0, 0, 0, 0, 50} << "#194c7f" << "#699ccf" << "#ffffff"
                                    << "🌑 DEEP ECLIPSE";
        QTest::newRow("ramp 10..50") << QList<int>{10, 20, 30, 40, 50} << "#aef1d7" << "#feffff" << "#000000"
                                     << "🌒 TWILIGHT PHASE";
        QTest::newRow("all full") << QList<int>{100, 100, 100, 100, 100} << "#ffffff" << "#ffffff" << "#000000"
                                  << "🌕 HIGH SUNSHINE";
    }
    void frames() {
        QFETCH(QList<int>, values);
        Fixture f;
        f.show(std::vector<int>(values.begin(), values.end()));
        QTEST(f.window->mix_fill(), "mix");
        QTEST(f.window->glare_fill(), "glare");
        QTEST(f.window->rating_fill(), "text_fill");
        QTEST(f.window->rating_text(), "rating");
    }

    void tiles_follow_their_channel() {
        Fixture f;
        f.show({0, 0, 0, 0, 50});
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(f.window->swatch_fill(i), QString("#000000"));
            QCOMPARE(f.window->pct_label(i)->text(), QString("0%"));
            QCOMPARE(f.pct_colour(i), QString("#7777aa"));
        }
        QCOMPARE(f.window->swatch_fill(4), QString("#194c7f"));
        QCOMPARE(f.window->pct_label(4)->text(), QString("50%"));
        QCOMPARE(f.pct_colour(4), QString("#00cc66"));
        // Truncation per channel: 255 · 0.33 = 84.15 -> 0x54.
        f.project->ch_colors[0] = "#ffffff";
        f.show({33, 0, 0, 0, 0});
        QCOMPARE(f.window->swatch_fill(0), QString("#545454"));
        // A renamed channel shows within one frame.
        f.project->ch_names[2] = "🐠🐠🐠🐠🐠🐠🐠🐠🐠 Reef";
        f.show({0, 0, 0, 0, 0});
        QCOMPARE(f.window->name_label(2)->text(), QString("🐠🐠🐠🐠🐠🐠🐠🐠"));
        // Sizes in the widget layer's pixels: names 9, percentages 10.
        QCOMPARE(f.window->name_label(2)->font().pixelSize(), 9);
        QCOMPARE(f.window->pct_label(2)->font().pixelSize(), 10);
    }

    void mixing_data() {
        QTest::addColumn<QStringList>("colours");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QList<int>>("rgb");
        QTest::newRow("truncation after summing")
            << QStringList{"#010101", "#010101"} << QList<int>{50, 50} << QList<int>{1, 1, 1};
        QTest::newRow("lower case and several hashes") << QStringList{"##ff8000"} << QList<int>{100} << QList<int>{255, 128, 0};
        QTest::newRow("capped at 255") << QStringList{"#FF0000", "#FF0000"} << QList<int>{80, 80} << QList<int>{255, 0, 0};
        QTest::newRow("dark channel not read") << QStringList{"bad", "#00FF00"} << QList<int>{0, 100} << QList<int>{0, 255, 0};
    }
    void mixing() {
        QFETCH(QStringList, colours);
        QFETCH(QList<int>, values);
        QFETCH(QList<int>, rgb);
        std::vector<std::string> cs;
        for (const QString& c : colours) cs.push_back(c.toStdString());
        const auto mix = LightPreviewWindow::mix_color(std::vector<int>(values.begin(), values.end()), cs);
        QCOMPARE((QList<int>{mix[0], mix[1], mix[2]}), rgb);
    }

    void malformed_colours_fail() {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, LightPreviewWindow::channel_rgb("#FFF"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, LightPreviewWindow::channel_rgb("#GG0000"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, LightPreviewWindow::mix_color({0, 10}, {"#000000"}));
    }

    void rating_bands_data() {
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("rating");
        QTest::newRow("0") << 0 << "💤 SYSTEM STANDBY (LIGHTS OFF)";
        QTest::newRow("99") << 99 << "🌑 DEEP ECLIPSE";
        QTest::newRow("100") << 100 << "🌒 TWILIGHT PHASE";
        QTest::newRow("249") << 249 << "🌒 TWILIGHT PHASE";
        QTest::newRow("250") << 250 << "🌔 OVERCAST DAYLIGHT";
        QTest::newRow("400") << 400 << "🌕 HIGH SUNSHINE";
        QTest::newRow("799") << 799 << "🌕 HIGH SUNSHINE";
        QTest::newRow("800") << 800 << "☀\uFE0F MAX RADIATION WARNING";
    }
    void rating_bands() {
        QFETCH(int, sum);
        QTEST(LightPreviewWindow::_brightness_label({sum / 2, sum - sum / 2}), "rating");
    }

    // Black text only above a luminance of 128.
    void luminance_threshold_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("text_fill");
        QTest::newRow("exactly 128") << "#04D21F" << "#ffffff";
        QTest::newRow("128.114") << "#04D220" << "#000000";
        QTest::newRow("grey 128") << "#808080" << "#ffffff";
    }
    void luminance_threshold() {
        QFETCH(QString, colour);
        Fixture f;
        f.project->ch_colors[0] = colour.toStdString();
        f.show({100, 0, 0, 0, 0});
        QTEST(f.window->rating_fill(), "text_fill");
    }

    // A bad frame is dropped where it fails; the window recovers on the next tick.
    void failures_keep_earlier_state() {
        Fixture f;
        f.show({0, 0, 0, 0, 50});
        f.fail = true;
        f.show({100, 100, 100, 100, 100});
        QCOMPARE(f.window->mix_fill(), QString("#194c7f"));  // previous frame stays
        f.fail = false;
        // Malformed colour of a dark channel: mix drawn, tiles stop at that channel.
        f.project->ch_colors[2] = "#FFF";
        f.show({0, 10, 0, 0, 0});
        QCOMPARE(f.window->mix_fill(), QString("#18130c"));
        QCOMPARE(f.window->pct_label(1)->text(), QString("10%"));
        QCOMPARE(f.window->pct_label(4)->text(), QString("50%"));  // not reached
        f.project->ch_colors[2] = "#FF4422";
        // Fewer values than channels: the missing tiles keep their state.
        f.show({0, 0, 0});
        QCOMPARE(f.window->pct_label(1)->text(), QString("0%"));
        QCOMPARE(f.window->pct_label(4)->text(), QString("50%"));
        // A lit value without a channel colour loses the whole frame.
        f.show({0, 0, 0, 0, 0, 30});
        QCOMPARE(f.window->pct_label(4)->text(), QString("50%"));
        QCOMPARE(f.window->rating_text(), QString("💤 SYSTEM STANDBY (LIGHTS OFF)"));  // from the short frame
        // Inputs sound again: full recovery.
        f.show({0, 0, 0, 0, 0});
        QCOMPARE(f.window->pct_label(4)->text(), QString("0%"));
    }

    void keeps_ticking_then_stops_when_closed() {
        Fixture f;
        const auto* timer = f.window->findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 50);
        QVERIFY(timer->isSingleShot());
        QTRY_VERIFY_WITH_TIMEOUT(f.calls >= 3, 20000);
        f.window->_close();
        QVERIFY(f.window);  // deleted later, by the event loop
        QVERIFY(!f.window->running());
        const int calls = f.calls;
        f.window->_tick();  // a late tick draws nothing
        QCOMPARE(f.calls, calls);
        QTRY_VERIFY(f.window.isNull());  // the closed window goes away
        QTest::qWait(120);
        QCOMPARE(f.calls, calls);
    }
};

QTEST_MAIN(TestLightPreview)
#include "test_light_preview.moc"

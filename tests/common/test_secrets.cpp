// Secrets stay where they are used: no child process (curl, nmcli, esptool, lsof, python3) sees a
// secret setting in its environment, and a key travels only over https or to a loopback address.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "analysis/command_runner.h"
#include "assistant/ai_schedule.h"
#include "assistant/dictation.h"
#include "common/child_process.h"
#include "common/http_client.h"
#include "effects/weather_sync.h"
#include "fakes/console_capture.h"
#include "fakes/scoped.h"
#include "link/wifi_scan.h"

namespace {

using Start = std::function<void()>;  // starts the child named in the row

// Name and value of each secret that the child test plants in the environment. The value is
// searched for as well as the name, so a child that received a secret under some other name would
// also fail.
const char* const kSecrets[][2] = {{"REEFCANVAS_AI_KEY", "ai-secret-1"},
                                   {"REEFCANVAS_SPEECH_KEY", "speech-secret-2"},
                                   {"REEFCANVAS_WIFI_KEY", "wifi-secret-3"},
                                   {"REEFCANVAS_SERVICE_TOKEN", "token-secret-4"}};

}  // namespace

// Lets a Start sit in a test data column, which holds its cells as QVariant. The macro specializes
// a Qt template, so it has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(Start)

class TestSecrets : public QObject {
    Q_OBJECT
private slots:
    void children_get_no_secret_settings_data() {
        QTest::addColumn<QString>("child");
        QTest::addColumn<Start>("start");
        QTest::newRow("curl (weather)") << "curl" << Start([] { rc::run_curl("http://127.0.0.1:9/x", 4000); });
        QTest::newRow("nmcli (Wi-Fi scan)") << "nmcli" << Start([] { rc::scan_wifi_for(QStringLiteral("Linux")); });
        QTest::newRow("esptool (analysis)") << "esptool" << Start([] { rc::run_command({"esptool", "version"}, 10); });
        QTest::newRow("lsof (port owner)") << "lsof" << Start([] { rc::run_command({"lsof", "/dev/null"}, 10); });
        QTest::newRow("python3 (esptool module probe)") << "python3" << Start([] { rc::esptool_command(); });
    }
    // Runs the row's call against a fake program, then reads which environment that program was
    // given. The directory is new for each row, so a dump left by an earlier row can't satisfy a
    // later one.
    void children_get_no_secret_settings() {
        QFETCH(QString, child);
        QFETCH(Start, start);
        QTemporaryDir bin;
        // A stand-in that writes its environment next to itself.
        QFile script(bin.filePath(child));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nenv > \"$0.env\"\n");
        // Must come before the start: closing flushes the text, and Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Names every variable set below. A secret added to kSecrets belongs in this list too.
        rc::test::ScopedEnv env({"PATH", "REEFCANVAS_WEATHER_SERVICE_URL", "REEFCANVAS_AI_KEY", "REEFCANVAS_SPEECH_KEY",
                                 "REEFCANVAS_WIFI_KEY", "REEFCANVAS_SERVICE_TOKEN"});
        // Only the stand-in on PATH (with the shell's own tools): no real esptool shadows python3.
        qputenv("PATH", (bin.path() + ":/usr/bin:/bin").toLocal8Bit());
        // The control value: without one harmless setting that must arrive, an empty environment
        // would pass the secret checks.
        qputenv("REEFCANVAS_WEATHER_SERVICE_URL", "http://127.0.0.1:9/plain-setting");
        for (const auto& s : kSecrets) qputenv(s[0], s[1]);
        // The dump is opened right afterwards with no waiting, so the test relies on the call
        // returning only once the child has finished.
        start();
        QFile dump(bin.filePath(child + ".env"));
        if (child == "python3" && !dump.exists()) QSKIP("an esptool on /usr/bin is found before the python3 probe");
        QVERIFY2(dump.open(QIODevice::ReadOnly), "the child did not run");
        const QByteArray seen = dump.readAll();
        QVERIFY(seen.contains("REEFCANVAS_WEATHER_SERVICE_URL=http://127.0.0.1:9/plain-setting"));  // the rest passes
        for (const auto& s : kSecrets) {
            QVERIFY2(!seen.contains(s[0]), s[0]);
            QVERIFY2(!seen.contains(s[1]), s[1]);
        }
    }

    // Covers endings that kSecrets lacks, such as PASSWORD, PASSPHRASE and PSK, and the names that
    // must still pass through to children.
    void secret_settings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("secret");
        QTest::newRow("AI key") << "REEFCANVAS_AI_KEY" << true;
        QTest::newRow("speech key") << "REEFCANVAS_SPEECH_KEY" << true;
        QTest::newRow("Wi-Fi password") << "REEFCANVAS_WIFI_PASSWORD" << true;
        QTest::newRow("client secret") << "REEFCANVAS_AI_CLIENT_SECRET" << true;
        QTest::newRow("Wi-Fi passphrase") << "REEFCANVAS_WIFI_PASSPHRASE" << true;
        QTest::newRow("Wi-Fi PSK") << "REEFCANVAS_WIFI_PSK" << true;
        QTest::newRow("lower-case psk") << "reefcanvas_wifi_psk" << true;
        QTest::newRow("AI endpoint") << "REEFCANVAS_AI_ENDPOINT" << false;
        QTest::newRow("weather address") << "REEFCANVAS_WEATHER_SERVICE_URL" << false;
        QTest::newRow("not a setting") << "SSH_AUTH_SOCK" << false;
    }
    void secret_settings() {
        QFETCH(QString, name);
        QFETCH(bool, secret);
        QCOMPARE(rc::is_secret_setting(name), secret);
    }

    // The loopback rows cover the whole 127.x.x.x range, a host name in mixed case and a bracketed
    // IPv6 address. 127.0.0.1.example rules out a plain prefix comparison, and the ftp row shows
    // that a loopback host alone is not enough.
    void where_a_key_may_travel_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://ai.example/v1/models/m:generateContent" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/v1" << true;
        QTest::newRow("http to 127.9.8.7") << "http://127.9.8.7/v1" << true;
        QTest::newRow("http to localhost") << "http://LocalHost:9/v1" << true;
        QTest::newRow("http to ::1") << "http://[::1]:9/v1" << true;
        QTest::newRow("http to a LAN address") << "http://192.168.4.1/v1" << false;
        QTest::newRow("http to a host name") << "http://ai.example/v1" << false;
        QTest::newRow("http to a name starting with 127") << "http://127.0.0.1.example/v1" << false;
        QTest::newRow("another scheme") << "ftp://127.0.0.1/v1" << false;
        QTest::newRow("no URL") << "" << false;
    }
    void where_a_key_may_travel() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(rc::key_may_travel_to(url.toStdString()), allowed);
    }

    // A plain-http endpoint away from this machine gets no request: a console line says why, and
    // the assistant falls back to its own parser, dictation to no text.
    void plain_http_endpoint_gets_no_key() {
        rc::AiServiceConfig ai;
        ai.endpoint = "http://192.0.2.7:9/v1beta/models/m:generateContent";
        ai.key = "ai-secret-1";
        // Keeps the test short should a request go out after all.
        ai.timeout_s = 0.5;
        rc::SpeechServiceConfig speech;
        speech.endpoint = "http://192.0.2.7:9/speech";
        speech.key = "speech-secret-2";
        speech.timeout_s = 0.5;
        QByteArray out;
        {
            // The text is copied to out inside this block because the capture ends with it.
            rc::test::ConsoleCapture console;
            const rc::Json points = rc::calculate_ai_schedule("Morgens 8:00 50%", ai);
            QVERIFY(!points.empty());  // the local parser's answer
            QVERIFY(!rc::transcribe("fLaC", 16000, speech));
            out = console.text();
        }
        QVERIFY2(out.contains("❌ [AI] Anfrage nicht gesendet: der Schlüssel geht nur über https oder an eine Loopback-Adresse"),
                 out.constData());
        QVERIFY2(out.contains("[VOICE] Spracherkennung fehlgeschlagen: Der Schlüssel geht nur über https"), out.constData());
        // Both keys contain this word, so one search covers the two of them.
        QVERIFY(!out.contains("secret"));
    }

    // Dictation with such an endpoint stops before it listens, with a line in the log view.
    void dictation_with_plain_http_endpoint_stops_with_a_log_line() {
        rc::SpeechServiceConfig speech;
        speech.endpoint = "http://192.0.2.7:9/speech";
        speech.key = "speech-secret-2";
        bool opened = false;
        // Records whether anything asked for audio input. Returning null means no microphone is
        // needed.
        rc::set_sample_source_factory([&opened]() -> std::unique_ptr<rc::SampleSource> {
            opened = true;
            return nullptr;
        });
        QStringList logs;
        rc::DictationHooks hooks;
        hooks.log = [&logs](const QString& text, const QString& level) { logs << level + " " + text; };
        rc::_record_thread(speech, hooks, {});
        // Reset before the checks, since a failing check returns at once and would leave behind a
        // factory that refers to the dead local opened.
        rc::set_sample_source_factory({});
        QVERIFY(!opened);
        // Comparing the whole list also proves that there was just one line. The leading "err" is
        // the level, joined on by the hook above.
        QCOMPARE(logs, QStringList{"err ❌ [VOICE] Der Schlüssel geht nur über https oder an eine Loopback-Adresse "
                                   "(REEFCANVAS_SPEECH_ENDPOINT) – Diktat abgebrochen."});
    }
};

// Needs no display: the macro creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestSecrets)
#include "test_secrets.moc"

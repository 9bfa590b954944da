// The firmware catalogue against a fake catalogue and image server on 127.0.0.6: replies and
// their log lines, look-ups, downloads into the cache (whole or not at all), the flash gate,
// local files and the program copy's flash addresses.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "analysis/firmware_manager.h"
#include "common/files.h"
#include "sim/fake_controller.h"
#include "fakes/scoped.h"
#include "fakes/testkit.h"
#include "common/jobs.h"
#include "fakes/trickle_server.h"
#include "fakes/tls_server.h"

using rc::Json;
using rc::test::FakeReply;

namespace {

// Shared catalogue text for the reply tests. "esp32s3" carries one firmware, while "esp32" is
// present but empty, which lets a test tell an empty entry from a full one. The "URL" prefix is
// plain text that nothing here replaces, so this document serves look-ups and not downloads.
const std::string kDoc =
    "{\"database_version\": \"1.0\", \"controllers\": {\"esp32s3\": {\"display_name\": \"S3\", \"firmwares\": "
    "[{\"file\": \"s3.bin\", \"version\": \"v1\", \"url\": \"URL/img/s3.bin\"}]}, \"esp32\": {}}}";

// HOME in a temporary folder (the cache lives under it) and the catalogue setting.
struct CatalogueEnv {
    rc::test::ScopedEnv env{"REEFCANVAS_FIRMWARE_DB_URL"};
    QTemporaryDir home;
    // The default initialiser runs before the constructor body, so this holds the HOME from before
    // the temporary folder replaced it. The destructor puts it back, and the next test starts from
    // the same environment.
    QByteArray old_home = qgetenv("HOME");
    // No fixed port is named, so tests must build their URLs from server.address(), as url() and
    // the constructor do.
    rc::test::FakeController server{{.host = "127.0.0.6", .http_port = 0, .udp_port = -1}};
    QStringList lines;
    CatalogueEnv() {
        qputenv("HOME", home.path().toLocal8Bit());
        // The setting ends in a slash and the requests are still expected at exactly kDbPath, so
        // joining the two must not give a double slash. A test that wants another server, or no
        // setting at all, changes the variable after this constructor and before it calls
        // manager().
        qputenv("REEFCANVAS_FIRMWARE_DB_URL", ("http://" + server.address() + "/").c_str());
    }
    ~CatalogueEnv() {
        qputenv("HOME", old_home);
    }
    // The logger captures this environment by pointer, so the manager must not outlive it; the
    // tests declare the environment first and it is therefore destroyed last. Building a manager
    // already logs two lines, the base and the cache folder, which is why later checks start at
    // lines.mid(2).
    rc::FirmwareManager manager() {
        return rc::FirmwareManager(home.path() + "/program", [this](const QString& l) { lines << l; });
    }
    std::string url(const std::string& path) const { return "http://" + server.address() + path; }
    // The folder is derived from the temporary HOME, so files a test puts in the cache disappear
    // with it. The same text is compared with the manager's own "Cache:" line in
    // catalogue_replies.
    QString cache() const { return home.path() + "/.local/share/Reefcanvas/firmware_cache"; }
};

const char* kDbPath = "/firmware_database/firmware_database.json";

// Passes status line, headers and body through as written. The tests need this for redirects and
// for a Content-Length that disagrees with the body, which is how a cut-off transfer is imitated.
FakeReply raw_reply(const std::string& head_and_body) { return FakeReply::raw_bytes(head_and_body); }

}  // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. The
// class has no fields: servers, folders and log lines live inside the single test, so tests can
// run alone or in another order.
class TestFirmwareCatalogue : public QObject {
    Q_OBJECT
private slots:
    // Each row names a reply, a chip and the log lines that must follow. An expected line ending
    // in "*" is compared as a prefix, for failures whose remaining text is not pinned down here.
    void catalogue_replies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("expected");  // the lines after the two construction lines
        const QString loading = "🌐 [FIRMWARE] Loading online firmware database...";
        const QString loaded = "✅ [FIRMWARE] Online database loaded";
        QTest::newRow("document") << "doc" << "esp32s3" << QStringList{loading, loaded, "✅ [FIRMWARE] Found database entry for esp32s3"};
        // Chip keys are matched exactly. "ESP32S3" is not folded to "esp32s3", so the document
        // loads and the look-up still reports no entry.
        QTest::newRow("letter case differs") << "doc" << "ESP32S3" << QStringList{loading, loaded, "❌ [FIRMWARE] No entry for ESP32S3"};
        QTest::newRow("empty entry") << "doc" << "esp32" << QStringList{loading, loaded, "❌ [FIRMWARE] No entry for esp32"};
        // A document without "controllers" counts as loaded, and the look-up ends without a found
        // or missing line. This differs from a "controllers" value of the wrong kind, which
        // lookups_and_wrong_kinds expects to throw.
        QTest::newRow("empty object") << "{}" << "esp32s3" << QStringList{loading, loaded};
        QTest::newRow("404") << "404" << "esp32s3" << QStringList{loading, "❌ [FIRMWARE] Online database failed: HTTP 404"};
        QTest::newRow("not json") << "html" << "esp32s3" << QStringList{loading, "❌ [FIRMWARE] Online database failed: *"};
        QTest::newRow("byte-order mark") << "bom" << "esp32s3" << QStringList{loading, "❌ [FIRMWARE] Online database failed: unexpected byte-order mark"};
        QTest::newRow("not utf-8") << "latin1" << "esp32s3" << QStringList{loading, "❌ [FIRMWARE] Online database failed: the reply is not UTF-8 text"};
        QTest::newRow("redirect") << "302" << "esp32s3" << QStringList{loading, loaded, "✅ [FIRMWARE] Found database entry for esp32s3"};
        QTest::newRow("controllers nested 600 KB deep") << "deep" << "esp32s3" << QStringList{loading, "❌ [FIRMWARE] Online database failed: *"};
        QTest::newRow("short of its length") << "short" << "esp32s3" << QStringList{loading, "❌ [FIRMWARE] Online database failed: *"};
        QTest::newRow("setting unset") << "unset" << "esp32s3"
                                       << QStringList{loading, "❌ [FIRMWARE] Online database failed: REEFCANVAS_FIRMWARE_DB_URL is not set (the firmware-database server's address)"};
    }
    // Scripts the one reply the row asks for, performs a single look-up and compares the complete
    // log. The number of lines is checked before their text, so an extra or missing line fails the
    // row too.
    void catalogue_replies() {
        QFETCH(QString, reply);
        QFETCH(QString, chip);
        QFETCH(QStringList, expected);
        CatalogueEnv env;
        if (reply == "doc") env.server.script("GET", kDbPath, FakeReply::json(200, kDoc));
        if (reply == "{}") env.server.script("GET", kDbPath, FakeReply::json(200, "{}"));
        if (reply == "404") env.server.script("GET", kDbPath, FakeReply::json(404, kDoc));
        if (reply == "html") env.server.script("GET", kDbPath, FakeReply::text(200, "<html>", "text/html"));
        // The three bytes are the UTF-8 byte-order mark. The text behind them is the document that
        // loads in the first row, so the mark alone must cause the failure.
        if (reply == "bom") env.server.script("GET", kDbPath, FakeReply::json(200, "\xEF\xBB\xBF" + kDoc));
        // 0xFC is the Latin-1 "ü" and cannot occur in UTF-8. The rest is well-formed JSON, so the
        // encoding is the one reason to reject this reply.
        if (reply == "latin1") env.server.script("GET", kDbPath, FakeReply::json(200, "{\"a\": \"Gr\xFCn\"}"));
        if (reply == "302") {
            env.server.script("GET", kDbPath, raw_reply("HTTP/1.1 302 Found\r\nLocation: /moved.json\r\nContent-Length: 0\r\n\r\n"));
            env.server.script("GET", "/moved.json", FakeReply::json(200, kDoc));
        }
        // 300000 opening and 300000 closing brackets make about 600 KB. They balance, so the text
        // is valid JSON by its grammar; the row demands that extreme depth ends as an ordinary
        // failure line, not as an exhausted stack.
        if (reply == "deep")
            env.server.script("GET", kDbPath,
                              FakeReply::json(200, "{\"controllers\": " + std::string(300000, '[') + std::string(300000, ']') + "}"));
        // The body is the complete document, which would parse, but the header promises 5000
        // bytes. A client that ignored the missing bytes would report success, so this shows that
        // the length is checked.
        if (reply == "short")
            env.server.script("GET", kDbPath, raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + kDoc));
        // Must come after the environment's constructor, which sets the variable, and before the
        // manager is built and asked.
        if (reply == "unset") qunsetenv("REEFCANVAS_FIRMWARE_DB_URL");
        rc::FirmwareManager m = env.manager();
        const Json entry = m.get_online_firmware(chip);
        QCOMPARE(env.lines.mid(0, 2), QStringList({"📂 [FIRMWARE] Base: " + env.home.path() + "/program",
                                                   "📂 [FIRMWARE] Cache: " + env.cache()}));
        const QStringList got = env.lines.mid(2);
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            if (expected[i].endsWith('*')) QVERIFY2(got[i].startsWith(expected[i].chopped(1)), qPrintable(got[i]));
            else QCOMPARE(got[i], expected[i]);
        }
        // A null entry is the result for every row except those whose last expected line is the
        // "Found" line. A failed reply therefore gives null here and does not throw.
        QCOMPARE(entry.is_null(), !expected.last().startsWith("✅ [FIRMWARE] Found"));
        // Index 0 is the first request to the catalogue path; in the redirect row that is the
        // request answered with 302, before the client moves on to /moved.json.
        if (reply == "doc" || reply == "302")
            QCOMPARE(env.server.requests_to(kDbPath)[0].header("User-Agent"), std::string("Reefcanvas-Firmware-Manager/1.0"));
    }

    // Two look-ups must cause two requests, so a catalogue changed on the server is seen by the
    // next question. The second half relies on that: each newly scripted document is fetched by
    // the same manager.
    void lookups_and_wrong_kinds() {
        CatalogueEnv env;
        env.server.script("GET", kDbPath, FakeReply::json(200, kDoc));
        rc::FirmwareManager m = env.manager();
        m.get_online_firmware("esp32s3");
        m.get_online_firmware("esp32s3");
        QCOMPARE(env.server.requests_to(kDbPath).size(), std::size_t(2));  // nothing is cached
        env.server.script("GET", kDbPath, FakeReply::json(200, R"({"controllers": [1]})"));
        // A reply that is valid JSON of the wrong shape throws, unlike a failed request, which is
        // logged and gives null. The three shapes tried are an array for "controllers", an
        // explicit null for it, and an array as the whole document.
        QVERIFY_THROWS_EXCEPTION(rc::FirmwareError, m.get_online_firmware("esp32s3"));
        env.server.script("GET", kDbPath, FakeReply::json(200, R"({"controllers": null})"));
        QVERIFY_THROWS_EXCEPTION(rc::FirmwareError, m.get_online_firmware("esp32s3"));
        env.server.script("GET", kDbPath, FakeReply::json(200, R"([1, 2])"));
        QVERIFY_THROWS_EXCEPTION(rc::FirmwareError, m.get_online_firmware("esp32s3"));
    }

    void catalogue_stall_and_console() {
        // A server that accepts and never answers: failed after the 10 s wait; without a logger
        // the lines go to standard output.
        CatalogueEnv env;
        env.server.script("GET", kDbPath, FakeReply::silent());
        QTemporaryDir dir;
        const QString out_path = dir.filePath("stdout.txt");
        // Flushing first sends text that is already buffered to the real output. Without it,
        // earlier test output would end up in the captured file.
        std::fflush(stdout);
        // Keeps a second descriptor for the real standard output, because freopen closes the one
        // in use. The saved copy is put back on descriptor 1 once the job has ended.
        const int saved = ::dup(1);
        QVERIFY(std::freopen(out_path.toLocal8Bit().constData(), "w", stdout));
        rc::FirmwareManager m(env.home.path());
        // Asked from a job's thread, as the provisioning run does: the UI keeps handling events.
        bool ui_ran = false;
        // This timer fires only if the main thread returns to its event loop while the request is
        // pending. The waiting macro below processes events, so ui_ran stays false if the request
        // blocks this thread.
        QTimer::singleShot(200, [&] { ui_ran = true; });
        // Starts with a value on purpose: an empty optional afterwards proves that
        // load_online_database() returned nothing, and not that the assignment never took place.
        std::optional<Json> doc = Json("unset");
        std::atomic<bool> returned{false};
        // The job writes doc before it sets the atomic flag, and the test reads doc only after
        // join(), so the plain optional needs no lock.
        std::thread job([&] {
            doc = m.load_online_database();
            returned = true;
        });
        // 30 s leaves generous room above the 10 s catalogue limit, which this test leaves at its
        // default.
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
        job.join();
        // The manager's lines may still sit in the stdio buffer. They must be flushed while
        // descriptor 1 still points to the file; after the descriptor is restored they would go to
        // the real output and the checks below would miss them.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        QVERIFY(!doc);
        QVERIFY(ui_ran);
        QByteArray out;
        rc::read_file(out_path, &out);
        QVERIFY2(out.contains("📂 [FIRMWARE] Cache: ") && out.contains("🌐 [FIRMWARE] Loading online firmware database...\n") &&
                     out.contains("❌ [FIRMWARE] Online database failed: read timed out"),
                 out.constData());
    }

    // "invalid" means rejected before any request, "error" means a transfer that began and failed,
    // and "ok" means a file in the cache. The invalid names are those that are empty, contain a
    // separator or a drive letter, or stand for a parent folder, since the name becomes part of
    // the cache path.
    void downloads_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("serve");  // how the image is served
        QTest::addColumn<QString>("outcome");  // "invalid", "ok", "error"
        // The entry gives the image's SHA-256: plain http is fine, the bytes are checked.
        QTest::newRow("whole image") << "s3.bin" << "ok" << "ok";
        QTest::newRow("redirect") << "s3.bin" << "302" << "ok";
        QTest::newRow("truncated") << "s3.bin" << "short" << "error";
        QTest::newRow("404") << "s3.bin" << "404" << "error";
        QTest::newRow("empty name") << "" << "ok" << "invalid";
        QTest::newRow("parent") << ".." << "ok" << "invalid";
        QTest::newRow("folder") << "a/b.bin" << "ok" << "invalid";
        // The backslash and drive forms are rejected here too, although on Linux they are ordinary
        // characters in a file name. The rule for names does not depend on the platform.
        QTest::newRow("backslash parent") << "..\\x.bin" << "ok" << "invalid";
        QTest::newRow("drive") << "C:x.bin" << "ok" << "invalid";
        QTest::newRow("no url") << "s3.bin" << "no-url" << "invalid";
    }
    void downloads() {
        QFETCH(QString, file);
        QFETCH(QString, serve);
        QFETCH(QString, outcome);
        CatalogueEnv env;
        // 70001 bytes, beginning with 0xE9 because an image must start with that byte to be
        // accepted.
        const std::string image = "\xE9" + std::string(70000, 'x');
        if (serve == "ok") env.server.script("GET", "/img/s3.bin", FakeReply::text(200, image, "application/octet-stream"));
        if (serve == "302") {
            env.server.script("GET", "/img/s3.bin", raw_reply("HTTP/1.1 302 Found\r\nLocation: /img/real.bin\r\nContent-Length: 0\r\n\r\n"));
            env.server.script("GET", "/img/real.bin", FakeReply::text(200, image, "application/octet-stream"));
        }
        // All 70001 bytes arrive and match the entry's SHA-256, but 90000 were promised. The error
        // can thus come only from the length, not from the hash.
        if (serve == "short")
            env.server.script("GET", "/img/s3.bin", raw_reply("HTTP/1.1 200 OK\r\nContent-Length: 90000\r\n\r\n" + image));
        if (serve == "404") env.server.script("GET", "/img/s3.bin", FakeReply::text(404, "missing", "text/plain"));
        rc::FirmwareManager m = env.manager();
        Json fw = Json::object();
        fw["file"] = file.toStdString();
        if (serve != "no-url") fw["url"] = env.url("/img/s3.bin");
        fw["sha256"] = QCryptographicHash::hash(QByteArray::fromStdString(image), QCryptographicHash::Sha256).toHex().toStdString();
        const QString target = env.cache() + "/" + file;
        // An unusable entry gives an empty result with one log line and no exception. The zero
        // request count shows that the entry is judged before the server is contacted.
        if (outcome == "invalid") {
            QVERIFY(!m.download_firmware(fw));
            QCOMPARE(env.lines.last(), QStringLiteral("❌ [FIRMWARE] Invalid firmware data"));
            QCOMPARE(env.server.requests().size(), std::size_t(0));
            return;
        }
        if (outcome == "error") {
            // A failed transfer is reported by the exception alone: the last log line is still the
            // one announcing the download.
            QVERIFY_THROWS_EXCEPTION(rc::FirmwareError, m.download_firmware(fw));
            QCOMPARE(env.lines.last(), QStringLiteral("⬇️ [FIRMWARE] Downloading s3.bin"));
            // Hidden files are listed as well, so a temporary file with a leading dot would also
            // fail the check.
            QCOMPARE(QDir(env.cache()).entryList(QDir::Files | QDir::Hidden), QStringList());  // no file, no leftover
            return;
        }
        QCOMPARE(*m.download_firmware(fw), target);
        QCOMPARE(env.lines.mid(2), QStringList({"⬇️ [FIRMWARE] Downloading s3.bin", "✅ [FIRMWARE] Download complete: " + target}));
        QByteArray bytes;
        QVERIFY(rc::read_file(target, &bytes));
        QCOMPARE(bytes.size(), qsizetype(image.size()));
        // A second time: from the cache, no request.
        const std::size_t sent = env.server.requests().size();
        QCOMPARE(*m.download_firmware(fw), target);
        QCOMPARE(env.lines.last(), QStringLiteral("✅ [FIRMWARE] Already cached: s3.bin"));
        QCOMPARE(env.server.requests().size(), sent);
        // Other bytes under that name (whatever put them there) are not taken: downloaded again.
        rc::write_file_atomic(target, QByteArray("\xE9other"));
        // The planted bytes also start with 0xE9, so the first byte cannot give them away. The
        // SHA-256 has to be compared with the cached file before it is reused, and the replacement
        // must be the full image.
        QCOMPARE(*m.download_firmware(fw), target);
        QCOMPARE(env.lines.last(), "✅ [FIRMWARE] Download complete: " + target);
        QVERIFY(rc::read_file(target, &bytes));
        QCOMPARE(bytes, QByteArray::fromStdString(image));
    }

    // The gate judges the bytes: what comes without a matching SHA-256 must come over https on
    // every hop, and every image must start with 0xE9. A refused download leaves nothing behind.
    void download_gate_data() {
        QTest::addColumn<QString>("where");  // "http" (the plain server) or "https" (the TLS server)
        QTest::addColumn<QString>("serve");
        QTest::addColumn<QString>("sha256");  // "right", "wrong" or ""
        QTest::addColumn<QString>("outcome");  // "ok", "refused" or the error text's end
        QTest::newRow("https without sha256") << "https" << "ok" << "" << "ok";
        QTest::newRow("https redirect to https") << "https" << "302 https" << "" << "ok";
        QTest::newRow("https with matching sha256") << "https" << "ok" << "right" << "ok";
        QTest::newRow("http without sha256: not fetched") << "http" << "ok" << "" << "refused";
        QTest::newRow("http, wrong sha256") << "http" << "ok" << "wrong" << "refused";
        QTest::newRow("https, wrong sha256") << "https" << "ok" << "wrong" << "refused";
        QTest::newRow("https redirect to http") << "https" << "302 http" << "" << "redirect leaves https";
        // A matching hash does not excuse the step from https down to http, although an entry that
        // begins on plain http with a matching hash is accepted elsewhere in this class.
        QTest::newRow("https redirect to http, with sha256") << "https" << "302 http" << "right" << "redirect leaves https";
        QTest::newRow("not an ESP image") << "https" << "not e9" << "" << "refused";
        QTest::newRow("not an ESP image, matching sha256") << "http" << "not e9" << "right" << "refused";
    }
    void download_gate() {
        QFETCH(QString, where);
        QFETCH(QString, serve);
        QFETCH(QString, sha256);
        QFETCH(QString, outcome);
        CatalogueEnv env;
        rc::test::TlsServer tls;
        QVERIFY2(tls.ok(), tls.error().c_str());
        std::string image = "\xE9" + std::string(5000, 'i');
        // Changed before the hash is computed below, so the "right" hash belongs to the altered
        // image. In that row the hash agrees and the first byte alone leads to the refusal.
        if (serve == "not e9") image[0] = 'M';
        // The plain server offers the image in all rows, even those that must not use it. A
        // request count of zero at the end therefore means that it was not asked, not that it had
        // nothing to give.
        env.server.script("GET", "/img/s3.bin", FakeReply::text(200, image, "application/octet-stream"));
        tls.serve("/img/s3.bin", 200, image);
        if (serve == "302 https") {
            tls.redirect("/img/s3.bin", tls.url("/img/real.bin"));
            tls.serve("/img/real.bin", 200, image);
        }
        if (serve == "302 http") tls.redirect("/img/s3.bin", env.url("/img/s3.bin"));
        rc::FirmwareManager m = env.manager();
        Json fw = {{"file", "s3.bin"}, {"url", where == "https" ? tls.url("/img/s3.bin") : env.url("/img/s3.bin")}};
        // Written in capitals, while downloads() gives the hash in small letters. Both must match,
        // so the comparison ignores letter case.
        if (sha256 == "right")
            fw["sha256"] = QCryptographicHash::hash(QByteArray::fromStdString(image), QCryptographicHash::Sha256).toHex().toUpper().toStdString();
        // A hash of the right length and alphabet that does not match the image, so the row tests
        // a mismatch and not a malformed value.
        if (sha256 == "wrong") fw["sha256"] = std::string(64, 'a');
        const QString target = env.cache() + "/s3.bin";
        if (outcome == "ok") {
            QCOMPARE(m.download_firmware(fw).value_or("none"), target);
            // The file just accepted by the download must also pass the separate check made before
            // flashing, given the same entry. If the two disagreed, an image could be downloaded
            // and then never be flashed.
            QVERIFY(!rc::flash_refusal(target, fw));
            QByteArray bytes;
            QVERIFY(rc::read_file(target, &bytes));
            QCOMPARE(bytes, QByteArray::fromStdString(image));
            return;
        }
        if (outcome == "refused") {
            QVERIFY_THROWS_EXCEPTION(rc::FirmwareRefused, m.download_firmware(fw));
            QVERIFY(env.lines.last().startsWith("❌ [FIRMWARE] "));
        } else {
            // The two exception types are told apart here: a redirect to http has to surface as a
            // failed transfer, so FirmwareRefused is caught ahead of FirmwareError and fails the
            // test.
            try {
                m.download_firmware(fw);
                QFAIL("the download did not fail");
            } catch (const rc::FirmwareRefused&) {
                QFAIL("refused instead of failed");
            } catch (const rc::FirmwareError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).endsWith(outcome), e.what());
            }
        }
        if (where == "http" && sha256.isEmpty()) QCOMPARE(env.server.requests().size(), std::size_t(0));  // not even asked
        if (serve == "302 http") QCOMPARE(env.server.requests().size(), std::size_t(0));  // the http hop never made
        QCOMPARE(QDir(env.cache()).entryList(QDir::Files | QDir::Hidden), QStringList());  // no file, no leftover
    }

    // An entry without "sha256" is fetched again each time: a file of that name in the cache,
    // however it came there, is never taken as it is.
    void unverified_entry_fetched_each_time() {
        CatalogueEnv env;
        rc::test::TlsServer tls;
        QVERIFY2(tls.ok(), tls.error().c_str());
        const QString target = env.cache() + "/s3.bin";
        QDir().mkpath(env.cache());
        // The planted file starts with 0xE9 and would pass a check of the first byte. With no hash
        // in the entry, nothing can confirm its origin, so it must be overwritten.
        rc::write_file_atomic(target, QByteArray("\xE9came over plain http"));
        const std::string image = "\xE9" + std::string(3000, 's');
        tls.serve("/img/s3.bin", 200, image);
        rc::FirmwareManager m = env.manager();
        const Json fw = {{"file", "s3.bin"}, {"url", tls.url("/img/s3.bin")}};
        // Round 1 replaces the planted file, and round 2 finds the file the manager itself stored.
        // The request count has to equal the round number, so not even its own download is reused.
        for (int round = 1; round <= 2; ++round) {
            QCOMPARE(m.download_firmware(fw).value_or("none"), target);
            QCOMPARE(env.lines.last(), "✅ [FIRMWARE] Download complete: " + target);
            QCOMPARE(tls.requested().size(), std::size_t(round));
            QByteArray bytes;
            QVERIFY(rc::read_file(target, &bytes));
            QCOMPARE(bytes, QByteArray::fromStdString(image));
        }
        QVERIFY(!env.lines.join('\n').contains("Already cached"));
    }

    // A server that sends a byte now and then holds neither the catalogue request (one deadline of
    // 10 s) nor an image transfer (10 s without data, 600 s in all) past its limit; the test
    // shortens the limits.
    void slow_transfers_end_at_their_limits_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("catalogue head a byte at a time") << "catalogue";
        QTest::newRow("image without end") << "image";
    }
    void slow_transfers_end_at_their_limits() {
        QFETCH(QString, what);
        // The real limits are checked on a default object, because the rest of the test replaces
        // them with short ones and would not notice if they changed.
        const rc::FirmwareManager::Limits defaults;
        QCOMPARE(defaults.catalogue, 10.0);
        QCOMPARE(defaults.image_stall, 10.0);
        QCOMPARE(defaults.image_total, 600.0);
        CatalogueEnv env;
        rc::test::TrickleServer s;
        // The padding makes the head longer than 200 bytes. Sent piece by piece it keeps the
        // connection active well past the shortened 1 s limit, so a limit that restarted with each
        // byte would not end the request in time.
        s.route(kDbPath, {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Pad: " + std::string(200, 'p') +
                              "\r\n\r\n",
                          100, kDoc});
        // There is no Content-Length and the single byte keeps repeating, so the transfer has no
        // natural end. Data keeps coming within the 1 s stall limit, which leaves the 1.5 s total
        // to stop it.
        s.route("/img/s3.bin", {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", 0, "\xE9", 200});
        qputenv("REEFCANVAS_FIRMWARE_DB_URL", s.url("/").c_str());
        rc::FirmwareManager m = env.manager();
        // In order: the catalogue deadline, the image's time without data and the image's total
        // time, all in seconds.
        m.limits = {1.0, 1.0, 1.5};
        const auto t0 = std::chrono::steady_clock::now();
        if (what == "catalogue") {
            QVERIFY(!m.load_online_database());
            QCOMPARE(env.lines.last(), QStringLiteral("❌ [FIRMWARE] Online database failed: read timed out"));
        } else {
            Json fw = Json::object();
            fw["file"] = "s3.bin";
            fw["url"] = s.url("/img/s3.bin");
            fw["sha256"] = std::string(64, 'a');  // plain http is fetched only for an entry with a hash
            QVERIFY_THROWS_EXCEPTION(rc::FirmwareError, m.download_firmware(fw));
            QCOMPARE(QDir(env.cache()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        // 3 s lies above the longest shortened limit of 1.5 s and well below the 10 s defaults, so
        // a manager that ignored its limits field would fail here.
        QVERIFY(std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(3000));
        // One request in total: a transfer that timed out is not tried again.
        QCOMPARE(s.requests(), 1);
    }

    // The stall limit is exact: a burst of data and then silence on an open connection ends the
    // transfer once nothing came for the limit, not seconds later (a rate averaged over the burst
    // would still look alive); the test shortens the limit.
    void a_burst_then_silence_ends_at_the_stall_limit() {
        CatalogueEnv env;
        rc::test::TrickleServer s;
        const std::string burst = "\xE9" + std::string(64 * 1024, 'b');
        // The header promises 1000000 bytes and the burst delivers 65537, so the client cannot
        // take the image for complete and has to keep waiting.
        s.route("/img/s3.bin", {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000000\r\n\r\n",
                                0, burst, 0, "", true});
        rc::FirmwareManager m = env.manager();
        // With 60 s for the whole transfer, the 0.5 s stall limit is the one that can end this
        // test within its time bounds.
        m.limits = {1.0, 0.5, 60.0};
        const Json fw = {{"file", "s3.bin"}, {"url", s.url("/img/s3.bin")}, {"sha256", std::string(64, 'a')}};
        const auto t0 = std::chrono::steady_clock::now();
        // Stays empty if nothing is thrown, so a download that wrongly succeeds fails the text
        // comparison below.
        QString error;
        try {
            m.download_firmware(fw);
        } catch (const rc::FirmwareError& e) {
            error = QString::fromUtf8(e.what());
        }
        const auto took = std::chrono::steady_clock::now() - t0;
        QCOMPARE(error, QStringLiteral("download of s3.bin failed: read timed out"));
        // The lower bound shows that the full stall time was waited out, and that the transfer was
        // not broken off for some other reason as soon as the burst ended.
        QVERIFY(took >= std::chrono::milliseconds(500));
        // The limit and slack for a busy machine; an averaged rate holds it past 5 s.
        QVERIFY2(took < std::chrono::milliseconds(2500),
                 qPrintable(QString::number(std::chrono::duration<double>(took).count())));
        QCOMPARE(QDir(env.cache()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An image may be as large as 64 MiB and not a byte larger: a larger one fails as too large
    // and leaves nothing in the cache.
    void images_are_capped_at_64_mib_data() {
        QTest::addColumn<int>("over");  // bytes past 64 MiB
        QTest::newRow("64 MiB") << 0;
        QTest::newRow("a byte more") << 1;
    }
    void images_are_capped_at_64_mib() {
        QFETCH(int, over);
        CatalogueEnv env;
        rc::test::TrickleServer s;
        // One leading byte plus 64 * 1024 * 1024 - 1 + over more: 67108864 bytes for the first row
        // and 67108865 for the second, which puts the two rows on either side of the cap.
        const std::string image = "\xE9" + std::string(std::size_t(64) * 1024 * 1024 - 1 + std::size_t(over), 'i');
        s.route("/img/s3.bin", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(image.size()) + "\r\n\r\n", 0, image});
        rc::FirmwareManager m = env.manager();
        // The hash is right in both rows, so the size is the one thing that can make the larger
        // image fail.
        Json fw = {{"file", "s3.bin"},
                   {"url", s.url("/img/s3.bin")},
                   {"sha256", QCryptographicHash::hash(QByteArray::fromStdString(image), QCryptographicHash::Sha256).toHex().toStdString()}};
        const QString target = env.cache() + "/s3.bin";
        if (over == 0) {
            QCOMPARE(m.download_firmware(fw).value_or("none"), target);
            QCOMPARE(QFileInfo(target).size(), qint64(image.size()));
            return;
        }
        try {
            m.download_firmware(fw);
            QFAIL("downloaded");
        } catch (const rc::FirmwareError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("download of s3.bin failed: reply too large"));
        }
        QCOMPARE(QDir(env.cache()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The provisioning run downloads in a job of the window's runner. The window's end (the
    // runner's end) stops a transfer that still delivers bytes, long before its limits, and
    // leaves nothing in the cache; the same for the catalogue request.
    void the_job_stop_ends_a_transfer_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("image without end") << "image";
        QTest::newRow("catalogue head a byte at a time") << "catalogue";
    }
    void the_job_stop_ends_a_transfer() {
        QFETCH(QString, what);
        CatalogueEnv env;
        rc::test::TrickleServer s;
        s.route(kDbPath, {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Pad: " + std::string(2000, 'p') + "\r\n\r\n",
                          50, kDoc});
        s.route("/img/s3.bin", {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", 0, "\xE9", 50});
        qputenv("REEFCANVAS_FIRMWARE_DB_URL", s.url("/").c_str());
        // Held by pointer so that the test can end the runner at a chosen moment with reset(), as
        // the closing window does, while the server and the environment are still alive.
        auto runner = std::make_unique<rc::JobRunner>();
        QString outcome;
        // The job uses local variables of the test by reference, and its log lines go to env.lines
        // from its own thread. They are read only after the runner has ended, so the runner's end
        // has to wait for the job.
        runner->start(QStringLiteral("board setup"), [&](const rc::StopToken& stop, const rc::JobProgress&) {
            rc::FirmwareManager m = env.manager();
            // The token must be handed over before the transfer starts. The limits stay at their
            // defaults here, so that a prompt end can be credited to the stop.
            m.stop = stop;
            try {
                if (what == "catalogue") {
                    outcome = m.load_online_database() ? "loaded" : "failed";
                } else {
                    Json fw = {{"file", "s3.bin"}, {"url", s.url("/img/s3.bin")}, {"sha256", std::string(64, 'a')}};
                    m.download_firmware(fw);
                    outcome = "downloaded";
                }
            } catch (const rc::FirmwareError& e) {
                outcome = QString::fromUtf8(e.what());
            }
        });
        // Waits until the server has seen the request; stopping earlier could end the job before
        // any transfer existed. The short wait and the running() check then confirm that it is
        // still under way.
        QTRY_COMPARE(s.requests(), 1);
        QTest::qWait(300);  // bytes keep coming
        QCOMPARE(runner->running(), 1);
        const auto t0 = std::chrono::steady_clock::now();
        runner.reset();
        // Ended by the stop, well before the limits (10 s for the catalogue, none for the image).
        QVERIFY(std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(8000));
        // The stop follows the usual split: the catalogue request logs its failure and returns
        // nothing, while the image download throws. Both give "stopped" as the reason, which keeps
        // a stop distinct from a timeout.
        if (what == "catalogue") {
            QCOMPARE(outcome, QStringLiteral("failed"));
            QCOMPARE(env.lines.last(), QStringLiteral("❌ [FIRMWARE] Online database failed: stopped"));
        } else {
            QCOMPARE(outcome, QStringLiteral("download of s3.bin failed: stopped"));
            QCOMPARE(QDir(env.cache()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // The same rules as in download_gate, applied to a file already on disk. No server is
    // involved: the entry's URL counts only by its scheme, and the hash is compared with the
    // file's bytes.
    void flash_gate_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha256");  // "right", "wrong" or ""
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QByteArray("\xE9rest") << "https://x/a.bin" << "" << true;
        QTest::newRow("http alone") << QByteArray("\xE9rest") << "http://x/a.bin" << "" << false;
        QTest::newRow("http with matching hash") << QByteArray("\xE9rest") << "http://x/a.bin" << "right" << true;
        QTest::newRow("wrong hash") << QByteArray("\xE9rest") << "https://x/a.bin" << "wrong" << false;
        QTest::newRow("no ESP image byte") << QByteArray("MZrest") << "https://x/a.bin" << "" << false;
        // An empty file has no first byte to examine and must be refused like any other file that
        // is not an image, even with an https URL.
        QTest::newRow("empty file") << QByteArray() << "https://x/a.bin" << "" << false;
    }
    void flash_gate() {
        QFETCH(QByteArray, content);
        QFETCH(QString, url);
        QFETCH(QString, sha256);
        QFETCH(bool, allowed);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        rc::write_file_atomic(path, content);
        Json entry = Json::object();
        entry["url"] = url.toStdString();
        if (sha256 == "right") entry["sha256"] = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().toUpper().toStdString();
        if (sha256 == "wrong") entry["sha256"] = std::string(64, 'a');
        const std::optional<QString> refusal = rc::flash_refusal(path, entry);
        // flash_refusal() returns the reason for a refusal, so an empty optional is the permission
        // to flash. Callers must not read a present value as success.
        QCOMPARE(!refusal.has_value(), allowed);
        if (refusal) QVERIFY(!refusal->isEmpty());
    }

    void local_files() {
        CatalogueEnv env;
        rc::FirmwareManager m = env.manager();
        const QDir cache(env.cache());
        cache.mkpath("sub/deeper");
        // The names cover the suffix rule: ".BIN" and ".Bin" count, a name that merely contains
        // ".bin" does not, and subfolders are searched at more than one depth.
        for (const char* name : {"A.BIN", "sub/deeper/b.bin", "c.bin.bak", "d.hex", "sub/e.Bin"})
            rc::write_file_atomic(cache.filePath(name), QByteArray("\xE9"));
        QStringList found = m.scan_local_firmware();
        // Sorted because the order in which the scan returns the files is not part of what is
        // tested.
        found.sort();
        QCOMPARE(found, QStringList({env.cache() + "/A.BIN", env.cache() + "/sub/deeper/b.bin", env.cache() + "/sub/e.Bin"}));

        // The local information document: top-level chip keys, exact; the catalogue's shape finds nothing.
        QDir().mkpath(m.base_dir);
        rc::write_file_atomic(m.base_dir + "/firmware_database.json",
                              QByteArray("{\"esp32\": {\"display_name\": \"ESP32\", \"recommended_version\": \"v1.24\", \"download_page\": \"https:\/\/x\"}}"));
        JSON_COMPARE(m.load_firmware_info("esp32")["display_name"], "ESP32");
        JSON_COMPARE(m.load_firmware_info("ESP32"), nullptr);
        // This is the online catalogue's shape, with the chips one level down under "controllers".
        // The local look-up reads top-level keys, so it finds nothing although the file names the
        // chip.
        rc::write_file_atomic(m.base_dir + "/firmware_database.json", QByteArray(kDoc.c_str()));
        JSON_COMPARE(m.load_firmware_info("esp32s3"), nullptr);
        // Broken JSON gives null and a log line instead of an exception, so a damaged information
        // file does not stop the caller. The missing file below is handled the same way with its
        // own message.
        rc::write_file_atomic(m.base_dir + "/firmware_database.json", QByteArray("[1"));
        JSON_COMPARE(m.load_firmware_info("esp32"), nullptr);
        QVERIFY(env.lines.last().startsWith("❌ firmware_database.json error: "));
        QFile::remove(m.base_dir + "/firmware_database.json");
        JSON_COMPARE(m.load_firmware_info("esp32"), nullptr);
        QCOMPARE(env.lines.last(), QStringLiteral("❌ firmware.json missing"));
    }

    void local_file_choices() {
        // Stands in for the real windows. It notes each call as one line of text and lets
        // pick_file() return whatever the test has put in answer, where an empty answer plays the
        // user's cancellation.
        struct Recorder : rc::FirmwareWindows {
            QStringList seen;
            std::optional<QString> answer;
            Json choose_firmware(rc::FirmwareManager&, const Json&) override { return nullptr; }
            std::optional<QString> pick_file(QWidget*, const QStringList& paths, const rc::StopToken&) override {
                seen << "pick " + paths.join(",");
                return answer;
            }
            void show_message(QWidget*, const QString& title, const QString& text, const QString& kind) override {
                seen << kind + " " + title + ": " + text;
            }
        } windows;
        CatalogueEnv env;
        // Built directly and not through env.manager(), because the recorder has to be passed as
        // the last argument. The logger still fills env.lines, so the first two lines are again
        // the construction lines.
        rc::FirmwareManager m(env.home.path() + "/program", [&](const QString& l) { env.lines << l; }, nullptr, &windows);
        QDir().mkpath(m.base_dir);

        // Empty cache, no information: the empty-cache message.
        QVERIFY(!m.select_firmware_file("esp32"));
        // The order shows the path: scan the cache, find nothing, then look for information about
        // the chip. The missing file is what leads to the general warning checked next; with
        // information present, the text names the chip and the download page.
        QCOMPARE(env.lines.mid(2), QStringList({"🔍 [FIRMWARE] Scanning local firmware cache...", "📦 [FIRMWARE] Available firmware files: 0",
                                                "⚠️ [FIRMWARE] No local firmware files found.", "❌ firmware.json missing"}));
        QVERIFY(windows.seen.last().startsWith("warning Firmware Manager: No firmware files were found in the local cache.\n\n"));
        // With information for the chip: the firmware-required notice naming the cache folder.
        rc::write_file_atomic(m.base_dir + "/firmware_database.json",
                              QByteArray("{\"esp32\": {\"display_name\": \"ESP32\", \"recommended_version\": \"v1.24\", \"download_page\": \"P\"}}"));
        QVERIFY(!m.select_firmware_file("esp32"));
        QCOMPARE(windows.seen.last(), "warning MicroPython Firmware Required: Detected Controller:\n\nESP32\n\nRecommended MicroPython:\nv1.24"
                                      "\n\nPlease download the firmware here:\n\nP\n\nAfter downloading place the .bin file into:\n\n" + env.cache());
        m.open_firmware_source_window("esp32c3");
        QCOMPARE(windows.seen.last(), QStringLiteral("warning Firmware Manager: No firmware information available for esp32c3."));

        // Files in the cache: the picker; a choice and a cancellation.
        rc::write_file_atomic(env.cache() + "/a.bin", QByteArray("\xE9"));
        windows.answer = env.cache() + "/a.bin";
        QCOMPARE(m.select_firmware_file("esp32").value_or("none"), env.cache() + "/a.bin");
        QCOMPARE(env.lines.last(), "📥 [FIRMWARE] User selected: " + env.cache() + "/a.bin");
        windows.answer.reset();
        QVERIFY(!m.select_firmware_file("esp32"));
        QCOMPARE(env.lines.last(), QStringLiteral("⚠️ [FIRMWARE] User cancelled firmware selection."));
        // Remembers the length of the log so that the next check sees only the lines written by
        // get_firmware().
        const int before = env.lines.size();
        // A file in the cache is not used by itself. One candidate is counted, but the recorder's
        // choose_firmware() returns null and the result stays empty.
        QVERIFY(!m.get_firmware("esp32"));
        QCOMPARE(env.lines.mid(before), QStringList({"🔍 [FIRMWARE] Searching firmware for esp32", "📦 [FIRMWARE] Local firmware candidates: 1"}));
    }

    // Addresses are compared as text, so "0x0000" and "0x0" are different results: the first is
    // expected for the S3 image, the second when neither the image nor the chip is known.
    void program_copy_addresses_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("address");
        QTest::newRow("listed image") << " ESP32 " << "/cache/ESP32_GENERIC-20241129-v1.24.1.bin" << "0x1000";
        QTest::newRow("s3 image") << "esp32s3" << "/cache/ESP32_GENERIC_S3-20241129-v1.24.1.bin" << "0x0000";
        // An image name the program copy does not list falls back to the address for the chip, so
        // a file the user supplied can still be placed.
        QTest::newRow("unlisted image: chip table") << "esp32c5" << "/cache/other.bin" << "0x2000";
        QTest::newRow("unknown chip") << "esp32x" << "/cache/other.bin" << "0x0";
    }
    void program_copy_addresses() {
        QFETCH(QString, chip);
        QFETCH(QString, image);
        QFETCH(QString, address);
        // The shipped program copy beside the program.
        QCOMPARE(rc::program_flash_address(REEFCANVAS_BUILD_DIR, chip, image), address);
    }
    void program_copy_broken() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("firmware_database");
        rc::write_file_atomic(dir.filePath("firmware_database/firmware_database.json"), QByteArray("{oops"));
        QStringList warned;
        // The unreadable program copy must not prevent an answer: the result for "esp32" is still
        // 0x1000, and the caller hears of the problem through exactly one warning.
        QCOMPARE(rc::program_flash_address(dir.path(), "esp32", "/c/x.bin", [&](const QString& w) { warned << w; }),
                 QStringLiteral("0x1000"));
        QCOMPARE(warned.size(), 1);
    }
};

// A main without a GUI application is enough, since the windows are replaced by the recorder, and
// it still provides the event loop that the timers and waiting macros need. The .moc include
// follows because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFirmwareCatalogue)
#include "test_firmware_catalogue.moc"

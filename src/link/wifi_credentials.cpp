/*
 * Keeps a Wi-Fi network name in a small JSON file and its key in the system's credential store,
 * through QtKeychain. The file functions are synchronous, and the writer leaves the key member
 * empty. The store functions start a job and return; their callback runs later from the event
 * loop, so the calling thread must keep one running. The last two functions build German log lines
 * for a store that is missing or silent.
 */
#include "link/wifi_credentials.h"

#include <QDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include <qt6keychain/keychain.h>

#include "common/files.h"
#include "common/json.h"

namespace rc {
namespace {

const QString kStoreService = QStringLiteral("Reefcanvas");
const QString kKeyEntry = QStringLiteral("wifi_key");

}  // namespace

QString default_wifi_config_path() { return QDir(QDir::homePath()).filePath(QStringLiteral(".wifi_config.json")); }

std::optional<WifiConfigFile> read_wifi_config(const QString& path) {
    QByteArray bytes;
    if (!read_file(path, &bytes)) return std::nullopt;
    const Json doc = parse_json_or_discarded(bytes.toStdString());
    if (!doc.is_object()) return std::nullopt;
    WifiConfigFile cfg;
    // A member that is missing or not a string reads as an empty QString, so {"ssid": 5} still
    // yields a config, with both fields empty.
    const auto text = [&doc](const char* name) {
        const auto it = doc.find(name);
        return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    cfg.ssid = text("ssid");
    cfg.clear_key = text("key");
    return cfg;
}

bool write_wifi_config(const QString& path, const QString& ssid) {
    Json doc = Json::object();
    doc["ssid"] = ssid.toStdString();
    // The key is written empty each time, so a clear-text key the file held before is gone once
    // this write succeeds.
    doc["key"] = "";
    return write_file_atomic(path, compact_json(doc, true));
}

void store_wifi_key(const QString& key, int wait_ms, std::function<void(KeyStoreOutcome, const QString&)> done) {
    // The job's answer or the end of the wait, whichever comes first; both on this thread.
    auto answer = std::make_shared<std::function<void(KeyStoreOutcome, const QString&)>>(std::move(done));
    // The job's signal and the timer share one callback through the pointer. It is emptied before
    // it is called, so a second outcome finds nothing and returns.
    const auto finish = [answer](KeyStoreOutcome outcome, const QString& error) {
        if (!*answer) return;
        const auto once = std::exchange(*answer, nullptr);
        once(outcome, error);
    };
    auto* job = new QKeychain::WritePasswordJob(kStoreService);
    job->setAutoDelete(true);
    // Without a usable store the job must fail rather than keep the key unencrypted.
    job->setInsecureFallback(false);
    job->setKey(kKeyEntry);
    job->setTextData(key);
    QObject::connect(job, &QKeychain::Job::finished, [finish](QKeychain::Job* j) {
        if (j->error() == QKeychain::NoError) finish(KeyStoreOutcome::Stored, QString());
        else finish(KeyStoreOutcome::Refused, j->errorString());
    });
    // The timer goes with the job: a job that has answered is deleted, and its wait with it.
    QTimer::singleShot(std::max(0, wait_ms), job, [finish, wait_ms] {
        // The text shows seconds: a wait_ms of 1500 reads "1.5 s", 10000 reads "10 s".
        finish(KeyStoreOutcome::NoAnswer,
               QStringLiteral("the credential store did not answer within %1 s").arg(QString::number(wait_ms / 1000.0)));
    });
    job->start();
}

void load_wifi_key(std::function<void(std::optional<QString>)> done) {
    auto* job = new QKeychain::ReadPasswordJob(kStoreService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKeyEntry);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (!done) return;
        if (j->error() == QKeychain::NoError) done(read->textData());
        else done(std::nullopt);
    });
    job->start();
}

QString wifi_key_not_stored_line(const QString& reason) {
    return QStringLiteral("⚠️ [WLAN] Kein Schlüsselspeicher verfügbar – der WLAN-Schlüssel wird nicht gespeichert (")
           + reason + QStringLiteral(").");
}

QString wifi_key_stays_line(const QString& path) {
    return QStringLiteral("⚠️ [WLAN] Der Schlüsselspeicher antwortet nicht – der WLAN-Schlüssel bleibt vorerst im Klartext in ")
           + QDir::toNativeSeparators(path) + QStringLiteral(".");
}

}  // namespace rc

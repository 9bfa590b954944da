/*
 * Finds, downloads and checks firmware images and works out the address at which one is flashed.
 * The usual path is catalogue, chip entry, chosen firmware, download into the cache folder, and
 * then a pick from the files found there. JSON from the catalogue is checked for its shape before
 * use: a wrong type throws FirmwareError, while absent data mostly gives null or none after a log
 * line. Windows are reached through an interface pointer that may be null; then the choices give
 * nothing and the messages are skipped. Downloads and the check before flashing share the same
 * rules on the first byte, the SHA-256 and https.
 */
#include "analysis/firmware_manager.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "analysis/firmware_image.h"
#include "common/console.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/settings.h"

namespace rc {

namespace {

// Limits in bytes on a reply body, handed to http_request() as max_body: 16 MiB for the catalogue
// and 64 MiB for an image.
constexpr std::size_t kCatalogueCap = 16 * 1024 * 1024;
constexpr std::size_t kImageCap = 64 * 1024 * 1024;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString text_of(const Json& v) { return q(printed_text(v)); }

// An absent key, a value of another type and an empty string all give "", so callers treat the
// three alike.
QString member_string(const Json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key) || !obj.at(key).is_string()) return {};
    return q(obj.at(key).get<std::string>());
}

// The entry's "sha256" in lower case, or "" when it gives none.
QString expected_sha256(const Json& entry) { return member_string(entry, "sha256").trimmed().toLower(); }

// The SHA-256 of what is left to read from `device`, in lower-case hex; "" when reading fails.
QString sha256_of(QIODevice& device) {
    // Reads in pieces from the device's current position, so the caller decides where the hashed
    // data begins and the file is not held in memory.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&device)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// An unreadable file gives "", which cannot equal the non-empty hash that download_firmware()
// compares it with.
QString file_sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return sha256_of(f);
}

const char* const kNotEspImage = "the file is no ESP firmware image (it does not start with 0xE9)";
const char* const kShaMismatch = "the image does not match its SHA-256";
const char* const kNoHttpsNoSha = "the image came without https and the catalogue gives no SHA-256 for it";

// The error text comes first; the status is used only when the reply brings no text.
QString http_failure(const HttpResponse& r) {
    if (!r.error.empty()) return q(r.error);
    return QStringLiteral("HTTP %1").arg(r.status);
}

}  // namespace

// An empty return means that the body was parsed into doc; otherwise the return is the reason.
QString read_catalogue_text(const std::string& body, Json* doc) {
    // The decoder runs just for its error flag. Stateless makes a character cut off at the end of
    // the body an error, where a stateful decoder would wait for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(QByteArrayView(body.data(), qsizetype(body.size()))));
    if (utf8.hasError()) return QStringLiteral("the reply is not UTF-8 text");
    std::string parse_error;
    if (!parse_json_text(body, doc, &parse_error)) return q(parse_error);
    return {};
}

QString firmware_db_base_url() { return setting("FIRMWARE_DB_URL", QString()); }

QString firmware_cache_folder() {
    return QDir::homePath() + QStringLiteral("/.local/share/Reefcanvas/firmware_cache");
}

// The name is joined to the cache folder in download_firmware(), so it has to be one plain
// component; a colon is refused in addition to what is_safe_component() rejects.
bool is_bare_file_name(const QString& file) {
    if (file.isEmpty() || !is_safe_component(file)) return false;
    return !file.contains(QLatin1Char(':'));
}

// None means that no rule objects to the image, otherwise the text is the reason. The cheap test
// of the first byte comes before the hash, which reads the whole file.
std::optional<QString> flash_refusal(const QString& path, const Json& entry) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("the image cannot be read");
    // peek() leaves the read position at the start, so the hash below still covers the first byte.
    const QByteArray first = f.peek(1);
    if (first.isEmpty() || static_cast<unsigned char>(first[0]) != 0xE9) return QString::fromLatin1(kNotEspImage);
    const QString sha = expected_sha256(entry);
    // Where the entry gives a hash, it decides alone and the URL is not looked at. The https rule
    // below is for entries without one.
    if (!sha.isEmpty()) {
        if (sha256_of(f) != sha) return QString::fromLatin1(kShaMismatch);
        return std::nullopt;
    }
    if (!member_string(entry, "url").startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QString::fromLatin1(kNoHttpsNoSha);
    return std::nullopt;
}

// The address comes from the first source that has one: the document's entry for this chip and
// file name, then the analysis in the firmware passed in, then the table by chip id, and last
// "0x0". For chip " ESP32 " the key is "esp32", so with neither analysis present the result is
// "0x1000".
QString program_flash_address(const QString& base_dir, const QString& chip, const QString& image_path,
                              const std::function<void(const QString&)>& warn, const Json& firmware) {
    const QString key = chip.trimmed().toLower();
    const Json own = firmware.is_object() ? firmware.value("analysis", Json::object()) : Json::object();
    // Worked out before the document is read, because each early return below hands it back.
    const QString fallback = own.is_object() && own.contains("flash_address") && own.at("flash_address").is_string() &&
                                     !own.at("flash_address").get<std::string>().empty()
                                 ? q(own.at("flash_address").get<std::string>())
                                 : flash_address_for(key).value_or(QStringLiteral("0x0"));
    QByteArray bytes;
    const QString path = QDir(base_dir).filePath(QStringLiteral("firmware_database/firmware_database.json"));
    Json doc;
    std::string error;
    // The empty branch is deliberate in effect: a failed parse has filled error already, and the
    // branch keeps the object test from running on that document.
    if (!read_file(path, &bytes)) error = "cannot read " + path.toStdString();
    else if (!parse_json_text(bytes.toStdString(), &doc, &error)) {}
    else if (!doc.is_object()) error = "the document is not an object";
    // Only a document that cannot be used is reported through warn; a chip or file that is missing
    // from a readable one falls back silently.
    if (!error.empty()) {
        if (warn) warn(QStringLiteral("⚠️ [FIRMWARE] Flash address not read from %1: %2").arg(path, q(error)));
        return fallback;
    }
    // The folder of the image plays no part: the document's "file" must equal the bare file name
    // exactly, including case.
    const std::string file = QFileInfo(image_path).fileName().toStdString();
    const Json controllers = doc.value("controllers", Json::object());
    if (!controllers.is_object() || !controllers.contains(key.toStdString())) return fallback;
    const Json& entry = controllers.at(key.toStdString());
    if (!entry.is_object() || !entry.contains("firmwares") || !entry.at("firmwares").is_array()) return fallback;
    for (const Json& fw : entry.at("firmwares")) {
        // The first firmware with this file name decides. If it has no usable address the fallback
        // is returned, and later entries of the same name are not examined.
        if (!fw.is_object() || fw.value("file", Json()) != Json(file)) continue;
        const Json analysis = fw.value("analysis", Json::object());
        if (analysis.is_object() && analysis.contains("flash_address") && analysis.at("flash_address").is_string() &&
            !analysis.at("flash_address").get<std::string>().empty())
            return q(analysis.at("flash_address").get<std::string>());
        return fallback;
    }
    return fallback;
}

// The cache folder must exist or be creatable, otherwise no object comes into being. windows_impl
// may be null, and the methods that use it test for that.
FirmwareManager::FirmwareManager(const QString& base, Logger log_fn, QWidget* parent_window, FirmwareWindows* windows_impl)
    : base_dir(base), logger(std::move(log_fn)), parent(parent_window), cache_dir(firmware_cache_folder()),
      windows(windows_impl) {
    if (!QDir().mkpath(cache_dir)) throw FirmwareError("cannot create the firmware cache folder " + cache_dir.toStdString());
    log(QStringLiteral("📂 [FIRMWARE] Base: ") + base_dir);
    log(QStringLiteral("📂 [FIRMWARE] Cache: ") + cache_dir);
}

// Without a logger the messages go to the console, so callers need not test for one.
void FirmwareManager::log(const QString& message) const {
    if (logger) logger(message);
    else console_line(message);
}

// A missing setting, a failed request, a status outside 200 to 299 and unreadable text end alike:
// the reason is logged and none is returned. The document's shape is not judged here but in
// entry_in_catalogue().
std::optional<Json> FirmwareManager::load_online_database() const {
    log(QStringLiteral("🌐 [FIRMWARE] Loading online firmware database..."));
    QString error;
    Json doc;
    const QString base = firmware_db_base_url();
    if (base.isEmpty()) {
        error = QStringLiteral("REEFCANVAS_FIRMWARE_DB_URL is not set (the firmware-database server's address)");
    } else {
        QString url = base;
        while (url.endsWith(QLatin1Char('/'))) url.chop(1);
        url += QStringLiteral("/firmware_database/firmware_database.json");
        HttpRequest request;
        request.url = url.toStdString();
        request.headers = {{"User-Agent", "Reefcanvas-Firmware-Manager/1.0"}};
        // Connecting, each wait for data and the request as a whole share one limit, so a slow
        // trickle of data cannot stretch the call.
        request.connect_timeout_s = limits.catalogue;
        request.read_timeout_s = limits.catalogue;
        request.total_timeout_s = limits.catalogue;
        request.follow_redirects = true;
        request.max_body = kCatalogueCap;
        // Passes on the cancel flag of this object's stop token, through which a request under way
        // can be ended.
        request.cancel = stop.cancel_flag();
        const HttpResponse reply = http_request(request);
        if (!reply.answered()) error = http_failure(reply);
        else if (reply.status < 200 || reply.status > 299) error = QStringLiteral("HTTP %1").arg(reply.status);
        else error = read_catalogue_text(reply.body, &doc);
    }
    if (!error.isEmpty()) {
        log(QStringLiteral("❌ [FIRMWARE] Online database failed: ") + error);
        return std::nullopt;
    }
    log(QStringLiteral("✅ [FIRMWARE] Online database loaded"));
    return doc;
}

// Null stands for a failed load as well as for a chip without an entry; the log tells them apart.
// A catalogue of the wrong shape throws instead.
Json FirmwareManager::get_online_firmware(const QString& chip_type) const {
    const std::optional<Json> doc = load_online_database();
    if (!doc) return nullptr;
    return entry_in_catalogue(*doc, chip_type);
}

// Separated from the loading so that it also works on a catalogue the caller already holds. The
// chip type is used as the key unchanged, without the trimming and lower-casing of
// program_flash_address().
Json FirmwareManager::entry_in_catalogue(const Json& catalogue, const QString& chip_type) const {
    const Json* doc = &catalogue;
    if (!truthy(*doc)) return nullptr;
    if (!doc->is_object()) throw FirmwareError("the firmware database is not a JSON object");
    // A catalogue without "controllers" counts as one with no chips and ends in the "No entry"
    // message; a value of another type throws.
    const Json controllers = doc->contains("controllers") ? doc->at("controllers") : Json::object();
    if (!controllers.is_object()) throw FirmwareError("the firmware database's \"controllers\" is not an object");
    const std::string key = chip_type.toStdString();
    if (controllers.contains(key) && truthy(controllers.at(key))) {
        log(QStringLiteral("✅ [FIRMWARE] Found database entry for ") + chip_type);
        return controllers.at(key);
    }
    log(QStringLiteral("❌ [FIRMWARE] No entry for ") + chip_type);
    return nullptr;
}

// Expects an object, since value() throws on other types. A missing version or file is shown as
// printed null.
QString FirmwareManager::row_label(const Json& firmware) {
    return text_of(firmware.value("version", Json())) + QStringLiteral("  - ") + text_of(firmware.value("file", Json()));
}

// Checks the entry completely, logs the versions and then leaves the choice to the window. Null
// means that there was nothing to offer, no window to ask or no choice, while a malformed entry
// throws.
Json FirmwareManager::open_firmware_selector(const Json& controller) {
    if (!truthy(controller)) {
        log(QStringLiteral("❌ [FIRMWARE] No controller data"));
        return nullptr;
    }
    if (!controller.is_object()) throw FirmwareError("the catalogue entry is not an object");
    const Json firmwares = controller.value("firmwares", Json::array());
    if (!truthy(firmwares)) {
        log(QStringLiteral("❌ [FIRMWARE] No firmware entries found"));
        return nullptr;
    }
    if (!firmwares.is_array()) throw FirmwareError("the catalogue entry's \"firmwares\" is not a list");
    // The whole list is checked before anything is shown, so the logging below and the chooser
    // deal with objects only.
    for (const Json& fw : firmwares)
        if (!fw.is_object()) throw FirmwareError("a firmware of the catalogue entry is not an object");
    log(QStringLiteral("📦 [FIRMWARE] Available versions: %1").arg(firmwares.size()));
    // Each line is one more paragraph in the window's log view: an entry of thousands would hold
    // the window while they are added.
    for (std::size_t i = 0; i < std::min(firmwares.size(), kMostListedVersions); ++i) {
        const Json& fw = firmwares[i];
        log(QStringLiteral(" - ") + text_of(fw.value("version", Json())) + QLatin1Char(' ') + text_of(fw.value("file", Json())));
    }
    if (firmwares.size() > kMostListedVersions)
        log(QStringLiteral(" … %1 more versions not listed").arg(firmwares.size() - kMostListedVersions));
    if (!windows) return nullptr;
    return windows->choose_firmware(*this, controller);
}

// Turns the chosen file name back into its catalogue entry. Names are compared in printed form and
// the first match wins, so of two entries with the same file the later one cannot be reached. A
// name that matches nothing gives null without a message.
Json FirmwareManager::confirm_choice(const Json& firmwares, const QString& choice) const {
    if (choice.isEmpty()) {
        log(QStringLiteral("⚠️ [FIRMWARE] No firmware selected"));
        return nullptr;
    }
    for (const Json& fw : firmwares) {
        if (fw.is_object() && fw.contains("file") && text_of(fw.at("file")) == choice) {
            log(QStringLiteral("⭐ [FIRMWARE] Selected: ") + choice);
            return fw;
        }
    }
    return nullptr;
}

// Returns the path of a cached or freshly stored image, and none for an entry without a URL or a
// usable file name. FirmwareRefused means that the image breaks an acceptance rule, FirmwareError
// that the folder, the transfer or the writing failed.
std::optional<QString> FirmwareManager::download_firmware(const Json& firmware) const {
    const QString url = member_string(firmware, "url");
    const QString file = member_string(firmware, "file");
    if (url.isEmpty() || !is_bare_file_name(file)) {
        log(QStringLiteral("❌ [FIRMWARE] Invalid firmware data"));
        return std::nullopt;
    }
    // Repeated here although the constructor did it, because the folder may have been removed
    // since.
    if (!QDir().mkpath(cache_dir)) throw FirmwareError("cannot create the firmware cache folder " + cache_dir.toStdString());
    const QString target = QDir(cache_dir).filePath(file);
    const QString sha = expected_sha256(firmware);
    // Only bytes that match the catalogue's SHA-256 are taken from the cache: a file there may have
    // come any way (an earlier plain-http download, another entry of the same name).
    if (!sha.isEmpty() && QFileInfo(target).isFile() && file_sha256(target) == sha) {
        log(QStringLiteral("✅ [FIRMWARE] Already cached: ") + file);
        return target;
    }
    // Refused before any request, as nothing could vouch for the bytes afterwards: neither a hash
    // nor an https transfer.
    if (sha.isEmpty() && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        log(QStringLiteral("❌ [FIRMWARE] Not downloaded: ") + file);
        throw FirmwareRefused(kNoHttpsNoSha);
    }
    log(QStringLiteral("⬇️ [FIRMWARE] Downloading ") + file);
    QString error;
    QString refusal;
    {
        // The body goes into a temporary file beside the target, renamed only after a whole 2xx reply.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            throw FirmwareError("download of " + file.toStdString() + " failed: " +
                                QStringLiteral("cannot write %1: %2").arg(target, out.errorString()).toStdString());
        // Set by the data callback, whose false return breaks off the transfer. It is tested first
        // afterwards, so that the disk error is reported and not the broken transfer it caused.
        bool write_failed = false;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // -1 stands for no byte received, so a 2xx reply with an empty body is refused as no ESP
        // image.
        int first_byte = -1;
        HttpRequest request;
        request.url = url.toStdString();
        // The stall limit bounds connecting and each wait for data, while a separate total limit
        // bounds the whole download, which may take much longer than one wait.
        request.connect_timeout_s = limits.image_stall;
        request.read_timeout_s = limits.image_stall;
        request.total_timeout_s = limits.image_total;
        request.follow_redirects = true;
        // Redirects are followed, and the test above saw only the first URL. Without a hash the
        // request is therefore told to keep to https; with one, the content itself is checked.
        request.https_only = sha.isEmpty();
        request.max_body = kImageCap;
        request.cancel = stop.cancel_flag();
        // Each piece is hashed and written as it arrives, so the image is not held in memory and
        // needs no second reading. The first byte is kept from the first piece that is not empty,
        // since pieces can have any length.
        request.on_data = [&](const char* data, std::size_t len) {
            if (len > 0 && first_byte < 0) first_byte = static_cast<unsigned char>(data[0]);
            hash.addData(QByteArrayView(data, qsizetype(len)));
            if (out.write(data, qint64(len)) != qint64(len)) write_failed = true;
            return !write_failed;
        };
        const HttpResponse reply = http_request(request);
        // Transfer problems are sorted out before the content is judged: an error page sent with
        // status 404 is reported as "HTTP 404" and not as a file that is no ESP image.
        if (write_failed) error = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
        else if (!reply.answered()) error = http_failure(reply);
        else if (reply.status < 200 || reply.status > 299) error = QStringLiteral("HTTP %1").arg(reply.status);
        else if (first_byte != 0xE9) refusal = QString::fromLatin1(kNotEspImage);
        else if (!sha.isEmpty() && QString::fromLatin1(hash.result().toHex()) != sha) refusal = QString::fromLatin1(kShaMismatch);
        // After cancelWriting() the temporary file is discarded and an image already stored under
        // this name stays as it was. commit() can itself fail, for instance on a full disk, and
        // then fills error.
        if (!error.isEmpty() || !refusal.isEmpty()) out.cancelWriting();
        else if (!out.commit()) error = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    }
    // Thrown after the block above has closed, so the temporary file is already gone when the
    // caller handles the exception.
    if (!refusal.isEmpty()) {
        log(QStringLiteral("❌ [FIRMWARE] Download refused: ") + file);
        throw FirmwareRefused(refusal.toStdString());
    }
    if (!error.isEmpty()) throw FirmwareError("download of " + file.toStdString() + " failed: " + error.toStdString());
    log(QStringLiteral("✅ [FIRMWARE] Download complete: ") + target);
    return target;
}

// Lists the paths of the .bin files in the cache folder and its sub-folders. A missing folder
// gives an empty list, and the trace goes to the console rather than to the logger.
QStringList FirmwareManager::scan_local_firmware() const {
    console_line(QStringLiteral("🔥 FIRMWARE CACHE DIR: ") + cache_dir);
    QStringList found;
    if (!QFileInfo(cache_dir).isDir()) {
        console_line("❌ CACHE DIRECTORY DOES NOT EXIST");
        return found;
    }
    // Top-down: a folder's files, then each sub-folder in turn, in the order the system lists them.
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        console_line(QStringLiteral("📂 SCAN: ") + folder);
        QDir dir(folder);
        // Hidden files and folders are included. One listing serves both loops, the files first
        // and then the descent.
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo& fi : entries) {
            if (fi.isDir()) continue;
            console_line(QStringLiteral("📄 FOUND FILE: ") + fi.fileName());
            // The ending is compared in lower case, so "A.BIN" counts too; the path keeps the
            // original spelling.
            if (fi.fileName().toLower().endsWith(QLatin1String(".bin"))) found << folder + QLatin1Char('/') + fi.fileName();
        }
        // Linked folders are not entered, because a link to a parent folder would make the walk
        // endless. A link to a .bin file is still listed above.
        for (const QFileInfo& fi : entries)
            if (fi.isDir() && !fi.isSymLink()) walk(fi.filePath());
    };
    walk(cache_dir);
    console_line(QStringLiteral("🔍 [FIRMWARE] Gefunden: %1 Dateien").arg(found.size()));
    return found;
}

// Reads a different document from program_flash_address(): it lies directly in base_dir and has
// the chip types as its top-level keys. Problems with the file are logged and give null; a chip
// that is not in it gives null without a message.
Json FirmwareManager::load_firmware_info(const QString& chip_type) const {
    const QString path = QDir(base_dir).filePath(QStringLiteral("firmware_database.json"));
    if (!QFileInfo::exists(path)) {
        log(QStringLiteral("❌ firmware.json missing"));
        return nullptr;
    }
    QByteArray bytes;
    Json doc;
    std::string error;
    if (!read_file(path, &bytes)) error = "cannot read " + path.toStdString();
    else if (!parse_json_text(bytes.toStdString(), &doc, &error)) {}
    else if (!doc.is_object()) error = "the document is not a JSON object";
    if (!error.empty()) {
        log(QStringLiteral("❌ firmware_database.json error: ") + q(error));
        return nullptr;
    }
    const std::string key = chip_type.toStdString();
    return doc.contains(key) ? doc.at(key) : Json(nullptr);
}

// Needs display_name, recommended_version and download_page in the record; the first one missing
// throws FirmwareError. The text is put together before the window test, so this also happens
// without windows.
void FirmwareManager::show_required_notice(const Json& record, const QString& chip_type) {
    (void)chip_type;
    const auto part = [&](const char* key) {
        if (!record.is_object() || !record.contains(key)) throw FirmwareError(std::string("firmware information lacks ") + key);
        return text_of(record.at(key));
    };
    const QString text = QStringLiteral("Detected Controller:\n\n") + part("display_name") +
                         QStringLiteral("\n\nRecommended MicroPython:\n") + part("recommended_version") +
                         QStringLiteral("\n\nPlease download the firmware here:\n\n") + part("download_page") +
                         QStringLiteral("\n\nAfter downloading place the .bin file into:\n\n") + cache_dir;
    if (windows) windows->show_message(parent, QStringLiteral("MicroPython Firmware Required"), text, QStringLiteral("warning"));
}

// Shows where to get firmware for a chip and downloads nothing. Without a record for the chip a
// general message takes the place of the notice.
void FirmwareManager::open_firmware_source_window(const QString& chip_type) {
    const Json record = load_firmware_info(chip_type);
    if (!truthy(record)) {
        if (windows)
            windows->show_message(parent, QStringLiteral("Firmware Manager"),
                                  QStringLiteral("No firmware information available for ") + chip_type + QLatin1Char('.'),
                                  QStringLiteral("warning"));
        return;
    }
    show_required_notice(record, chip_type);
}

// Works on the local cache alone: with files there the user picks one, without them a message
// explains how to add one and none is returned. In contrast to get_firmware(), the online
// catalogue is not asked.
std::optional<QString> FirmwareManager::select_firmware_file(const QString& chip_type) {
    log(QStringLiteral("🔍 [FIRMWARE] Scanning local firmware cache..."));
    const QStringList files = scan_local_firmware();
    log(QStringLiteral("📦 [FIRMWARE] Available firmware files: %1").arg(files.size()));
    if (files.isEmpty()) {
        log(QStringLiteral("⚠️ [FIRMWARE] No local firmware files found."));
        // The chip's own record gives the more helpful notice with its download page; the general
        // message further down is for chips without one.
        const Json record = load_firmware_info(chip_type);
        if (truthy(record)) {
            show_required_notice(record, chip_type);
            return std::nullopt;
        }
        if (windows)
            windows->show_message(parent, QStringLiteral("Firmware Manager"),
                                  QStringLiteral("No firmware files were found in the local cache.\n\nPlease download a "
                                                 "compatible MicroPython .bin firmware file and place it into the firmware "
                                                 "cache folder."),
                                  QStringLiteral("warning"));
        return std::nullopt;
    }
    // The stop token goes along so that the open picker can react to it. None stands for a
    // cancelled choice and for a missing windows object.
    const std::optional<QString> chosen = windows ? windows->pick_file(parent, files, stop) : std::nullopt;
    if (chosen) log(QStringLiteral("📥 [FIRMWARE] User selected: ") + *chosen);
    else log(QStringLiteral("⚠️ [FIRMWARE] User cancelled firmware selection."));
    return chosen;
}

// Offers what is in the cache, and turns to the catalogue only when the cache is empty. The chip
// type serves the catalogue look-up; local files are offered without a filter by chip. Errors
// thrown during look-up, choice or download pass through to the caller.
std::optional<QString> FirmwareManager::get_firmware(const QString& chip_type) {
    log(QStringLiteral("🔍 [FIRMWARE] Searching firmware for ") + chip_type);
    QStringList files = scan_local_firmware();
    if (!files.isEmpty()) {
        log(QStringLiteral("📦 [FIRMWARE] Local firmware candidates: %1").arg(files.size()));
        return windows ? windows->pick_file(parent, files, stop) : std::nullopt;
    }
    log(QStringLiteral("⚠️ [FIRMWARE] No local firmware available"));
    // Fetch from the catalogue into the cache: look-up, choice, download.
    const Json entry = get_online_firmware(chip_type);
    if (truthy(entry)) {
        // The returned path is not used, as the scan below finds the new file in the cache,
        // provided that its name ends in .bin. The user then picks from that list, even when it
        // holds a single file.
        const Json chosen = open_firmware_selector(entry);
        if (truthy(chosen)) download_firmware(chosen);
    }
    files = scan_local_firmware();
    // Still empty after a failed look-up, a cancelled choice or an unusable entry; the reason has
    // been logged by the step concerned.
    if (files.isEmpty()) return std::nullopt;
    return windows ? windows->pick_file(parent, files, stop) : std::nullopt;
}

}  // namespace rc

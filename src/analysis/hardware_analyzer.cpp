/*
 * Collects what can be learned about a connected ESP board without changing it and turns it into
 * one JSON report. analyze() drives the run: it takes USB and port data, lets esptool name the
 * chip and read flash, asks a WLED device over HTTP, and then derives PWM capability, matching
 * controller profile and channel mapping from those results. The constructor loads the profiles
 * once, and match_controller depends on that state. Missing data mostly travels as null, an empty
 * array or a status text, so a later step still runs when an earlier one found nothing. The free
 * helpers at the top and in the middle decode raw bytes and replies for the methods.
 */
#include "analysis/hardware_analyzer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimeZone>

#include <algorithm>
#include <cstring>

#include "common/console.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/numbers.h"
#include "common/settings.h"

namespace rc {

namespace {

const char* const kUserAgent = "Reefcanvas-HardwareAnalyzer/1.0";
// Upper bound in bytes for one reply body, 1 MiB; json_object_reply sets it on each request, so
// GET and POST share it.
constexpr std::size_t kWledReplyCap = 1024 * 1024;
// 0x40000 is 262144 bytes (256 KiB). detect_firmware reads at most this much of app0, so a
// signature that lies further into the image is not found.
constexpr qint64 kFirmwareProbeBytes = 0x40000;
// 0xC00 is 3072 bytes, room for 96 slots of 32 bytes. read_partition_table asks esptool for the
// same length as literal text, so the two have to change together.
constexpr int kPartitionRegion = 0xC00;

std::string s(const QString& q) { return q.toStdString(); }
QString q(const std::string& t) { return QString::fromStdString(t); }
Json opt_json(const std::optional<QString>& v) { return v ? Json(s(*v)) : Json(nullptr); }

QString text_of_value(const Json& v) { return q(printed_text(v)); }

// Text of a member that may be missing, null or empty: "" then.
QString member_text(const Json& obj, const char* key) {
    // The contains test has to come first, because at() throws for a missing key.
    if (!obj.is_object() || !obj.contains(key)) return {};
    const Json& v = obj.at(key);
    // Null and empty values end as "", which lets match_controller compare board values without a
    // separate test for missing data.
    if (!truthy(v)) return {};
    return text_of_value(v);
}

// Builds the match record for each outcome without a winner. It carries the same keys as a
// successful match, so analyze() can use at("mapping") and at("status") on either one.
Json fixed_match(const char* status, Json candidates = Json::array()) {
    Json m = Json::object();
    m["status"] = status;
    m["profile_key"] = nullptr;
    m["display_name"] = nullptr;
    m["confidence"] = 0.0;
    m["match_method"] = Json::array();
    m["mapping"] = nullptr;
    m["candidates"] = std::move(candidates);
    return m;
}

QString hex_upper(qint64 v) { return QString::number(v, 16).toUpper(); }

// Writes local time with its UTC offset. The sign is taken from the original offset and the digits
// from its absolute value: -12600 seconds gives 12600 / 3600 = 3 and 1800 / 60 = 30, so "-03:30".
QString local_timestamp(const QDateTime& now) {
    const int offset = now.offsetFromUtc();
    const int a = std::abs(offset);
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(a / 3600, 2, 10, QLatin1Char('0'))
               .arg((a % 3600) / 60, 2, 10, QLatin1Char('0'));
}

// A flash-read file in the temporary folder; created exclusively, closed for esptool to write.
struct FlashReadFile {
    // Owns the file on disk: it is deleted when this struct is destroyed, also when an exception
    // unwinds. The path is therefore usable only while the object lives.
    QTemporaryFile file;
    explicit FlashReadFile(const char* prefix)
        : file(QDir::tempPath() + QLatin1Char('/') + QLatin1String(prefix) + QStringLiteral("XXXXXX.bin")) {
        // QTemporaryFile replaces the XXXXXX and creates the file on open(), so path() has no real
        // name before this. Closing afterwards keeps both file and name.
        if (!file.open()) throw std::runtime_error("temporary file: " + s(file.errorString()));
        file.close();
    }
    QString path() const { return file.fileName(); }
    // Reads through the path instead of the QTemporaryFile handle, because another process has
    // filled the file in the meantime. A failed read throws, while an empty file gives empty
    // bytes.
    QByteArray read() const {
        QByteArray bytes;
        if (!read_file(path(), &bytes)) throw std::runtime_error("cannot read " + s(path()));
        return bytes;
    }
};

// Assembles a little-endian value byte by byte, so neither alignment nor host byte order matters:
// 00 00 01 00 becomes 0x00010000. The unsigned view prevents bytes above 0x7F from being
// sign-extended. The caller guarantees four readable bytes.
quint32 le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// Maps a family key to the byte strings that reveal it. detect_firmware looks the families up by
// these exact keys, so a new family needs a branch there as well before it gets a name.
const std::vector<std::pair<const char*, std::vector<const char*>>>& signature_table() {
    static const std::vector<std::pair<const char*, std::vector<const char*>>> table = {
        {"wled", {"WLED", "wled/", "/json/info", "/json/cfg"}},
        {"reefcanvas", {"Reefcanvas", "hardware_effects", "preset_manager"}},
        {"esphome", {"ESPHome", "esphome"}},
    };
    return table;
}

}  // namespace

QString wled_host() { return setting("WLED_HOST", QStringLiteral("4.3.2.1")); }

// Walks the region in 32-byte slots and returns one object per slot that starts with AA 50. Input
// that is too short or holds no such slot gives an empty array.
Json decode_partition_table(const QByteArray& region) {
    Json entries = Json::array();
    const qsizetype end = std::min<qsizetype>(region.size(), kPartitionRegion);
    for (qsizetype pos = 0; pos < end; pos += 32) {
        // Guards the fixed offsets read below. With 40 bytes of input the second slot has only 8
        // left, so it is dropped instead of being read past the end.
        if (region.size() - pos < 32) break;
        const char* slot = region.constData() + pos;
        // Other slots are skipped, not taken as the end of the table, so entries after a gap are
        // still found. The casts matter because a plain char may be signed and would then never
        // equal 0xAA.
        if (static_cast<unsigned char>(slot[0]) != 0xAA || static_cast<unsigned char>(slot[1]) != 0x50) continue;
        const quint32 offset = le32(slot + 4);
        const quint32 size = le32(slot + 8);
        QString label;
        // The label field is 16 bytes, 12 to 27, and may fill them without a terminating zero,
        // hence the second limit.
        for (int i = 12; i < 28 && slot[i] != 0; ++i) {
            const auto c = static_cast<unsigned char>(slot[i]);
            // Bytes outside ASCII become the replacement character, so the label is valid text
            // when it enters the JSON.
            label += c > 0x7F ? QChar(0xFFFD) : QChar(c);
        }
        Json e = Json::object();
        e["label"] = s(label);
        e["type"] = static_cast<unsigned char>(slot[2]);
        e["subtype"] = static_cast<unsigned char>(slot[3]);
        // Padding is to at least six digits and never cuts: 0x9000 is written "0x009000", while
        // 0x1000000 keeps its seven digits.
        e["offset"] = s(QStringLiteral("0x") + hex_upper(offset).rightJustified(6, QLatin1Char('0')));
        e["size"] = s(QStringLiteral("0x") + hex_upper(size).rightJustified(6, QLatin1Char('0')));
        // The numeric twins of the text fields. detect_firmware computes with these, so they have
        // to stay when the text format changes.
        e["offset_int"] = offset;
        e["size_int"] = size;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Searches the bytes for each signature, case-sensitively. A family without a hit gets no key at
// all, so contains(family) is a complete test for callers.
Json scan_firmware_signatures(const QByteArray& data) {
    Json hits = Json::object();
    for (const auto& [family, signatures] : signature_table()) {
        Json found = Json::array();
        for (const char* sig : signatures)
            if (data.contains(QByteArrayView(sig, qsizetype(std::strlen(sig))))) found.push_back(sig);
        if (!found.empty()) hits[family] = std::move(found);
    }
    return hits;
}

// LEDC channel counts by chip family. The names have to be spelled exactly as get_esp_family
// returns them, since analyze_pwm compares the two for equality.
const std::vector<std::pair<QString, int>>& HardwareAnalyzer::PWM_CHANNELS() {
    static const std::vector<std::pair<QString, int>> table = {
        {QStringLiteral("ESP32"), 16},   {QStringLiteral("ESP32-S2"), 8}, {QStringLiteral("ESP32-S3"), 8},
        {QStringLiteral("ESP32-C3"), 6}, {QStringLiteral("ESP32-C6"), 6}, {QStringLiteral("ESP32-H2"), 6},
    };
    return table;
}

HardwareAnalyzer::HardwareAnalyzer(double timeout_s, const QString& path) {
    // A smaller timeout is raised to 3 seconds. Several esptool steps raise it further with their
    // own minimum.
    timeout = std::max(3.0, timeout_s);
    if (!path.isEmpty()) {
        QString p = path;
        // Only the caller's own home is expanded: "~/a.json" becomes the home path plus "/a.json",
        // because mid(1) keeps the slash. A form such as "~name/a.json" stays as it is.
        if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/"))) p = QDir::homePath() + p.mid(1);
        // A given path is kept without testing that it exists. If it cannot be read, load_profiles
        // logs that, and profile_path still decides where the report goes.
        profile_path = p;
    } else {
        profile_path = find_profiles();
    }
    if (profile_path) load_profiles();
}

void HardwareAnalyzer::log(const QString& message) { console_line(message); }

// ---- Controller profiles -------------------------------------------------------------------

std::optional<QString> HardwareAnalyzer::find_profiles() {
    const QString name = QStringLiteral("controller_profiles.json");
    QStringList candidates;
    // applicationFilePath() needs an application object. Without one only the working directory is
    // searched.
    if (QCoreApplication::instance()) {
        // The canonical path resolves symbolic links, so a program started through a link looks
        // beside the real executable. It is empty when the file cannot be resolved, and both
        // program folders are then left out.
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        if (!exe.isEmpty()) {
            candidates << QFileInfo(exe).absolutePath() + QLatin1Char('/') + name;
            // An installed program keeps its files in ../share/reefcanvas.
            candidates << QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/../share/reefcanvas/") + name);
        }
    }
    // Comes last, so a profiles file that belongs to the program wins over one that happens to lie
    // in the working directory.
    candidates << QDir::current().filePath(name);
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return c;
    return std::nullopt;
}

// Reads, parses and checks the profiles file. Each of these failures is thrown inside the try and
// ends as a log line, so construction goes on and match_controller later reports
// "profiles_unavailable".
void HardwareAnalyzer::load_profiles() {
    if (!profile_path) return;
    try {
        QByteArray bytes;
        if (!read_file(*profile_path, &bytes))
            throw std::runtime_error("[Errno 2] No such file or directory: '" + s(*profile_path) + "'");
        Json doc;
        std::string error;
        if (!parse_json_text(bytes.toStdString(), &doc, &error)) throw std::runtime_error(error);
        if (!doc.is_object()) throw std::runtime_error("controller_profiles.json muss ein Objekt sein.");
        // Reached only after the checks have passed, so a failed load leaves profiles and
        // profiles_loaded as they were.
        profiles = std::move(doc);
        profiles_loaded = true;
        log(QStringLiteral("📚 [HW-ANALYZER] Controller-Profile geladen: ") + *profile_path);
    } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ [HW-ANALYZER] Controller-Profile konnten nicht geladen werden: ") + QString::fromUtf8(e.what()));
    }
}

QString HardwareAnalyzer::normalize(const Json& value) {
    if (value.is_null()) return {};
    // Lower-casing has to precede the removal, because the pattern keeps only a-z and 0-9: the
    // text "ESP32-S3" becomes "esp32s3". Letters outside ASCII are dropped.
    QString text = text_of_value(value).toLower();
    text.remove(QRegularExpression(QStringLiteral("[^a-z0-9]+")));
    return text;
}

// Returns the profile's channel-to-GPIO object, or null when it has none that is usable; an empty
// object is never returned.
Json HardwareAnalyzer::extract_mapping(const Json& profile) {
    if (!profile.is_object() || !profile.contains("hardware")) return nullptr;
    const Json& hw = profile.at("hardware");
    if (!hw.is_object() || !hw.contains("channel_mapping") || !hw.at("channel_mapping").is_object()) return nullptr;
    Json out = Json::object();
    for (const auto& [name, gpio] : hw.at("channel_mapping").items()) {
        // Names are trimmed and upper-cased, so " l1 " is stored as "L1"; names that do not start
        // with L are left out. When two names end up equal, the one visited later replaces the
        // earlier.
        const QString key = q(name).trimmed().toUpper();
        if (key.startsWith(QLatin1Char('L'))) out[s(key)] = gpio;
    }
    if (out.empty()) return nullptr;
    return out;
}

// A profile qualifies only when the board meets every requirement it states; the points then rank
// the qualified profiles. USB vendor, USB product and MCU give 40 + 40 + 20 = 100. A single best
// score wins, while a shared best score gives "ambiguous" and no mapping.
Json HardwareAnalyzer::match_controller(const Json& parsed, const Json& usb) const {
    if (!profiles_loaded) return fixed_match("profiles_unavailable");
    if (!profiles.contains("controllers") || !profiles.at("controllers").is_object()) return fixed_match("profiles_empty");

    // One comparable property: its key in the profile, the board's upper-cased value, its points
    // and the tag listed as the reason. `contains` accepts the requirement as a part of the
    // board's value instead of demanding equality.
    struct Check {
        const char* requirement;
        QString board;
        int points;
        const char* tag;
        bool contains;
    };
    std::vector<Check> checks = {
        {"usb_vid", member_text(usb, "vid").toUpper(), 40, "usb-vid", false},
        {"usb_pid", member_text(usb, "pid").toUpper(), 40, "usb-pid", false},
        {"mcu", member_text(parsed, "chip_name").toUpper(), 20, "mcu", true},
        {"flash_manufacturer", member_text(parsed, "flash_manufacturer").toUpper(), 15, "flash-manufacturer", false},
        {"flash_device", member_text(parsed, "flash_device").toUpper(), 15, "flash-device", false},
        {"chip_revision", member_text(parsed, "revision").toUpper(), 5, "chip-revision", false},
    };

    struct Candidate {
        Json record;
        int score;
    };
    std::vector<Candidate> candidates;
    for (const auto& [key, profile] : profiles.at("controllers").items()) {
        if (!profile.is_object()) continue;
        // Generic profiles, here and by controller_type below, describe no particular board and
        // are left out before any scoring.
        if (profile.contains("generic") && truthy(profile.at("generic"))) continue;
        if (profile.contains("controller_type")) {
            const QString type = text_of_value(profile.at("controller_type")).toLower();
            if (type == QLatin1String("mcu") || type == QLatin1String("soc") || type == QLatin1String("generic")) continue;
        }
        const Json hardware = profile.contains("hardware") && profile.at("hardware").is_object() ? profile.at("hardware")
                                                                                                : Json::object();
        // Runs parallel to `checks`: each pass of the loop adds exactly one element, empty when
        // nothing is required, so index i means the same property in both.
        std::vector<std::optional<QString>> required;
        bool any = false;
        for (const Check& c : checks) {
            // A key at the top level of the profile takes precedence over the one in "hardware",
            // even when its value is null or empty; the property then counts as not required.
            const Json& holder = profile.contains(c.requirement) ? profile : hardware;
            const Json value = holder.contains(c.requirement) ? holder.at(c.requirement) : Json(nullptr);
            if (truthy(value)) {
                // Comparing text in upper case makes the letter case of a profile value
                // irrelevant, matching the upper-cased board values.
                required.emplace_back(text_of_value(value).toUpper());
                any = true;
            } else {
                required.emplace_back(std::nullopt);
            }
        }
        // A profile without requirements would pass for any board with score 0, so it is no
        // candidate.
        if (!any) continue;
        int score = 0;
        Json reasons = Json::array();
        bool dropped = false;
        for (std::size_t i = 0; i < checks.size() && !dropped; ++i) {
            if (!required[i]) continue;
            const Check& c = checks[i];
            // An unknown board value is "" here and cannot meet a non-empty requirement: a profile
            // that asks for a flash device is dropped when esptool reported none.
            const bool met = c.contains ? c.board.contains(*required[i]) : c.board == *required[i];
            if (!met) {
                dropped = true;
                break;
            }
            score += c.points;
            reasons.push_back(c.tag);
        }
        if (dropped) continue;
        Json cand = Json::object();
        cand["key"] = key;
        cand["display_name"] = profile.contains("display_name") ? profile.at("display_name") : Json(key);
        cand["score"] = score;
        cand["reasons"] = reasons;
        cand["mapping"] = extract_mapping(profile);
        candidates.push_back({std::move(cand), score});
    }
    if (candidates.empty()) return fixed_match("unknown");
    // Equal scores keep the order in which the profiles were visited, so the candidate list is the
    // same on each run with the same data.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    Json top = Json::array();
    for (std::size_t i = 0; i < candidates.size() && i < 10; ++i) top.push_back(candidates[i].record);
    // Only the two best need comparing after the sort: scores 80, 80, 60 are ambiguous, while 100,
    // 80 has a winner. The candidates are returned in both cases, at most ten.
    if (candidates.size() >= 2 && candidates[1].score == candidates[0].score) return fixed_match("ambiguous", top);
    const Json& best = candidates[0].record;
    Json m = Json::object();
    m["status"] = "matched";
    m["profile_key"] = best["key"];
    m["display_name"] = best["display_name"];
    // All six properties add up to 135 points, hence the cap: 80 points give 0.8, and 100 or more
    // give 1.0.
    m["confidence"] = std::min(1.0, candidates[0].score / 100.0);
    m["match_method"] = best["reasons"];
    m["mapping"] = best["mapping"];
    m["candidates"] = top;
    return m;
}

// ---- Ports and commands --------------------------------------------------------------------

CommandResult HardwareAnalyzer::run(const QStringList& command, std::optional<double> timeout_s) {
    // Throws when a stop was requested, so the next command is not started. It stands before the
    // log line, which therefore names only commands that go on to be run.
    throw_if_interrupted();
    log(QStringLiteral("🧪 [HW-ANALYZER] $ ") + command.join(QLatin1Char(' ')));
    return run_command(command, timeout_s.value_or(timeout));
}

std::vector<SerialPortInfo> HardwareAnalyzer::get_ports() { return list_serial_port_infos(); }

SerialPortInfo HardwareAnalyzer::get_port_info(const QString& port) const { return port_info(port); }

PortUsage HardwareAnalyzer::get_port_usage(const QString& port) {
    // Logs the commands in the same form as run(), since this query does not pass through run().
    return query_port_usage(port, [](const QStringList& command) {
        log(QStringLiteral("🧪 [HW-ANALYZER] $ ") + command.join(QLatin1Char(' ')));
    });
}

QStringList HardwareAnalyzer::get_esptool_command() { return esptool_command(); }

// ---- Identification ------------------------------------------------------------------------

std::optional<QString> HardwareAnalyzer::first_match(const QString& text, const QStringList& patterns) {
    // The order of the patterns is their priority: the first that matches decides. Each pattern
    // needs a capture group, because group 1 is the result. Multiline mode lets ^ match at the
    // start of each line of the output.
    for (const QString& pattern : patterns) {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch()) return m.captured(1).trimmed();
    }
    return std::nullopt;
}

// Runs the two identification commands and extracts the fields by pattern. A field that is not
// found is null, and a failed command does not stop the other one.
Json HardwareAnalyzer::analyze_esptool(const QString& port) {
    const QStringList launcher = get_esptool_command();
    // At least 20 seconds for each command, even when the analyzer was built with the 3-second
    // minimum.
    const double t = std::max(timeout, 20.0);
    const auto run_t = [this, t](const QStringList& command) { return run(command, t); };
    const CommandResult chip = run_esptool_either_spelling(
        run_t, launcher + QStringList{QStringLiteral("--port"), port, QStringLiteral("chip-id")}, QStringLiteral("chip-id"));
    const CommandResult flash = run_esptool_either_spelling(
        run_t, launcher + QStringList{QStringLiteral("--port"), port, QStringLiteral("flash-id")}, QStringLiteral("flash-id"));
    // Both streams are searched together, so it does not matter on which of them esptool prints a
    // value. The line break keeps the last line of one from joining the first of the other.
    const QString chip_text = chip.stdout_text + QLatin1Char('\n') + chip.stderr_text;
    const QString flash_text = flash.stdout_text + QLatin1Char('\n') + flash.stderr_text;

    // Passes an absent value through unchanged, so opt_json can still turn it into null.
    const auto upper = [](std::optional<QString> v) {
        if (v) *v = v->toUpper();
        return v;
    };
    Json parsed = Json::object();
    // esptool 5 writes "Chip type:", esptool 4 "Chip is" at the start of a line.
    parsed["chip_name"] = opt_json(first_match(chip_text, {QStringLiteral("Chip type:\\s+(.+)"), QStringLiteral("^Chip is\\s+(.+)")}));
    parsed["revision"] = opt_json(first_match(chip_text, {QStringLiteral("revision\\s+v([0-9.]+)"), QStringLiteral("Revision:\\s*([0-9.]+)")}));
    // 17 characters are six pairs of hex digits and five colons, 12 + 5. Matching ignores case, so
    // the address is upper-cased afterwards for a uniform report.
    parsed["mac"] = opt_json(upper(first_match(chip_text, {QStringLiteral("MAC:\\s*([0-9A-F:]{17})")})));
    parsed["flash_size"] = opt_json(first_match(flash_text, {QStringLiteral("Detected flash size:\\s*([0-9A-Za-z]+)")}));
    parsed["flash_manufacturer"] = opt_json(upper(first_match(flash_text, {QStringLiteral("Manufacturer:\\s*([0-9A-Fa-f]+)")})));
    parsed["flash_device"] = opt_json(upper(first_match(flash_text, {QStringLiteral("Device:\\s*([0-9A-Fa-f]+)")})));

    const auto raw = [](const CommandResult& r) {
        Json j = Json::object();
        j["returncode"] = r.returncode;
        j["stdout"] = s(r.stdout_text);
        j["stderr"] = s(r.stderr_text);
        return j;
    };
    Json identity = Json::object();
    // True only when both commands returned 0. The parsed fields are filled either way, so a
    // reader has to look at this flag and not at the presence of "parsed".
    identity["success"] = chip.returncode == 0 && flash.returncode == 0;
    identity["parsed"] = std::move(parsed);
    identity["chip_id_output"] = s(chip_text);
    identity["flash_id_output"] = s(flash_text);
    identity["raw"] = Json::object();
    identity["raw"]["chip-id"] = raw(chip);
    identity["raw"]["flash_id"] = raw(flash);
    return identity;
}

// ---- Partition table and firmware ----------------------------------------------------------

Json HardwareAnalyzer::read_partition_table(const QString& port) {
    // Has to exist before the command, which gets its path, and until the bytes have been read; it
    // is deleted on each way out of the method.
    FlashReadFile tmp("reefcanvas_partitions_");
    const double t = std::max(timeout, 30.0);
    const CommandResult r = run_esptool_either_spelling(
        [this, t](const QStringList& command) { return run(command, t); },
        get_esptool_command() + QStringList{QStringLiteral("--port"), port, QStringLiteral("read-flash"), QStringLiteral("0x8000"),
                                            QStringLiteral("0xC00"), tmp.path()},
        QStringLiteral("read-flash"));
    // A failed read gives an empty table, in which detect_firmware finds no app0 and leaves the
    // firmware unknown.
    if (r.returncode != 0) return Json::array();
    return decode_partition_table(tmp.read());
}

std::optional<QByteArray> HardwareAnalyzer::read_flash_region(const QString& port, qint64 offset, qint64 size) {
    // The temporary file is created inside the try as well, so a full or read-only temporary
    // folder also ends as a log line and no result, not as an exception for the caller.
    try {
        FlashReadFile tmp("reefcanvas_fw_");
        // At least 45 seconds, more than for the partition table, because up to 256 KiB are
        // transferred instead of 3 KiB.
        const double t = std::max(timeout, 45.0);
        const CommandResult r = run_esptool_either_spelling(
            [this, t](const QStringList& command) { return run(command, t); },
            get_esptool_command() + QStringList{QStringLiteral("--port"), port, QStringLiteral("read-flash"),
                                                QStringLiteral("0x") + hex_upper(offset), QStringLiteral("0x") + hex_upper(size),
                                                tmp.path()},
            QStringLiteral("read-flash"));
        if (r.returncode != 0) return std::nullopt;
        return tmp.read();
    } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ [HW-ANALYZER] Flash-Lesen fehlgeschlagen: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Reads the start of the app0 partition and names the firmware by its signatures. Without app0,
// after a failed read or with no bytes, the record stays "unknown" and "markers" an empty array;
// after a scan "markers" is an object, possibly empty.
Json HardwareAnalyzer::detect_firmware(const QString& port, const Json& partitions) {
    Json record = Json::object();
    record["status"] = "unknown";
    record["name"] = nullptr;
    record["version"] = nullptr;
    record["markers"] = Json::array();
    record["source"] = "flash";
    // Points into `partitions`, so nothing is copied; it stays null when no entry has the label.
    // The first entry labelled app0 in any letter case is taken.
    const Json* app0 = nullptr;
    for (const Json& p : partitions) {
        const QString label = p.is_object() && p.contains("label") ? text_of_value(p.at("label")) : QString();
        if (label.toLower() == QLatin1String("app0")) {
            app0 = &p;
            break;
        }
    }
    if (!app0) return record;
    const qint64 offset = app0->value("offset_int", 0LL);
    // The smaller of partition and probe size: a partition of 0x140000 bytes is read for 0x40000,
    // one of 0x20000 in full and not beyond its end.
    const qint64 size = std::min<qint64>(app0->value("size_int", 0LL), kFirmwareProbeBytes);
    const std::optional<QByteArray> data = read_flash_region(port, offset, size);
    if (!data || data->isEmpty()) return record;
    const Json hits = scan_firmware_signatures(*data);
    // The order decides when an image carries signatures of several families: WLED comes before
    // Reefcanvas, and Reefcanvas before ESPHome. "markers" still lists the hits of all of them.
    if (hits.contains("wled")) {
        record["status"] = "detected";
        record["name"] = "WLED";
    } else if (hits.contains("reefcanvas")) {
        record["status"] = "detected";
        record["name"] = "Reefcanvas";
    } else if (hits.contains("esphome")) {
        record["status"] = "detected";
        record["name"] = "ESPHome";
    }
    record["markers"] = hits;
    return record;
}

// ---- WLED probe ----------------------------------------------------------------------------

namespace {

// Adds what GET and POST have in common, sends the request and accepts only a 2xx reply whose body
// is a JSON object. All other outcomes are null, so callers cannot tell a timeout from a bad
// reply.
Json json_object_reply(HttpRequest request) {
    request.headers = {{"User-Agent", kUserAgent}, {"Accept", "application/json"}};
    request.follow_redirects = true;
    request.max_body = kWledReplyCap;
    const HttpResponse r = http_request(request);
    if (!r.answered() || r.status < 200 || r.status > 299) return nullptr;
    Json doc;
    // Invalid UTF-8 becomes U+FFFD before the text is parsed.
    if (!parse_json_text(QString::fromUtf8(r.body.data(), qsizetype(r.body.size())).toStdString(), &doc)) return nullptr;
    // An array or a bare value is valid JSON but is refused here, because callers look members up
    // by name.
    return doc.is_object() ? doc : Json(nullptr);
}

}  // namespace

Json HardwareAnalyzer::query_json(const QString& url, double timeout_s) {
    HttpRequest r;
    r.url = s(url);
    r.connect_timeout_s = timeout_s;
    r.read_timeout_s = timeout_s;
    // The total limit bounds the request as a whole; connect and read limits alone would let a
    // device that trickles data hold it for much longer.
    r.total_timeout_s = timeout_s;
    return json_object_reply(r);
}

// Differs from query_json only in method and body; the reply is judged by the same rules.
Json HardwareAnalyzer::post_json(const QString& url, const Json& payload, double timeout_s) {
    HttpRequest r;
    r.method = "POST";
    r.url = s(url);
    r.body = compact_json(payload, true);
    r.content_type = "application/json";
    r.connect_timeout_s = timeout_s;
    r.read_timeout_s = timeout_s;
    r.total_timeout_s = timeout_s;
    return json_object_reply(r);
}

// Asks the device first for its info and then for its configuration. Without info the probe stays
// unreachable; with info but no configuration it is reachable, yet has no hardware profile and no
// pins. The result has all its keys from the start, so readers may use at() after any outcome.
Json HardwareAnalyzer::analyze_wled(const QString& host_arg, int retries, double retry_delay) {
    Json probe = Json::object();
    probe["reachable"] = false;
    probe["host"] = s(host_arg);
    probe["info"] = nullptr;
    probe["config"] = nullptr;
    probe["led_pins"] = Json::array();
    probe["hardware_profile"] = nullptr;
    for (const char* k : {"brand", "product", "release", "mac", "architecture", "source"}) probe[k] = nullptr;

    const QString host = host_arg.trimmed();
    if (host.isEmpty()) return probe;
    const auto phase = [&](const char* path) -> Json {
        // Zero or negative `retries` still gives one attempt.
        const int attempts = std::max(1, retries);
        for (int attempt = 0; attempt < attempts; ++attempt) {
            Json doc = query_json(QStringLiteral("http://") + host + QLatin1String(path), 2.0);
            // Stands before the reply is looked at, so a requested stop ends the probe and is not
            // taken for a device that did not answer.
            throw_if_interrupted();
            // An empty object counts as no answer and is tried again.
            if (doc.is_object() && !doc.empty()) return doc;
            // No pause follows the last attempt. With 5 tries, a 2-second limit and a 1-second
            // delay, a silent device costs about 5 x 2 + 4 x 1 = 14 seconds.
            if (attempt < retries - 1) interruptible_sleep(std::max(0.1, retry_delay));
        }
        return nullptr;
    };

    const Json info = phase("/json/info");
    if (info.is_null()) return probe;
    probe["reachable"] = true;
    probe["source"] = "wled_api";
    probe["info"] = info;
    for (const char* k : {"brand", "product", "release", "mac"}) probe[k] = info.contains(k) ? info.at(k) : Json(nullptr);
    probe["architecture"] = info.contains("arch") ? info.at("arch") : Json(nullptr);

    const Json cfg = phase("/json/cfg");
    if (cfg.is_null()) return probe;
    probe["config"] = cfg;

    // A member that is present must be an object for the walk to go on; absent members default.
    const auto object_member = [](const Json& parent, const char* key) -> Json {
        if (!parent.contains(key)) return Json::object();
        const Json& v = parent.at(key);
        // Aborts only the block that builds the profile or the one that gathers the pins; what the
        // probe already holds is kept.
        if (!v.is_object()) throw std::runtime_error(std::string(key) + " is not an object");
        return v;
    };
    // The fallback applies only to an absent member. One that is present as null is returned as
    // null.
    const auto member_or = [](const Json& parent, const char* key, Json fallback) {
        return parent.contains(key) ? parent.at(key) : fallback;
    };

    try {
        const Json hw = object_member(cfg, "hw");
        const Json led = object_member(hw, "led");
        const Json buses_src = member_or(led, "ins", Json::array());
        Json profile = Json::object();
        profile["source"] = "wled_api";
        profile["controller"] = Json::object();
        profile["controller"]["brand"] = probe["brand"];
        profile["controller"]["product"] = probe["product"];
        profile["controller"]["architecture"] = probe["architecture"];
        Json led_out = Json::object();
        for (const char* k : {"total", "maxpwr", "cct", "cr", "ic"}) led_out[k] = member_or(led, k, nullptr);
        Json buses = Json::array();
        if (buses_src.is_array()) {
            int pos = 0;
            for (const Json& bus : buses_src) {
                // Counts before the type test, so "bus" is the 1-based place in the device's own
                // list: for object, number, object the buses are 1 and 3.
                ++pos;
                if (!bus.is_object()) continue;
                Json b = Json::object();
                b["bus"] = pos;
                b["start"] = member_or(bus, "start", nullptr);
                b["length"] = member_or(bus, "len", nullptr);
                b["gpio"] = member_or(bus, "pin", Json::array());
                b["order"] = member_or(bus, "order", nullptr);
                b["reverse"] = member_or(bus, "rev", nullptr);
                b["type"] = member_or(bus, "type", nullptr);
                b["frequency"] = member_or(bus, "freq", nullptr);
                buses.push_back(std::move(b));
            }
        }
        led_out["buses"] = std::move(buses);
        profile["led"] = std::move(led_out);
        Json buttons = Json::array();
        const Json btn_src = member_or(object_member(hw, "btn"), "ins", Json::array());
        if (btn_src.is_array()) {
            int pos = 0;
            for (const Json& btn : btn_src) {
                // Numbered like the buses: skipped elements leave a gap, so the number still
                // points to the device's list.
                ++pos;
                if (!btn.is_object()) continue;
                Json b = Json::object();
                b["button"] = pos;
                b["gpio"] = member_or(btn, "pin", Json::array());
                b["type"] = member_or(btn, "type", nullptr);
                buttons.push_back(std::move(b));
            }
        }
        profile["buttons"] = std::move(buttons);
        const Json i2c = member_or(object_member(hw, "if"), "i2c-pin", Json::array());
        profile["i2c"] = i2c.is_array() ? i2c : Json::array();
        probe["hardware_profile"] = std::move(profile);
    } catch (const std::exception&) {
        probe["hardware_profile"] = nullptr;
    }

    // The pins are gathered by a walk of their own, because the profile above can fail on parts
    // that have nothing to do with LEDs: a "btn" that is not an object sets hardware_profile to
    // null, while the LED pins are still found here.
    std::vector<Json> pins;
    try {
        const Json buses = member_or(object_member(object_member(cfg, "hw"), "led"), "ins", Json::array());
        if (buses.is_array()) {
            for (const Json& bus : buses) {
                if (!bus.is_object()) continue;
                const Json pin = member_or(bus, "pin", Json::array());
                if (!pin.is_array()) continue;
                for (const Json& p : pin)
                    if (p.is_number_integer()) pins.push_back(p);
            }
        }
    } catch (const std::exception&) {
    }
    // Removes duplicates but keeps the order of first appearance: 16, 3, 16 becomes 16, 3.
    // analyze() numbers its channels by this order, so sorting here would change the mapping.
    Json unique = Json::array();
    for (const Json& p : pins)
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    probe["led_pins"] = std::move(unique);
    return probe;
}

// ---- PWM capability ------------------------------------------------------------------------

std::optional<QString> HardwareAnalyzer::get_esp_family(const std::optional<QString>& chip_name) {
    if (!chip_name || chip_name->isEmpty()) return std::nullopt;
    const QString text = chip_name->toUpper();
    // The longer names have to be tested before plain ESP32, which is a part of each of them:
    // "ESP32-S3 (QFN56)" would otherwise be reported as ESP32.
    for (const char* family : {"ESP32-S3", "ESP32-S2", "ESP32-C6", "ESP32-C3", "ESP32-H2"})
        if (text.contains(QLatin1String(family))) return QString::fromLatin1(family);
    if (text.contains(QLatin1String("ESP32"))) return QStringLiteral("ESP32");
    return std::nullopt;
}

Json HardwareAnalyzer::analyze_pwm(const std::optional<QString>& chip_name) const {
    const std::optional<QString> family = get_esp_family(chip_name);
    // Stays empty for an unknown family, which keeps "not known" (null in the report) apart from a
    // known count.
    std::optional<int> channels;
    if (family)
        for (const auto& [name, count] : PWM_CHANNELS())
            if (name == *family) channels = count;
    Json pwm = Json::object();
    pwm["status"] = channels ? "known" : "unknown";
    pwm["family"] = opt_json(family);
    pwm["pwm_available"] = channels.has_value() && *channels != 0;
    pwm["ledc_channels"] = channels ? Json(*channels) : Json(nullptr);
    // An unknown chip gives false here, so "status" has to be read as well to tell it from a chip
    // with too few channels. An ESP32-C3 with 6 channels gives true.
    pwm["supports_at_least_5_channels"] = channels.has_value() && *channels >= 5;
    pwm["note"] = "SoC capability only; not the PCB pinout.";
    return pwm;
}

// ---- The run -------------------------------------------------------------------------------

QString HardwareAnalyzer::report_path() const {
    const QString name = QStringLiteral("hardware_analysis.json");
    // Without a profiles file the bare name is returned, which means the working directory.
    if (!profile_path) return name;
    const int slash = profile_path->lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return name;
    // A slash at position 0 is the root folder itself and has to be kept; left(0) would be empty.
    // For "/a/b.json" the slash is at 2 and the folder is "/a".
    const QString dir = slash == 0 ? QStringLiteral("/") : profile_path->left(slash);
    // Beside the profiles file, unless that is the folder of an installed program or not writable.
    return program_file_target(dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name);
}

// Runs the steps one after another: the esptool commands share one serial port, and
// detect_firmware needs the partitions read just before it. The report is returned even when
// saving it fails.
Json HardwareAnalyzer::analyze(const QString& port) {
    const EsptoolJob esptool_job;  // its several esptool runs share one launcher look-up
    QElapsedTimer clock;
    clock.start();
    log(QStringLiteral("🧠 [HW-ANALYZER] Starte read-only Analyse auf ") + port);

    const SerialPortInfo usb = get_port_info(port);
    const PortUsage usage = get_port_usage(port);
    const Json esptool = analyze_esptool(port);
    const Json parsed = esptool.contains("parsed") && esptool.at("parsed").is_object() ? esptool.at("parsed") : Json::object();
    const Json partitions = read_partition_table(port);
    const Json firmware = detect_firmware(port, partitions);
    // Depends on the network and not on the port, so it may describe a WLED device even when
    // esptool got no answer. A silent host delays the run by the full series of retries.
    const Json wled = analyze_wled(wled_host(), 5, 1.0);
    std::optional<QString> chip_name;
    // chip_name is null when esptool's output did not contain it; get<std::string>() would throw
    // on that, hence the type test.
    if (parsed.contains("chip_name") && parsed.at("chip_name").is_string()) chip_name = q(parsed.at("chip_name").get<std::string>());
    const Json pwm = analyze_pwm(chip_name);
    const Json usb_json = usb.to_json();
    const Json controller = match_controller(parsed, usb_json);

    // The sources are tried in order of preference: the matched profile, then the pins of a
    // reachable WLED device, else "unknown". "source" records which one was used.
    Json channel_mapping = Json::object();
    const Json& match_mapping = controller.at("mapping");
    if (match_mapping.is_object() && !match_mapping.empty()) {
        channel_mapping["status"] = "available";
        channel_mapping["source"] = "controller_profiles.json";
        channel_mapping["mapping"] = match_mapping;
    } else if (wled.value("reachable", false) && wled.at("led_pins").is_array() && !wled.at("led_pins").empty()) {
        Json m = Json::object();
        int i = 0;
        // Names follow the order of the pins: 16, 3 gives L1 = 16 and L2 = 3. The increment comes
        // first, so numbering starts at 1.
        for (const Json& pin : wled.at("led_pins")) m["L" + std::to_string(++i)] = pin;
        channel_mapping["status"] = "available";
        channel_mapping["source"] = "wled_api";
        channel_mapping["mapping"] = std::move(m);
    } else {
        channel_mapping["status"] = "unknown";
        channel_mapping["source"] = nullptr;
        channel_mapping["mapping"] = nullptr;
    }

    Json comparison = Json::object();
    comparison["status"] = "not_available";
    comparison["profile_mapping"] = match_mapping;
    comparison["detected_mapping"] = channel_mapping.at("mapping");
    comparison["differences"] = Json::array();
    const Json& detected = channel_mapping.at("mapping");
    if (match_mapping.is_object() && !match_mapping.empty() && detected.is_object() && !detected.empty()) {
        std::vector<std::string> names;
        for (const auto& [k, v] : match_mapping.items()) names.push_back(k);
        for (const auto& [k, v] : detected.items())
            if (!match_mapping.contains(k)) names.push_back(k);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const Json a = match_mapping.contains(name) ? match_mapping.at(name) : Json(nullptr);
            const Json b = detected.contains(name) ? detected.at(name) : Json(nullptr);
            if (a != b) {
                Json d = Json::object();
                d["channel"] = name;
                d["profile_gpio"] = a;
                d["detected_gpio"] = b;
                comparison["differences"].push_back(std::move(d));
            }
        }
        if (comparison["differences"].empty()) {
            comparison["status"] = "match";
            log(QStringLiteral("✅ [HW-ANALYZER] Pin-Mapping stimmt mit dem Controller-Profil überein."));
        } else {
            comparison["status"] = "mismatch";
            log(QStringLiteral("⚠️ [HW-ANALYZER] Pin-Mapping weicht vom Controller-Profil ab."));
            for (const Json& d : comparison["differences"])
                log(QStringLiteral("   %1: Profil=GPIO%2 Detected=GPIO%3")
                        .arg(q(d["channel"].get<std::string>()), text_of_value(d["profile_gpio"]), text_of_value(d["detected_gpio"])));
        }
    }

    Json report = Json::object();
    report["schema_version"] = 2;
    report["timestamp"] = s(local_timestamp(QDateTime::currentDateTime()));
    // Holds because the run sends the chip only chip-id, flash-id and read-flash, and only queries
    // two WLED pages. A step that writes to the device would have to change this value.
    report["read_only"] = true;
    report["usb"] = usb_json;
    report["port_usage"] = usage.to_json();
    report["esptool"] = esptool;
    report["partitions"] = partitions;
    report["firmware"] = firmware;
    report["wled"] = wled;
    report["capabilities"] = Json::object();
    report["capabilities"]["pwm"] = pwm;
    report["controller"] = controller;
    report["channel_mapping"] = channel_mapping;
    report["mapping_comparison"] = comparison;
    report["channel_test"] = Json::object();
    report["channel_test"]["status"] = "not_available";
    report["channel_test"]["mode"] = "disabled";
    report["channel_test"]["reason"] = "Channel test not executed";
    report["hardware_profile"] = wled.contains("hardware_profile") ? wled.at("hardware_profile") : Json(nullptr);
    report["profiles"] = Json::object();
    // Together with "path" this tells two cases apart: a path with false means the file was chosen
    // but could not be loaded, and a null path means none was found.
    report["profiles"]["loaded"] = profiles_loaded;
    report["profiles"]["path"] = opt_json(profile_path);
    // Taken before the report is written, so the time for saving is not included.
    report["duration_ms"] = clock.elapsed();

    const QString path = report_path();
    QString error;
    // A failed write is only logged; the caller still gets the complete report.
    if (write_file_atomic(path, pretty_json(report, false), &error))
        log(QStringLiteral("💾 [HW-ANALYZER] Analyse gespeichert: ") + path);
    else
        log(QStringLiteral("⚠ [HW-ANALYZER] Analyse konnte nicht gespeichert werden: ") + error);

    log(QStringLiteral("✅ [HW-ANALYZER] Analyse abgeschlossen: pwm5=%1, controller=%2, mapping=%3")
            .arg(pwm.at("supports_at_least_5_channels").get<bool>() ? QStringLiteral("True") : QStringLiteral("False"),
                 text_of_value(controller.at("status")), text_of_value(channel_mapping.at("status"))));
    return report;
}

}  // namespace rc

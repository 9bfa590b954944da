/*
 * Obtains the text of esptool's image-info command and turns such text into a JSON record, and
 * separately maps chip ids to flash addresses. The two halves are joined by the caller:
 * inspect_with_esptool() gives back plain text, and parse_esptool_output() works on a string
 * without starting anything. The parser looks for each label on its own, so a missing one costs
 * that key and not the rest.
 */
#include "analysis/firmware_image.h"

#include <QMutex>
#include <QRegularExpression>

#include <map>
#include <string>

#include "analysis/command_runner.h"

namespace rc {

namespace {

// The compiled form of each label pattern, made once (compiling costs more than matching).
const QRegularExpression& compiled(const char* pattern) {
    // The lock covers look-up and insertion. The returned reference stays valid after it is
    // released, because std::map does not move its elements when others are added and nothing is
    // erased.
    static QMutex mutex;
    static std::map<std::string, QRegularExpression> cache;
    const QMutexLocker lock(&mutex);
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.emplace(pattern, QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption)).first;
    return it->second;
}

// Gives back the first capture group, so each pattern needs one. The dot stops at a line break,
// which keeps a "(.+)" value to one line.
std::optional<QString> search(const QString& text, const char* pattern) {
    const QRegularExpressionMatch m = compiled(pattern).match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).trimmed();
}

// Pads to at least eight digits: 0x1000 becomes "0x00001000", and a value beyond 32 bits simply
// gets longer.
QString hex8(qulonglong v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')); }

}  // namespace

const std::vector<std::pair<QString, QString>>& FLASH_ADDRESSES() {
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("esp32"), QStringLiteral("0x1000")},   {QStringLiteral("esp32c2"), QStringLiteral("0x0000")},
        {QStringLiteral("esp32c3"), QStringLiteral("0x0000")}, {QStringLiteral("esp32c5"), QStringLiteral("0x2000")},
        {QStringLiteral("esp32c6"), QStringLiteral("0x0000")}, {QStringLiteral("esp32h2"), QStringLiteral("0x0000")},
        {QStringLiteral("esp32p4"), QStringLiteral("0x2000")}, {QStringLiteral("esp32s2"), QStringLiteral("0x1000")},
        {QStringLiteral("esp32s3"), QStringLiteral("0x0000")},
    };
    return table;
}

// Compares exactly, so the id must already be lower case and without hyphens: "esp32s3" is found,
// "ESP32-S3" is not.
std::optional<QString> flash_address_for(const QString& chip_id) {
    for (const auto& [id, address] : FLASH_ADDRESSES())
        if (id == chip_id) return address;
    return std::nullopt;
}

// A time-out, a job's stop and a failed start derive from std::exception and become a failed
// result. Interrupted does not, so it passes through to the caller.
ImageInfoResult inspect_with_esptool(const QString& path, double timeout_s) {
    try {
        // The time-out applies to each run, and there can be two when esptool refuses the
        // hyphenated spelling.
        const CommandResult r = run_esptool_either_spelling(
            [timeout_s](const QStringList& command) { return run_command(command, timeout_s); },
            esptool_command() + QStringList{QStringLiteral("image-info"), path}, QStringLiteral("image-info"));
        if (r.returncode == 0) return {true, r.stdout_text};
        return {false, r.stderr_text};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

Json parse_esptool_output(const QString& output) {
    Json record = Json::object();
    const auto text_rule = [&](const char* key, const char* pattern) {
        if (auto v = search(output, pattern)) record[key] = v->toStdString();
    };
    // A number too large for 64 bits is kept as text rather than dropped, so readers of these keys
    // may meet either type.
    const auto int_rule = [&](const char* key, const char* pattern) {
        if (auto v = search(output, pattern)) {
            bool ok = false;
            const qlonglong n = v->toLongLong(&ok);
            record[key] = ok ? Json(n) : Json(v->toStdString());
        }
    };
    int_rule("image_size", "Image size:\\s*(\\d+)\\s*bytes");
    text_rule("detected_chip", "Detected image type:\\s*(.+)");
    text_rule("image_version", "Image version:\\s*(.+)");
    text_rule("entry_point", "Entry point:\\s*(.+)");
    text_rule("flash_size", "Flash size:\\s*(.+)");
    text_rule("flash_frequency", "Flash freq:\\s*(.+)");
    text_rule("flash_mode", "Flash mode:\\s*(.+)");
    int_rule("chip_id", "Chip ID:\\s*(\\d+)");
    // The optional "v" stays outside the group: "v0.3" is stored as "0.3".
    text_rule("min_chip_revision", "Minimal chip revision:\\s*v?([0-9.]+)");
    text_rule("max_chip_revision", "Maximal chip revision:\\s*v?([0-9.]+)");
    // Matches only a checksum marked "(valid)"; with another verdict the key is left out of the
    // record.
    text_rule("checksum", "Checksum:\\s*(.+?)\\s*\\(valid\\)");
    text_rule("validation_hash", "Validation hash:\\s*([a-fA-F0-9]+)");

    // Takes everything between the table's heading and the footer heading. Where that footer
    // heading is not found the group runs to the end of the text, and row_re then drops the lines
    // that are no rows.
    static const QRegularExpression table_re(
        QStringLiteral("Segments Information\\s*=+\\s*Segment\\s+Length\\s+Load addr\\s+File offs\\s+Memory types\\s*(.*?)"
                       "(?=\\n\\s*ESP32-[A-Z0-9-]+ Image Footer|\\z)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression row_re(
        QStringLiteral("^(\\d+)\\s+(0x[0-9a-fA-F]+)\\s+(0x[0-9a-fA-F]+)\\s+(0x[0-9a-fA-F]+)\\s+(.+)"));
    Json segments = Json::array();
    const QRegularExpressionMatch table = table_re.match(output);
    if (table.hasMatch()) {
        for (const QString& raw_line : table.captured(1).split(QLatin1Char('\n'))) {
            const QString line = raw_line.trimmed();
            if (line.isEmpty()) continue;
            const QRegularExpressionMatch m = row_re.match(line);
            if (!m.hasMatch()) continue;
            // A row whose length, offset or end does not fit 64 bits describes no file segment.
            bool length_ok = false, offset_ok = false;
            const qulonglong length = m.captured(2).mid(2).toULongLong(&length_ok, 16);
            const qulonglong offset = m.captured(4).mid(2).toULongLong(&offset_ok, 16);
            // Comparing with the room left above the offset avoids the wrap that offset + length
            // could suffer. A length of 0x20 at offset 0x18 passes and ends at 0x38.
            if (!length_ok || !offset_ok || length > ~0ULL - offset) continue;
            Json seg = Json::object();
            seg["index"] = m.captured(1).toLongLong();
            seg["length"] = m.captured(2).toStdString();
            seg["length_bytes"] = length;
            seg["load_addr"] = m.captured(3).toStdString();
            seg["file_offset"] = m.captured(4).toStdString();
            seg["file_offset_bytes"] = offset;
            seg["file_end_offset"] = hex8(offset + length).toStdString();
            seg["memory_types"] = m.captured(5).trimmed().toStdString();
            segments.push_back(std::move(seg));
        }
    }
    const std::size_t count = segments.size();
    if (count > 0) {
        // Starting values that the first segment replaces. Segments of 0x100 bytes at 0x18 and
        // 0x40 bytes at 0x120 give first 0x18, last 0x160 and a size of 0x148 (328), which
        // includes the gap of 8 bytes between them.
        qulonglong first = ~0ULL, last = 0;
        for (const Json& seg : segments) {
            first = std::min<qulonglong>(first, seg["file_offset_bytes"].get<qulonglong>());
            last = std::max<qulonglong>(last, seg["file_offset_bytes"].get<qulonglong>() + seg["length_bytes"].get<qulonglong>());
        }
        // The list is moved into the record only now, because the loop above still reads it; the
        // count was taken earlier for the same reason.
        record["segments"] = std::move(segments);
        record["segment_count"] = count;
        Json layout = Json::object();
        layout["first_segment_offset"] = hex8(first).toStdString();
        layout["last_segment_end"] = hex8(last).toStdString();
        layout["segment_data_size"] = last - first;  // every end lies at or after the first offset
        record["image_flash_layout"] = std::move(layout);
    } else {
        // An image without readable rows still gets an empty list and a count of 0, but no
        // image_flash_layout, so readers must test for that key.
        record["segments"] = std::move(segments);
        record["segment_count"] = 0;
    }
    text_rule("bootloader_version", "Bootloader version:\\s*(.+)");
    text_rule("esp_idf", "ESP-IDF:\\s*(.+)");
    text_rule("compile_time", "Compile time:\\s*(.+)");
    return record;
}

}  // namespace rc

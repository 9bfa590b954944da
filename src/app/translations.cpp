/*
 * Turns a JSON file of language tables into texts to display: the file is read, one table is
 * chosen by language code, and keys are looked up in that table.
 */
#include "app/translations.h"

#include <QFileInfo>

#include "common/files.h"

namespace rc {

std::optional<Json> read_translation_file(const QString& path, bool* missing, QString* error) {
    if (missing) *missing = false;
    if (!QFileInfo::exists(path)) {
        // The error text stays untouched here, so only this flag tells a missing file from a
        // broken one.
        if (missing) *missing = true;
        return std::nullopt;
    }
    QByteArray bytes;
    if (!read_file(path, &bytes, error)) return std::nullopt;
    try {
        return parse_json(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

Json choose_language_table(const Json& file, const std::string& code) {
    if (file.is_object()) {
        if (file.contains(code)) return file.at(code);
        if (file.contains("en")) return file.at("en");
    }
    return Json::object();
}

// The chosen table can be a value of any type, so anything but an object counts as holding no key.
bool has_text(const Json& table, const std::string& key) { return table.is_object() && table.contains(key); }

QString lookup_text(const Json& table, const std::string& key, const QString& fallback) {
    if (!has_text(table, key)) return fallback;
    const Json& v = table.at(key);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

}  // namespace rc

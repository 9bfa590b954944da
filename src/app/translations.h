#pragma once
// The translation file beside the program: one JSON object from a language code to a table of
// text keys and texts. It is read anew at every use; nothing of it is kept.
#include <QString>
#include <optional>
#include <string>

#include "common/json.h"

namespace rc {

// Reads and parses the file. No file: nullopt and *missing = true. Unreadable or malformed:
// nullopt and the reason in *error.
std::optional<Json> read_translation_file(const QString& path, bool* missing = nullptr, QString* error = nullptr);

// The table of the language switch: the member named `code` whatever its value, else the member
// "en", else an empty object.
Json choose_language_table(const Json& file, const std::string& code);

// A key's text: its value when the table holds the key (an empty text included), else `fallback`.
// A value that is not a text is shown as its JSON form.
QString lookup_text(const Json& table, const std::string& key, const QString& fallback);
// Whether the table holds the key (for the keys without a fallback).
bool has_text(const Json& table, const std::string& key);

}  // namespace rc

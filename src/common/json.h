#pragma once
// JSON values keep their members in insertion order, as the stored documents do.
#include <nlohmann/json.hpp>
#include <string>

namespace rc {

using Json = nlohmann::ordered_json;

// Deepest nesting of lists and objects a document may have; deeper documents are refused (a
// document from outside must not exhaust the stack of code that walks it).
inline constexpr int kMaxJsonDepth = 200;

// Parses a JSON text; throws Json::parse_error on invalid text and Json::out_of_range when the
// nesting is deeper than kMaxJsonDepth.
Json parse_json(const char* begin, const char* end);
inline Json parse_json(const std::string& text) { return parse_json(text.data(), text.data() + text.size()); }

// Truth of a stored value: false, null, zero, "", [] and {} are false; everything else is true.
bool truthy(const Json& value);

// One-line form with ", " between items and ": " after keys; non-ASCII escaped as \uXXXX when asked.
std::string compact_json(const Json& value, bool ensure_ascii = true);

// Four-space indented document form, no trailing line break.
std::string pretty_json(const Json& value, bool ensure_ascii = false);

// Like parse_json, but never throws: a text that is invalid or too deep gives a discarded value.
Json parse_json_or_discarded(const std::string& text);

// Parses a whole JSON text strictly (through parse_json, so under the same nesting limit): a
// leading byte-order mark, trailing text, invalid syntax or too deep a nesting is an error (false,
// reason in *error). Never throws.
bool parse_json_text(const std::string& text, Json* out, std::string* error = nullptr);

// How a stored value reads when printed: a text as itself, true/false as "True"/"False", null as
// "None", numbers by num_text, anything else in the one-line form.
std::string printed_text(const Json& value);

}  // namespace rc

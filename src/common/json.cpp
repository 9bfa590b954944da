/*
 * Turns text into JSON values under a nesting limit, and values back into text. Reading goes
 * through parse_json, which enforces the limit and throws; the two wrappers turn its exception
 * into a discarded value or into false with a reason. On the writing side, printed_text falls back
 * on compact_json for lists and objects.
 */
#include "common/json.h"

#include "common/numbers.h"

namespace rc {

Json parse_json(const char* begin, const char* end) {
    // The parser itself does not recurse; a callback that skips every container deeper than the
    // limit keeps the parsed value shallow, and the flag turns the text into a refusal.
    bool too_deep = false;
    const Json::parser_callback_t limit = [&too_deep](int depth, Json::parse_event_t event, Json&) {
        // The depth counts the containers around the new one: 200 nested lists arrive with 0 to
        // 199 and pass, the 201st arrives with 200 and is refused.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
            too_deep = true;
            return false;
        }
        // After a refusal all further values are dropped, but the parser reads on, so a later
        // syntax error is thrown instead of the depth error.
        return !too_deep;
    };
    Json value = Json::parse(begin, end, limit);
    if (too_deep) {
        value = Json();
        throw Json::out_of_range::create(
            406, "JSON nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", static_cast<Json*>(nullptr));
    }
    return value;
}

bool truthy(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<long long>() != 0;
    case Json::value_t::number_unsigned: return value.get<unsigned long long>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    // A discarded value lands here and counts as true, so test the result of
    // parse_json_or_discarded with is_discarded() first.
    default: return true;
    }
}

namespace {

// Written by hand because dump() without indentation leaves out the spaces: {"a":[1,2]} has to
// read {"a": [1, 2]}.
void write_compact(const Json& value, bool ensure_ascii, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            // Made a Json string first, so that the key gets its quotes and escapes.
            out += Json(it.key()).dump(-1, ' ', ensure_ascii);
            out += ": ";
            write_compact(it.value(), ensure_ascii, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            write_compact(item, ensure_ascii, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', ensure_ascii);
    }
}

}  // namespace

std::string compact_json(const Json& value, bool ensure_ascii) {
    std::string out;
    write_compact(value, ensure_ascii, out);
    return out;
}

std::string pretty_json(const Json& value, bool ensure_ascii) {
    return value.dump(4, ' ', ensure_ascii);
}

std::string printed_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    if (value.is_number()) return num_text(value);
    // Only the outermost value gets the special words: true alone reads True, but a list holding
    // it reads [true].
    return compact_json(value, false);
}

Json parse_json_or_discarded(const std::string& text) {
    try {
        return parse_json(text);
    } catch (const std::exception&) {
        return Json(Json::value_t::discarded);
    }
}

bool parse_json_text(const std::string& text, Json* out, std::string* error) {
    // The library itself skips a leading byte-order mark, so it has to be caught before parsing.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        if (error) *error = "unexpected byte-order mark";
        return false;
    }
    // The assignment happens only after a full parse, so *out keeps its old value on failure.
    try {
        *out = parse_json(text);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

}  // namespace rc

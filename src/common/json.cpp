#include "common/json.h"

namespace rc {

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
    default: return true;
    }
}

namespace {

void write_compact(const Json& value, bool ensure_ascii, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ", ";
            first = false;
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

}  // namespace rc

/*
 * Turns a free-text lighting wish into a sorted list of schedule points, and that list into labels
 * and an export document. calculate_ai_schedule drives the first part: it builds a request, checks
 * the service's reply strictly, and uses the local text parser whenever no usable points come
 * back. Both routes yield the same point shape, so the code after them need not know which one
 * ran. point_values is the shared reading of a point's five channels, used for checking replies as
 * well as for exporting. Nothing is kept between calls apart from the compiled regular
 * expressions.
 */
#include "assistant/ai_schedule.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/console.h"
#include "common/http_client.h"
#include "common/numbers.h"
#include "common/settings.h"

namespace rc {

namespace {

// A digit of any script as its value (the regular expressions below match Unicode digits).
int digits_value(const QString& digits) {
    int value = 0;
    // digitValue gives -1 for a character that is no digit; the lower bound turns that into 0.
    // "45" runs through 4 to 45.
    for (QChar c : digits) value = value * 10 + std::max(0, c.digitValue());
    return value;
}

Json point(long long minute, long long value) {
    return Json{{"min", minute}, {"bright", Json::array({value, value, value, value, value})}};
}

bool is_whole_minute(const Json& v) {
    if (v.is_number_integer()) {
        const auto m = v.get<long long>();
        return m >= 0 && m <= 1439;
    }
    if (v.is_number_unsigned()) return v.get<unsigned long long>() <= 1439;
    // A float passes only without a fraction: 720.0 is accepted, 720.5 is not. The range is tested
    // before the cast, because converting a double too large for the integer type is undefined.
    if (v.is_number_float()) {
        const double m = v.get<double>();
        return m >= 0 && m <= 1439 && m == static_cast<double>(static_cast<long long>(m));
    }
    return false;
}

}  // namespace

const char* const AI_SYSTEM_INSTRUCTION =
    "System Instruction: You are a precise aquarium light programmer. K1=CW, K2=WW, K3=R, K4=G, K5=B.\n"
    "Convert user prompts into chronological timestamps. Convert times to day-minutes (0-1439).\n"
    "Return ONLY a valid raw JSON array (NO markdown ```json blocks!).";

AiServiceConfig AiServiceConfig::from_settings() {
    AiServiceConfig c;
    // Trimming makes a setting of nothing but blanks count as empty, and so as not configured. The
    // time-out and the cancel flag keep their defaults here.
    c.endpoint = setting("AI_ENDPOINT", QString()).trimmed().toStdString();
    c.key = setting("AI_KEY", QString()).trimmed().toStdString();
    return c;
}

std::string ai_request_body(const std::string& text_input) {
    Json body = Json::object();
    Json parts = Json::array();
    parts.push_back(Json{{"text", AI_SYSTEM_INSTRUCTION}});
    parts.push_back(Json{{"text", "User input: " + text_input}});
    body["contents"] = Json::array({Json{{"parts", parts}}});
    body["generationConfig"] = Json{{"responseMimeType", "application/json"}};
    return compact_json(body, true);
}

std::string ai_request_url(const AiServiceConfig& config) {
    // The key is percent-encoded so that a character such as "&" or "+" in it can't split or alter
    // the query. An endpoint that already has a query is continued with "&" instead of "?".
    const QByteArray key = QUrl::toPercentEncoding(QString::fromStdString(config.key));
    const char* joiner = config.endpoint.find('?') == std::string::npos ? "?" : "&";
    return config.endpoint + joiner + "key=" + key.toStdString();
}

std::vector<Json> point_values(const Json& p) {
    std::vector<Json> values;
    const Json* bright = p.is_object() && p.contains("bright") ? &p["bright"] : nullptr;
    if (bright && bright->is_array()) {
        // A nested list is unwrapped one level: [[10, 20]] reads as 10, 20 and is then padded to
        // 10, 20, 0, 0, 0.
        const Json& list = (!bright->empty() && (*bright)[0].is_array()) ? (*bright)[0] : *bright;
        for (const Json& v : list) values.push_back(v);
    }
    while (values.size() < 5) values.push_back(0);
    values.resize(5);
    return values;
}

std::optional<Json> points_from_ai_reply(const std::string& body) {
    try {
        const Json reply = parse_json(body);
        // at() throws when a level of the reply is absent, and the catch below turns that into "no
        // points". The text found here is itself JSON, hence the second parse.
        const Json& text = reply.at("candidates").at(0).at("content").at("parts").at(0).at("text");
        if (!text.is_string()) return std::nullopt;
        const std::string inner = QString::fromStdString(text.get<std::string>()).trimmed().toStdString();
        Json points = parse_json(inner);
        if (!points.is_array() || points.empty()) return std::nullopt;
        for (const Json& p : points) {
            if (!p.is_object() || !p.contains("min") || !is_whole_minute(p["min"])) return std::nullopt;
            // Checks just the five values that will be used: a missing one counts as 0 and passes,
            // a sixth is not looked at. One bad point rejects the whole list.
            for (const Json& v : point_values(p))
                if (!v.is_number()) return std::nullopt;
        }
        return points;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json default_ai_schedule() {
    // Dark at 00:00 and 06:00, 80 % on all five channels at 12:00, dark again at 18:00.
    return Json::array({point(0, 0), point(360, 0),
                        Json{{"min", 720}, {"bright", Json::array({80, 80, 80, 80, 80})}}, point(1080, 0)});
}

Json parse_schedule_locally(const std::string& text_input) {
    static const QRegularExpression time_re(QStringLiteral("(\\d{1,2})(?::(\\d{2}))?"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression percent_re(QStringLiteral("(\\d{1,3})\\s*%"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QString text = QString::fromStdString(text_input);

    std::vector<long long> times;
    for (auto it = time_re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int hour = digits_value(m.captured(1));
        const int minute = m.hasCaptured(2) ? digits_value(m.captured(2)) : 0;
        if (hour > 23 || minute > 59) continue;
        const long long t = hour * 60LL + minute;
        // A time named twice gives one point, so minutes are unique in the local result.
        if (std::find(times.begin(), times.end(), t) == times.end()) times.push_back(t);
    }
    // Times are put in order of the day while percentages stay in the order written, and the two
    // are paired by position below.
    std::sort(times.begin(), times.end());

    std::vector<long long> percents;
    for (auto it = percent_re.globalMatch(text); it.hasNext();) percents.push_back(digits_value(it.next().captured(1)));

    if (times.empty()) return default_ai_schedule();
    Json points = Json::array();
    for (std::size_t i = 0; i < times.size(); ++i) {
        long long p = 0;
        // The first point is always 0, so the first percentage belongs to the second time. With
        // times 8:00, 12:30 and 20:00 and the single percentage 60, the points are 480 at 0, 750
        // at 60 and 1200 at the stand-by value 80; from the fourth time on that value is 0.
        if (i >= 1) {
            if (i - 1 < percents.size()) p = percents[i - 1];
            else p = i == 1 ? 30 : i == 2 ? 80 : 0;
        }
        points.push_back(point(times[i], p));
    }
    return points;
}

void sort_points(Json& points) {
    // Comparing as double lets whole and floating minutes mix. Each point must hold a numeric
    // "min", since at() and get() throw otherwise.
    std::stable_sort(points.begin(), points.end(), [](const Json& a, const Json& b) {
        return a.at("min").get<double>() < b.at("min").get<double>();
    });
}

HttpRequest ai_request(const std::string& text_input, const AiServiceConfig& config) {
    HttpRequest request;
    request.method = "POST";
    request.url = ai_request_url(config);
    request.body = ai_request_body(text_input);
    request.content_type = "application/json";
    request.connect_timeout_s = config.timeout_s;
    request.read_timeout_s = config.timeout_s;
    request.total_timeout_s = config.timeout_s;  // a trickling answer must not hold the request
    request.cancel = config.cancel;
    return request;
}

Json calculate_ai_schedule(const std::string& text_input, const AiServiceConfig& config) {
    std::optional<Json> points;
    const bool configured = !config.endpoint.empty() && !config.key.empty();
    // Checked before any request is built, so a refused endpoint never receives the key; the text
    // then goes to the local parser.
    if (configured && !key_may_travel_to(config.endpoint)) {
        console_line("❌ [AI] Anfrage nicht gesendet: der Schlüssel geht nur über https oder an eine Loopback-Adresse "
                     "(REEFCANVAS_AI_ENDPOINT).");
    } else if (configured) {
        try {
            const HttpResponse reply = http_request(ai_request(text_input, config));
            // No answer, a status outside 200 to 299 and an unusable body all leave the points
            // empty, which selects the local parser below.
            if (reply.answered() && reply.status >= 200 && reply.status < 300) points = points_from_ai_reply(reply.body);
        } catch (const std::exception&) {
            points.reset();
        }
    }
    Json result = points ? std::move(*points) : parse_schedule_locally(text_input);
    // The service may list its points in any order, so sorting happens here for both routes.
    sort_points(result);
    return result;
}

std::string point_time_label(long long minute) {
    // Minute 750 gives 12 and 30, shown as 12:30. The value is not clamped, so the caller passes a
    // minute of the day.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", minute / 60, minute % 60);
    return std::string("⏱ ") + buf;
}

std::string point_values_label(const std::vector<Json>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        char buf[32];
        // A value that can't be read as an integer is shown as 0. The width of three keeps the
        // columns aligned from 0 to 100.
        std::snprintf(buf, sizeof buf, "%3lld%%", to_int(values[i]).value_or(0));
        if (i) out += "    ";
        out += buf;
    }
    return out;
}

std::string ai_base_name(const std::string& prompt) {
    // Counting code points keeps a character outside the basic plane whole. The limit applies
    // before the filter: "Riff 8:00 sanft!" is cut after "sanft" and becomes "Riff800sanft". The
    // result can be empty.
    const QList<uint> code_points = QString::fromStdString(prompt).toUcs4();
    QString base;
    for (qsizetype i = 0; i < std::min<qsizetype>(15, code_points.size()); ++i) {
        const char32_t c = code_points[i];
        if (QChar::isLetterOrNumber(c) || c == U'.' || c == U'_' || c == U'-') base += QString::fromUcs4(&c, 1);
    }
    return base.toStdString();
}

Json ai_export_document(const std::string& base_name, const Json& points) {
    const std::string name = "KI - " + base_name;
    Json steps = Json::array();
    for (const Json& p : points) {
        Json values = Json::array();
        // Goes through point_values, so each step carries exactly five values, whatever the length
        // of the point's own list.
        for (const Json& v : point_values(p)) values.push_back(v);
        steps.push_back(Json{{"minute", p.at("min")}, {"fade", true}, {"values", values}});
    }
    Json mode = Json::object();
    mode["name"] = name;
    mode["description"] = "AI profile generated via Assistant";
    mode["steps"] = steps;
    Json doc = Json::object();
    // Version and timestamp are fixed texts, so equal names and points give equal documents.
    doc["software_version"] = "v3.1-FINAL";
    doc["profile_name"] = name;
    doc["timestamp"] = "2026-06-30";
    doc["modes"] = Json::array({mode});
    return doc;
}

}  // namespace rc

#pragma once
// The schedule assistant's computation: a free-text wish for the day's light becomes a list of
// schedule points {"min": minute of the day, "bright": five channel percentages}. The AI service is
// asked first; without a usable answer a local parser reads the times and percentages written in
// the text, and without any time the fixed four-point default schedule is used.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/http_client.h"
#include "common/json.h"

namespace rc {

// Where the AI service is reached; both empty unless configured (REEFCANVAS_AI_ENDPOINT and
// REEFCANVAS_AI_KEY). Read on the UI thread and handed to the worker by value.
struct AiServiceConfig {
    std::string endpoint;  // URL of the model's generateContent method
    std::string key;       // API key, sent as the query parameter "key"; never logged
    double timeout_s = 6.0;
    // Optional: the request ends soon after this turns true (its job's stop), as a failed one.
    std::shared_ptr<const std::atomic<bool>> cancel;
    static AiServiceConfig from_settings();
};

// The three instruction lines sent ahead of the user's text.
extern const char* const AI_SYSTEM_INSTRUCTION;

// The request body for `text_input`: one-line JSON, non-ASCII escaped.
std::string ai_request_body(const std::string& text_input);

// The request URL: the endpoint with the key appended as the query parameter "key".
std::string ai_request_url(const AiServiceConfig& config);

// The whole request for `text_input`: POST of the body above to that URL, the config's time-out
// for connecting, for each read and for the whole exchange, and the config's cancel flag.
HttpRequest ai_request(const std::string& text_input, const AiServiceConfig& config);

// The point list in a service reply, or nothing when the reply is unusable: not JSON, no
// candidate text, a text that is not JSON, or not a non-empty list of objects whose "min" is a
// whole number 0..1439 and whose shown values (see point_values) are numbers.
std::optional<Json> points_from_ai_reply(const std::string& body);

// The local parser: times and percentages read from the text; the default schedule when the text
// holds no valid time. Points carry integer minutes and five equal integer values.
Json parse_schedule_locally(const std::string& text_input);

// A fresh copy of the four-point default schedule.
Json default_ai_schedule();

// Sorts points by "min", keeping the order of equal minutes.
void sort_points(Json& points);

// Asks the service (blocking, up to the time-outs), falls back as described above and returns the
// sorted, non-empty list. Never throws for a failed request or an unusable reply. Call it from a
// worker thread.
Json calculate_ai_schedule(const std::string& text_input, const AiServiceConfig& config);

// ---- Review and export rules ----------------------------------------------------------------

// The five values a point shows and imports: its "bright" (the inner list when the first element
// is itself a list; five zeros when missing or not a list), padded with 0 to five, first five kept.
// The values are returned as they are (not converted, not clamped).
std::vector<Json> point_values(const Json& point);

// "⏱ HH:MM" of a minute of the day.
std::string point_time_label(long long minute);
// The five values as integers, each "%3d%%", joined by four blanks (36 characters for five).
std::string point_values_label(const std::vector<Json>& values);

// The export file's base name: among the first 15 characters (code points) of the prompt, the
// letters and digits of any script and ".", "_", "-", in order.
std::string ai_base_name(const std::string& prompt);

// The export document for the points under the mode name "KI - " + base name.
Json ai_export_document(const std::string& base_name, const Json& points);

}  // namespace rc

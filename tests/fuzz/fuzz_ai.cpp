// The AI service's answer to a schedule wish, what the review shows of its points, and the local
// parser of the wish text.
#include "assistant/ai_schedule.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = rc::fuzz::bytes(data, size);
    if (std::optional<rc::Json> points = rc::points_from_ai_reply(body)) {
        rc::sort_points(*points);
        for (const rc::Json& point : *points) {
            (void)rc::point_time_label(point["min"].get<long long>());
            (void)rc::point_values_label(rc::point_values(point));
        }
        (void)rc::ai_export_document(rc::ai_base_name(body), *points);
    }
    rc::Json local = rc::parse_schedule_locally(body);
    rc::sort_points(local);
    return 0;
}

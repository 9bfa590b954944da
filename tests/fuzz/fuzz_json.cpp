// The one JSON parse for outside text, and what the program does with a parsed document next
// (the one-line and indented forms, printed text, truth, a copy).
#include "common/json.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = rc::fuzz::bytes(data, size);
    rc::Json doc;
    std::string error;
    if (rc::parse_json_text(text, &doc, &error)) {
        const rc::Json copy = doc;
        (void)rc::compact_json(copy, true);
        (void)rc::compact_json(copy, false);
        (void)rc::pretty_json(copy);
        (void)rc::printed_text(copy);
        (void)rc::truthy(copy);
    }
    try {
        (void)rc::parse_json(text);
    } catch (const std::exception&) {
    }
    return 0;
}

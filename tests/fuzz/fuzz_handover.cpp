// The restart's hand-over as the new start reads it: the one JSON parse, then the reader under the
// start's mark ("0123abcd", which the seeds carry), and a document written again from what was read.
#include "common/json.h"
#include "fuzz_input.h"
#include "model/restart_handover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rc::Json doc;
    if (!rc::parse_json_text(rc::fuzz::bytes(data, size), &doc)) return 0;
    try {
        const rc::RestartHandover h = rc::read_restart_handover(doc, "0123abcd");
        (void)rc::pretty_json(rc::restart_handover_document(h, "0123abcd"));
    } catch (const rc::ModelError&) {
    }
    return 0;
}

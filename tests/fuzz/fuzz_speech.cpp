// The speech service's answer to a dictation.
#include "assistant/dictation.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)rc::transcript_from_reply(rc::fuzz::bytes(data, size));
    return 0;
}

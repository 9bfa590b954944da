// A board's raw-REPL reply as read from the serial port.
#include "fuzz_input.h"
#include "link/raw_repl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const rc::RawReplReply reply = rc::parse_raw_reply(rc::fuzz::qbytes(data, size));
    (void)reply.ok();
    (void)reply.problem();
    return 0;
}

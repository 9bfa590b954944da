// The weather service's answer as curl printed it.
#include "effects/weather_sync.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)rc::parse_weather_reply(0, rc::fuzz::bytes(data, size));
    return 0;
}

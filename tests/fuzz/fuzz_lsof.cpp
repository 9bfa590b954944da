// lsof's "-F pcu" field output about who holds a serial port.
#include "analysis/serial_ports.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)rc::parse_lsof_fields(rc::fuzz::text(data, size)).to_json();
    return 0;
}

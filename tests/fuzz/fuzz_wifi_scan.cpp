// The system's Wi-Fi listing: nmcli's terse output (and the netsh and airport readers).
#include "fuzz_input.h"
#include "link/wifi_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString output = rc::fuzz::text(data, size);
    (void)rc::parse_nmcli_ssids(output);
    QString error;
    (void)rc::parse_netsh_ssids(output, &error);
    (void)rc::parse_airport_ssids(output);
    return 0;
}

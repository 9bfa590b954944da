/*
 * Posts the time body to the controller and reports the outcome as host log lines. A first post
 * that ends with status 0 starts a recovery: the computer's own address gives a /24 prefix, the
 * sweep looks there for the telemetry marker, and the same body is posted a second and last time
 * to the address found. Host access and the callback are handed over through with_host_on_ui.
 */
#include "link/clock_sync.h"

#include "common/http_client.h"
#include "link/clock.h"
#include "link/controller_http.h"
#include "link/discovery.h"
#include "link/hardware_network.h"

namespace rc {

namespace {

HttpResponse post_sync(const std::string& address, const std::string& body) {
    return controller_http("POST", address, "/api/sync_time", body, 2.0);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void run_clock_sync(const std::string& address, const std::string& body, const std::weak_ptr<LinkHost>& host,
                    std::function<void()> on_synced) {
    // Text and level are copied into the posted closure, because this function may have returned
    // before the UI thread runs it.
    const auto log = [&host](QString line, const char* level) {
        with_host_on_ui(host, [line = std::move(line), lvl = QString::fromLatin1(level)](LinkHost& h) { h.log(line, lvl); });
    };
    const auto synced = [&] {
        // Posted through the host as well, so the callback is skipped once the host is gone.
        if (on_synced) with_host_on_ui(host, [on_synced](LinkHost&) { on_synced(); });
    };

    const HttpResponse first = post_sync(address, body);
    if (first.status == 200) {
        const RtcReadBack rtc = read_rtc_answer(first.body);
        if (rtc.kind == RtcReadBack::Clock) log(QStringLiteral("⏰ VuvoDIV RTC gesetzt: ") + q(rtc.text), "ok");
        else if (rtc.kind == RtcReadBack::Missing) log(QStringLiteral("⚠ VuvoDIV Antwort ohne RTC Readback."), "warn");
        else log(QStringLiteral("⚠ RTC Readback Fehler: ") + q(rtc.text), "warn");
        log(QStringLiteral("✓ Hardware: Time synced to VuvoDIV (") + q(address) + QStringLiteral(")."), "ok");
        synced();
        return;
    }
    // Any HTTP status shows that something answers at this address, so no search starts and the
    // error is final.
    if (first.status != 0) {
        log(QStringLiteral("⚠ Time Sync HTTP %1 (").arg(first.status) + q(address) + QStringLiteral(")"), "warn");
        return;
    }
    log(QStringLiteral("⚠ Time Sync failed (") + q(address) + QStringLiteral("), searching controller: ") + q(first.error), "warn");

    const std::optional<std::string> pc_ip = own_ipv4_address();
    const std::optional<std::string> prefix = pc_ip ? subnet_prefix(*pc_ip) : std::nullopt;
    const std::optional<std::string> found =
        sweep_for_telemetry(sweep_addresses(prefix.value_or(lan_fallback_prefix()), prefix ? *pc_ip : std::string()));
    if (!found) {
        log(QStringLiteral("❌ Connection timeout to ESP32 (") + q(address) + QStringLiteral("): Node unreachable."), "err");
        return;
    }
    // Posted before the retry, so the field gets the found address even when the second post
    // fails.
    with_host_on_ui(host, [ip = q(*found)](LinkHost& h) { h.write_address_field(ip, false); });
    log(QStringLiteral("📶 [GUI] IP-Feld automatisch auf neue Heimnetz-IP ") + q(*found) + QStringLiteral(" umgestellt!"), "ok");
    const HttpResponse retry = post_sync(*found, body);
    if (retry.status == 200) {
        log(QStringLiteral("✓ Hardware: Time synced after IP recovery (") + q(*found) + QStringLiteral(")."), "ok");
        synced();
    } else if (retry.status != 0) {
        log(QStringLiteral("⚠ Time Sync HTTP %1 (").arg(retry.status) + q(*found) + QStringLiteral(")"), "warn");
    } else {
        log(QStringLiteral("⚠ Time sync after IP recovery failed: ") + q(retry.error), "warn");
    }
}

}  // namespace rc

// Board analysis hot spots: the firmware signature scan over the 256 KiB app0 probe, the
// partition-table decode, and reading esptool's image-info text.
#include <QByteArray>
#include <QFile>
#include <benchmark/benchmark.h>

#include "analysis/firmware_image.h"
#include "analysis/hardware_analyzer.h"

namespace {

// Feeds three analysis routines from inputs made before the timed loop, so building the probe
// bytes, filling the table and reading the file are not timed. Each result goes through
// DoNotOptimize, which keeps the compiler from dropping the call.
QByteArray probe_data(bool with_hit) {
    QByteArray data(0x40000, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = char("MicroPython firmware bytes \x01\x02\xE9"[i % 30]);
    // The text goes in 256 bytes before the end of the probe, and replaces exactly its own 14
    // bytes, so the size stays 0x40000.
    if (with_hit) data.replace(0x3FF00, 14, "preset_manager");
    return data;
}

void BM_SignatureScan256KiB(benchmark::State& state) {
    const QByteArray data = probe_data(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(rc::scan_firmware_signatures(data));
}
BENCHMARK(BM_SignatureScan256KiB)->Arg(0)->Arg(1);

void BM_PartitionDecode(benchmark::State& state) {
    QByteArray region(0xC00, char(0xFF));
    for (int slot = 0; slot < 8; ++slot) {
        QByteArray s(32, '\0');
        s[0] = char(0xAA);
        s[1] = char(0x50);
        s[4] = char(slot);
        s.replace(12, 5, "app00");
        // Each entry covers its own 32 bytes, slot 3 for instance bytes 96 to 127; everything from
        // byte 256 on stays 0xFF.
        region.replace(slot * 32, 32, s);
    }
    for (auto _ : state) benchmark::DoNotOptimize(rc::decode_partition_table(region));
}
BENCHMARK(BM_PartitionDecode);

void BM_ImageInfoParse(benchmark::State& state) {
    QFile f(QStringLiteral(REEFCANVAS_BENCH_SIM "/esptool/image-info.stdout"));
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    for (auto _ : state) benchmark::DoNotOptimize(rc::parse_esptool_output(text));
}
BENCHMARK(BM_ImageInfoParse);

}  // namespace

BENCHMARK_MAIN();

// esptool's chip-id and flash-id output: the chip detector's reading and the board analysis's
// identity record (its tool runs answered with the input), chip family and PWM capability.
#include <QFile>
#include <QTemporaryDir>

#include "analysis/hardware_analyzer.h"
#include "fuzz_input.h"
#include "provisioning/hardware_detector.h"

namespace {

// The analysis with its esptool runs answered from the input: chip-id gets the first half,
// flash-id the second.
struct AnsweredAnalyzer : rc::HardwareAnalyzer {
    QString chip_text, flash_text;
    rc::CommandResult run(const QStringList& command, std::optional<double>) override {
        rc::CommandResult r;
        r.stdout_text = command.contains(QStringLiteral("chip-id")) ? chip_text : flash_text;
        return r;
    }
};

}  // namespace

// A stand-in `esptool` first on PATH: the analysis finds its launcher at once instead of asking
// Python for the module on every input (the runs themselves are answered above).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir bin;
    QFile tool(bin.filePath(QStringLiteral("esptool")));
    if (tool.open(QIODevice::WriteOnly)) {
        tool.write("#!/bin/sh\nexit 1\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString output = rc::fuzz::text(data, size);
    (void)rc::HardwareDetector::_normalize_chip(output);
    (void)rc::HardwareDetector::_extract_mac(output);
    static AnsweredAnalyzer analyzer;
    analyzer.chip_text = rc::fuzz::text(data, size / 2);
    analyzer.flash_text = rc::fuzz::text(data + size / 2, size - size / 2);
    const rc::Json identity = analyzer.analyze_esptool(QStringLiteral("/dev/ttyUSB0"));
    const rc::Json& chip = identity["parsed"]["chip_name"];
    const std::optional<QString> name = chip.is_string() ? std::optional<QString>(QString::fromStdString(chip.get<std::string>())) : std::nullopt;
    (void)rc::HardwareAnalyzer::get_esp_family(name);
    (void)analyzer.analyze_pwm(name);
    return 0;
}

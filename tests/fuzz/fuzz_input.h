#pragma once
// What every harness shares: the libFuzzer entry points and the input as the program's parsers
// take it. A harness feeds one input to the same parsing code the program runs on outside bytes;
// only a crash, a sanitizer report or a hang is a finding.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace rc::fuzz {

inline std::string bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }
inline QByteArray qbytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
// A child's output as the program reads it (UTF-8, invalid sequences replaced).
inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)); }

}  // namespace rc::fuzz

#pragma once
// The two audio components dictation uses, PortAudio for the microphone and libFLAC++ for the
// encoding of the phrase, in a library that dictation loads on its first use: the audio libraries
// come with it then, not at the program's start. Nothing here throws; failures come back as text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rc {

struct AudioCodecsTable {
    int version;
    // Opens and starts the default input device (its default rate, mono, 16 bit); the stream, or
    // nullptr with the reason.
    void* (*open_microphone)(int* sample_rate, std::string* error);
    // Reads exactly `frames` samples; false with the reason when the device fails.
    bool (*read_microphone)(void* stream, std::int16_t* block, std::size_t frames, std::string* error);
    void (*close_microphone)(void* stream);
    // The samples as a FLAC stream (mono, 16 bit); false with the reason when encoding fails.
    bool (*encode_flac)(const std::int16_t* samples, std::size_t count, int sample_rate, std::string* out,
                        std::string* error);
};

inline constexpr int kAudioCodecsVersion = 1;
inline constexpr const char* kAudioCodecsLibrary = "libreefcanvas_audio.so";
inline constexpr const char* kAudioCodecsEntry = "reefcanvas_audio_codecs_table";

}  // namespace rc

extern "C" const rc::AudioCodecsTable* reefcanvas_audio_codecs_table();

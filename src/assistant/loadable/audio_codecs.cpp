// The two audio components dictation uses: PortAudio for the microphone, libFLAC++ for the
// encoding of the phrase into memory. Built as its own library, loaded on dictation's first use.
#include "assistant/loadable/audio_codecs.h"

#include <FLAC++/encoder.h>
#include <portaudio.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

namespace rc {

namespace {

// Stays inside this library: reporting() turns it into text before control returns through the
// table.
struct AudioFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Owns one PortAudio initialization and the stream opened under it, from construction to
// destruction.
class PortAudioSource {
public:
    PortAudioSource() {
        // Thrown outside the try block, because a failed Pa_Initialize must not be matched by
        // Pa_Terminate.
        if (Pa_Initialize() != paNoError) throw AudioFailure("audio layer unavailable");
        try {
            const PaDeviceIndex device = Pa_GetDefaultInputDevice();
            if (device == paNoDevice) throw AudioFailure("no input device");
            const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
            if (!info) throw AudioFailure("no input device");
            rate_ = static_cast<int>(info->defaultSampleRate);
            PaStreamParameters params{};
            params.device = device;
            params.channelCount = 1;
            params.sampleFormat = paInt16;
            params.suggestedLatency = info->defaultLowInputLatency;
            // Passing no callback opens the stream in blocking mode, which Pa_ReadStream needs.
            // The 1024 frames are the device buffer's size and don't limit how many frames read()
            // may ask for.
            if (Pa_OpenStream(&stream_, &params, nullptr, info->defaultSampleRate, 1024, paClipOff, nullptr,
                              nullptr) != paNoError)
                throw AudioFailure("cannot open the input device");
            if (Pa_StartStream(stream_) != paNoError) throw AudioFailure("cannot start the input device");
        } catch (...) {
            // A constructor that throws gets no destructor call, so the stream and the
            // initialization are released here.
            close();
            throw;
        }
    }
    ~PortAudioSource() { close(); }

    int sample_rate() const { return rate_; }

    void read(std::int16_t* block, std::size_t frames) {
        const PaError err = Pa_ReadStream(stream_, block, static_cast<unsigned long>(frames));
        // An overflow means that earlier input was dropped, but the block is still filled, so
        // recording goes on with a gap.
        if (err != paNoError && err != paInputOverflowed) throw AudioFailure(Pa_GetErrorText(err));
    }

private:
    // The stream has to be closed before PortAudio is terminated. The null pointer and the flag
    // make a second call do nothing.
    void close() {
        if (stream_) {
            Pa_StopStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        if (!terminated_) {
            Pa_Terminate();
            terminated_ = true;
        }
    }
    PaStream* stream_ = nullptr;
    int rate_ = 0;
    bool terminated_ = false;
};

// Collects the encoder's output in memory; seeking lets it complete STREAMINFO at the end.
class MemoryEncoder : public FLAC::Encoder::Stream {
public:
    std::string bytes;

protected:
    ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t count, uint32_t,
                                                    uint32_t) override {
        // Grows only when a write passes the end. After a seek back to 8, writing 34 bytes into a
        // 5000-byte stream overwrites bytes 8 to 41 and leaves the size alone.
        if (pos_ + count > bytes.size()) bytes.resize(pos_ + count);
        std::memcpy(bytes.data() + pos_, buffer, count);
        pos_ += count;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override {
        // An offset equal to the size is valid: the next write then appends.
        if (offset > bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        pos_ = static_cast<std::size_t>(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }
    ::FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64* offset) override {
        *offset = pos_;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

private:
    std::size_t pos_ = 0;
};

std::string encode(const std::int16_t* samples, std::size_t count, int sample_rate) {
    MemoryEncoder encoder;
    // The encoder accepts these settings only before init(); the chain stops at the first one
    // refused.
    bool ok = encoder.set_channels(1) && encoder.set_bits_per_sample(16) &&
              encoder.set_sample_rate(static_cast<uint32_t>(sample_rate)) && encoder.set_compression_level(5) &&
              encoder.set_total_samples_estimate(count);
    if (!ok || encoder.init() != FLAC__STREAM_ENCODER_INIT_STATUS_OK) throw AudioFailure("FLAC encoder set-up failed");
    std::vector<FLAC__int32> chunk;
    // libFLAC takes 32-bit samples, so the input is widened chunk by chunk: 10000 samples go in as
    // 4096, 4096 and 1808. With one channel, the interleaved count equals the sample count.
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min<std::size_t>(4096, count - done);
        chunk.assign(samples + done, samples + done + n);
        if (!encoder.process_interleaved(chunk.data(), static_cast<uint32_t>(n))) {
            encoder.finish();
            throw AudioFailure("FLAC encoding failed");
        }
        done += n;
    }
    // finish() writes out the last frame and seeks back to complete STREAMINFO, so the bytes are
    // whole only after it succeeds.
    if (!encoder.finish()) throw AudioFailure("FLAC encoding failed");
    return std::move(encoder.bytes);
}

// Runs fn; the text of what it throws goes to *error.
template <typename Fn>
bool reporting(std::string* error, Fn&& fn) {
    // Nothing may be thrown past this point, since the callers reach these functions through plain
    // function pointers.
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "unknown error";
    }
    return false;
}

void* open_microphone(int* sample_rate, std::string* error) {
    // Stays null when the constructor throws, so the pointer alone tells the caller whether
    // opening worked.
    PortAudioSource* source = nullptr;
    reporting(error, [&] {
        source = new PortAudioSource();
        if (sample_rate) *sample_rate = source->sample_rate();
    });
    return source;
}

bool read_microphone(void* stream, std::int16_t* block, std::size_t frames, std::string* error) {
    return reporting(error, [&] { static_cast<PortAudioSource*>(stream)->read(block, frames); });
}

// Ends the handle's life; it must not be read or closed again afterwards.
void close_microphone(void* stream) { delete static_cast<PortAudioSource*>(stream); }

bool encode_flac(const std::int16_t* samples, std::size_t count, int sample_rate, std::string* out, std::string* error) {
    // *out is assigned only once encoding has succeeded, so a failure leaves it as it was.
    return reporting(error, [&] { *out = encode(samples, count, sample_rate); });
}

// The initializers are positional and must keep the order of the struct's members.
const AudioCodecsTable table{kAudioCodecsVersion, &open_microphone, &read_microphone, &close_microphone, &encode_flac};

}  // namespace

}  // namespace rc

// The name must match kAudioCodecsEntry. C linkage keeps it unmangled, and default visibility
// exports it for the lookup by name.
extern "C" __attribute__((visibility("default"))) const rc::AudioCodecsTable* reefcanvas_audio_codecs_table() {
    return &rc::table;
}

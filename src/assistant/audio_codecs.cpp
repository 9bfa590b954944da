// The two audio components dictation uses: PortAudio for the microphone, libFLAC++ for the
// encoding of the phrase into memory.
#include <FLAC++/encoder.h>
#include <portaudio.h>

#include <algorithm>
#include <cstring>

#include "assistant/dictation.h"

namespace rc {

namespace {

class PortAudioSource : public SampleSource {
public:
    PortAudioSource() {
        if (Pa_Initialize() != paNoError) throw DictationError("audio layer unavailable");
        try {
            const PaDeviceIndex device = Pa_GetDefaultInputDevice();
            if (device == paNoDevice) throw DictationError("no input device");
            const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
            if (!info) throw DictationError("no input device");
            rate_ = static_cast<int>(info->defaultSampleRate);
            PaStreamParameters params{};
            params.device = device;
            params.channelCount = 1;
            params.sampleFormat = paInt16;
            params.suggestedLatency = info->defaultLowInputLatency;
            if (Pa_OpenStream(&stream_, &params, nullptr, info->defaultSampleRate, 1024, paClipOff, nullptr,
                              nullptr) != paNoError)
                throw DictationError("cannot open the input device");
            if (Pa_StartStream(stream_) != paNoError) throw DictationError("cannot start the input device");
        } catch (...) {
            close();
            throw;
        }
    }
    ~PortAudioSource() override { close(); }

    int sample_rate() const override { return rate_; }

    void read(std::vector<std::int16_t>& block, std::size_t frames) override {
        block.resize(frames);
        const PaError err = Pa_ReadStream(stream_, block.data(), static_cast<unsigned long>(frames));
        if (err != paNoError && err != paInputOverflowed) throw DictationError(Pa_GetErrorText(err));
    }

private:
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
        if (pos_ + count > bytes.size()) bytes.resize(pos_ + count);
        std::memcpy(bytes.data() + pos_, buffer, count);
        pos_ += count;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override {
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

}  // namespace

std::unique_ptr<SampleSource> open_default_microphone() { return std::make_unique<PortAudioSource>(); }

std::string encode_flac(const std::vector<std::int16_t>& samples, int sample_rate) {
    MemoryEncoder encoder;
    bool ok = encoder.set_channels(1) && encoder.set_bits_per_sample(16) &&
              encoder.set_sample_rate(static_cast<uint32_t>(sample_rate)) && encoder.set_compression_level(5) &&
              encoder.set_total_samples_estimate(samples.size());
    if (!ok || encoder.init() != FLAC__STREAM_ENCODER_INIT_STATUS_OK) throw DictationError("FLAC encoder set-up failed");
    std::vector<FLAC__int32> chunk;
    for (std::size_t done = 0; done < samples.size();) {
        const std::size_t n = std::min<std::size_t>(4096, samples.size() - done);
        chunk.assign(samples.begin() + static_cast<std::ptrdiff_t>(done),
                     samples.begin() + static_cast<std::ptrdiff_t>(done + n));
        if (!encoder.process_interleaved(chunk.data(), static_cast<uint32_t>(n))) {
            encoder.finish();
            throw DictationError("FLAC encoding failed");
        }
        done += n;
    }
    if (!encoder.finish()) throw DictationError("FLAC encoding failed");
    return std::move(encoder.bytes);
}

}  // namespace rc

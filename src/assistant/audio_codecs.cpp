// The microphone and the FLAC encoder of dictation, from the audio library loaded on first use
// (assistant/loadable/audio_codecs). When it cannot be loaded, each fails as its component would.
#include <string>
#include <vector>

#include "assistant/dictation.h"
#include "assistant/loadable/audio_codecs.h"
#include "common/loadable_library.h"

namespace rc {

namespace {

const AudioCodecsTable* codecs() {
    return loadable_table<AudioCodecsTable>(kAudioCodecsLibrary, kAudioCodecsEntry, kAudioCodecsVersion);
}

class Microphone : public SampleSource {
public:
    Microphone(const AudioCodecsTable* codecs, void* stream, int rate) : codecs_(codecs), stream_(stream), rate_(rate) {}
    ~Microphone() override { codecs_->close_microphone(stream_); }

    int sample_rate() const override { return rate_; }

    void read(std::vector<std::int16_t>& block, std::size_t frames) override {
        block.resize(frames);
        std::string error;
        if (!codecs_->read_microphone(stream_, block.data(), frames, &error)) throw DictationError(error);
    }

private:
    const AudioCodecsTable* codecs_;
    void* stream_;
    int rate_;
};

}  // namespace

std::unique_ptr<SampleSource> open_default_microphone() {
    const AudioCodecsTable* table = codecs();
    // Without the audio library there is no audio layer.
    if (!table) throw DictationError("audio layer unavailable");
    int rate = 0;
    std::string error;
    void* stream = table->open_microphone(&rate, &error);
    if (!stream) throw DictationError(error);
    return std::make_unique<Microphone>(table, stream, rate);
}

std::string encode_flac(const std::vector<std::int16_t>& samples, int sample_rate) {
    const AudioCodecsTable* table = codecs();
    if (!table) throw DictationError("FLAC encoder set-up failed");
    std::string out, error;
    if (!table->encode_flac(samples.data(), samples.size(), sample_rate, &out, &error)) throw DictationError(error);
    return out;
}

}  // namespace rc

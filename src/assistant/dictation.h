#pragma once
// Dictation without widgets: one phrase from a sample source, found by its loudness, encoded as
// FLAC in memory and transcribed in German by the speech-to-text service.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// Mono 16-bit audio from a device or, in tests, from a file.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    virtual int sample_rate() const = 0;
    // Fills `block` with exactly `frames` samples; throws DictationError when the device fails.
    virtual void read(std::vector<std::int16_t>& block, std::size_t frames) = 0;
};

struct DictationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Listening inside a job whose stop came (this_job_stop()): the phrase is given up, unreported.
struct DictationStopped {};

// Opens the default input device through PortAudio (device's default rate, mono, 16 bit).
// Throws DictationError when there is none or it cannot be opened.
std::unique_ptr<SampleSource> open_default_microphone();

// Where dictation takes its audio from: the default microphone unless a test installs another
// source. An empty factory restores the microphone.
using SampleSourceFactory = std::function<std::unique_ptr<SampleSource>()>;
void set_sample_source_factory(SampleSourceFactory factory);
std::unique_ptr<SampleSource> open_sample_source();

// Phrase detection settings (seconds, except the energy level).
struct RecognizerSettings {
    double pause_threshold = 2.5;         // quiet audio after speech that ends the phrase
    double non_speaking_duration = 1.5;   // quiet audio kept at both ends of the phrase
    double energy_threshold = 300;        // start value, moved by the calibration
    double calibration = 0.8;             // ambient noise measured after opening
    double listen_timeout = 7.0;          // longest wait for speech to begin
    double phrase_time_limit = 25.0;      // longest phrase, counted from the start of speech
    std::size_t block_frames = 1024;      // samples per loudness measurement
};

// Root mean square of a block of samples.
double block_energy(const std::int16_t* samples, std::size_t count);

// The phrase recorded by listen_for_phrase.
struct Phrase {
    std::vector<std::int16_t> samples;
    int sample_rate = 0;
    double energy_threshold = 0;   // after the calibration
    std::size_t samples_read = 0;  // everything read from the source, calibration included
};

// Calibrates, waits for speech and records one phrase, all counted in samples. Nothing when no
// speech begins within the listen time-out. Throws DictationError when the source fails, and
// DictationStopped once the job it runs in is stopped.
std::optional<Phrase> listen_for_phrase(SampleSource& source, const RecognizerSettings& settings = {});

// The samples as a FLAC stream (mono, 16 bit) with the sample count in its STREAMINFO.
std::string encode_flac(const std::vector<std::int16_t>& samples, int sample_rate);

// The speech-to-text service; the endpoint comes from REEFCANVAS_SPEECH_ENDPOINT and the key
// from REEFCANVAS_SPEECH_KEY (empty by default: dictation then stops with a log line).
struct SpeechServiceConfig {
    std::string endpoint;
    std::string key;  // never logged
    std::string language = "de-DE";
    double timeout_s = 10.0;
    static SpeechServiceConfig from_settings();
};

// The best transcript of the service's reply (lines of JSON results), or nothing.
std::optional<std::string> transcript_from_reply(const std::string& body);

// A phrase of at most 25 s gives a few hundred characters. A transcript longer than this is cut
// to its first characters before it reaches the prompt box: the box would hold the window for
// seconds laying out a transcript of a megabyte, the more so as one unbroken word.
inline constexpr std::size_t kMostTranscriptChars = 10000;
// Cuts UTF-8 `text` to its first `most` characters (code points); returns how many were cut off.
std::size_t cut_transcript(std::string& text, std::size_t most = kMostTranscriptChars);

// Sends the FLAC phrase; the best transcript, or nothing when the request fails or the service
// understood nothing.
std::optional<std::string> transcribe(const std::string& flac, int sample_rate, const SpeechServiceConfig& config);

// Within its scope, descriptor 2 points at the null device; the previous descriptor is back when
// the scope ends. Throws DictationError when the redirection cannot be set up.
class ignore_stderr {
public:
    ignore_stderr();
    ~ignore_stderr();
    ignore_stderr(const ignore_stderr&) = delete;
    ignore_stderr& operator=(const ignore_stderr&) = delete;

private:
    int saved_ = -1;
};

// What a dictation run reports; each is called on the worker thread.
struct DictationHooks {
    std::function<void(const QString& text, bool busy)> status;  // the status ring
    std::function<void(const std::string& transcript)> transcript;
    std::function<void(const QString& message, const QString& level)> log;
};

// The worker's body: busy status, the phrase (inside ignore_stderr), the service request, the
// transcript (cut by cut_transcript, with a log line saying how much was left out), and always
// the idle status at the end. Never throws.
void _record_thread(const SpeechServiceConfig& config, const DictationHooks& hooks,
                    const RecognizerSettings& settings = {});

}  // namespace rc

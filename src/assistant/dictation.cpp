/*
 * Turns one spoken phrase into text. The worker body opens a sample source, lets the listener cut
 * a phrase out of it by loudness, encodes that as FLAC, posts it to the speech service and passes
 * the shortened transcript to a hook. Stages give up through an empty optional or an exception,
 * and the worker body turns both into reports, so its caller deals only with the hooks. Shared by
 * the whole process are the source factory, kept under a mutex, and descriptor 2, which is
 * redirected while the source is open.
 */
#include "assistant/dictation.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "common/console.h"
#include "common/http_client.h"
#include "common/jobs.h"
#include "common/json.h"
#include "common/settings.h"

namespace rc {

namespace {

// Why a plain-http endpoint away from this machine gets no request: the key travels in its query.
constexpr const char* kKeyOnlyOverHttps =
    "Der Schlüssel geht nur über https oder an eine Loopback-Adresse (REEFCANVAS_SPEECH_ENDPOINT)";

std::mutex factory_mutex;
SampleSourceFactory& factory_slot() {
    static SampleSourceFactory factory;
    return factory;
}

// At 16000 Hz, 0.8 s gives 12800 samples. The seconds must not be negative, since the unsigned
// cast would turn them into a huge count.
std::size_t samples_of(double seconds, int rate) {
    return static_cast<std::size_t>(std::llround(seconds * rate));
}

}  // namespace

void set_sample_source_factory(SampleSourceFactory factory) {
    std::lock_guard<std::mutex> lock(factory_mutex);
    factory_slot() = std::move(factory);
}

std::unique_ptr<SampleSource> open_sample_source() {
    SampleSourceFactory factory;
    {
        std::lock_guard<std::mutex> lock(factory_mutex);
        // Only the copy is made under the lock. Opening a device can be slow, and a factory that
        // itself installs another one would deadlock if called with the mutex held.
        factory = factory_slot();
    }
    return factory ? factory() : open_default_microphone();
}

double block_energy(const std::int16_t* samples, std::size_t count) {
    if (count == 0) return 0.0;
    double sum = 0.0;
    // Summed as double because squares of 16-bit samples soon exceed 32 bits. The samples 300 and
    // -400 give sqrt(250000 / 2), about 354.
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

std::optional<Phrase> listen_for_phrase(SampleSource& source, const RecognizerSettings& s) {
    const int rate = source.sample_rate();
    if (rate <= 0) throw DictationError("no sample rate");
    // A block size of zero would make no progress in the loops below, so at least one sample is
    // read at a time.
    const std::size_t block_size = std::max<std::size_t>(1, s.block_frames);
    Phrase phrase;
    phrase.sample_rate = rate;
    std::vector<std::int16_t> block;
    const StopToken stop = this_job_stop();
    // Every read goes through here, so a stop takes effect before the next block: at 16000 Hz and
    // 1024 frames, after about 64 ms of audio.
    auto read = [&](std::size_t frames) {
        if (stop.stop_requested()) throw DictationStopped{};
        source.read(block, frames);
        if (block.size() != frames) throw DictationError("short read");
        phrase.samples_read += frames;
        return block_energy(block.data(), frames);
    };

    // Ambient noise: the threshold moves towards 1.5 times the measured loudness, block by block.
    double threshold = s.energy_threshold;
    for (std::size_t done = 0, total = samples_of(s.calibration, rate); done < total;) {
        const std::size_t n = std::min(block_size, total - done);
        const double energy = read(n);
        // The damping depends on the block's duration, so the block size hardly matters. Over 0.8
        // s the start value keeps 0.15^0.8, about 0.22, of its weight: from 300, with steady noise
        // of 100, the threshold ends near 183.
        const double damping = std::pow(0.15, static_cast<double>(n) / rate);
        threshold = threshold * damping + energy * 1.5 * (1.0 - damping);
        done += n;
    }
    phrase.energy_threshold = threshold;

    // Wait for speech, keeping the latest quiet audio to put in front of the phrase.
    const std::size_t keep = samples_of(s.non_speaking_duration, rate);
    std::deque<std::int16_t> lead;
    for (std::size_t waited = 0;;) {
        // Tested before the read, so the wait can overrun by part of a block: 7 s at 16000 Hz is
        // 112000 samples, and the 110th block ends at 112640. Speech in that last block still
        // counts.
        if (waited >= samples_of(s.listen_timeout, rate)) return std::nullopt;
        const double energy = read(block_size);
        waited += block_size;
        if (energy > threshold) break;
        lead.insert(lead.end(), block.begin(), block.end());
        while (lead.size() > keep) lead.pop_front();
    }
    phrase.samples.assign(lead.begin(), lead.end());
    // The quiet lead is left out of the phrase's length, so it doesn't use up the time limit.
    const std::size_t phrase_start = phrase.samples.size();
    phrase.samples.insert(phrase.samples.end(), block.begin(), block.end());

    // Record until enough quiet audio follows the speech or the phrase reaches its limit.
    const std::size_t limit = samples_of(s.phrase_time_limit, rate);
    const std::size_t pause = samples_of(s.pause_threshold, rate);
    std::size_t quiet = 0;
    for (;;) {
        const std::size_t length = phrase.samples.size() - phrase_start;
        // The resize matters when the first speech block alone is longer than the limit. Later
        // reads are shortened to what remains, so they end exactly on it.
        if (length >= limit) {
            phrase.samples.resize(phrase_start + limit);
            break;
        }
        const std::size_t n = std::min(block_size, limit - length);
        const double energy = read(n);
        phrase.samples.insert(phrase.samples.end(), block.begin(), block.end());
        // Counts one unbroken run of quiet samples; a single louder block starts it again from
        // zero.
        quiet = energy > threshold ? 0 : quiet + n;
        if (quiet >= pause) break;
    }
    // With the default settings at 16000 Hz, the pause of 40000 samples is reached after 40
    // blocks, 40960 samples. 24000 of them stay and 16960 are cut. The cut can't reach the first
    // speech block, because quiet counts only what was read after it.
    if (quiet > keep) phrase.samples.resize(phrase.samples.size() - (quiet - keep));
    return phrase;
}

// Only the endpoint and the key are read from the settings; language and time-out keep their
// member defaults.
SpeechServiceConfig SpeechServiceConfig::from_settings() {
    SpeechServiceConfig c;
    c.endpoint = setting("SPEECH_ENDPOINT", QStringLiteral("https://www.google.com/speech-api/v2/recognize"))
                     .trimmed()
                     .toStdString();
    c.key = setting("SPEECH_KEY", QString()).trimmed().toStdString();
    return c;
}

std::optional<std::string> transcript_from_reply(const std::string& body) {
    std::size_t start = 0;
    while (start <= body.size()) {
        // On the last line find() returns npos, which is clamped to the body's size; start then
        // moves past the size and the loop ends.
        const std::size_t end = std::min(body.find('\n', start), body.size());
        const std::string line = body.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            const Json doc = parse_json(line);
            const Json& result = doc.at("result");
            // A line such as {"result":[]} carries no answer, so the search goes on. The first
            // line with a non-empty result decides, even if it turns out to hold no usable text.
            if (!result.is_array() || result.empty()) continue;
            const Json& alternatives = result.at(0).at("alternative");
            if (!alternatives.is_array() || alternatives.empty()) return std::nullopt;
            const Json& text = alternatives.at(0).at("transcript");
            if (!text.is_string() || text.get<std::string>().empty()) return std::nullopt;
            return text.get<std::string>();
        } catch (const std::exception&) {
            // An exception from parsing or a lookup ends the search instead of moving on to the
            // next line.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::size_t cut_transcript(std::string& text, std::size_t most) {
    std::size_t chars = 0;
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        // The cut falls on the first byte of a character, so no multi-byte character is split.
        // "Grün" with most = 3 is cut at byte 4, leaving "Grü" and returning 1. A text of exactly
        // `most` characters never sets the cut.
        if (chars == most) cut = i;
        ++chars;
    }
    if (cut == std::string::npos) return 0;
    text.resize(cut);
    return chars - most;
}

std::optional<std::string> transcribe(const std::string& flac, int sample_rate, const SpeechServiceConfig& config) {
    // Tested before the key is put into the URL. _record_thread makes the same test before it
    // opens the microphone; this one covers direct callers.
    if (!key_may_travel_to(config.endpoint)) {
        console_line("[VOICE] Spracherkennung fehlgeschlagen: " + std::string(kKeyOnlyOverHttps));
        return std::nullopt;
    }
    // Encoding keeps characters such as & or + in a value from changing the query's structure.
    const auto enc = [](const std::string& v) {
        return QUrl::toPercentEncoding(QString::fromStdString(v)).toStdString();
    };
    HttpRequest request;
    request.method = "POST";
    request.url = config.endpoint + (config.endpoint.find('?') == std::string::npos ? "?" : "&") +
                  "client=chromium&lang=" + enc(config.language) + "&key=" + enc(config.key);
    request.body = flac;
    // The rate must be the one the FLAC data was encoded with.
    request.content_type = "audio/x-flac; rate=" + std::to_string(sample_rate);
    request.connect_timeout_s = config.timeout_s;
    request.read_timeout_s = config.timeout_s;
    request.total_timeout_s = config.timeout_s;  // a trickling answer must not hold the request
    const HttpResponse reply = http_request(request);
    if (!reply.answered() || reply.status != 200) {
        console_line("[VOICE] Spracherkennung fehlgeschlagen: " +
                     (reply.error.empty() ? "HTTP " + std::to_string(reply.status) : reply.error));
        return std::nullopt;
    }
    return transcript_from_reply(reply.body);
}

ignore_stderr::ignore_stderr() {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) throw DictationError("cannot open the null device");
    saved_ = ::dup(2);
    if (saved_ < 0) {
        ::close(null_fd);
        throw DictationError("cannot keep descriptor 2");
    }
    // Text already buffered still belongs to the old descriptor, so it is flushed before the
    // switch.
    std::fflush(stderr);
    // The destructor doesn't run when the constructor throws, so both descriptors are closed here.
    if (::dup2(null_fd, 2) < 0) {
        ::close(null_fd);
        ::close(saved_);
        throw DictationError("cannot redirect descriptor 2");
    }
    ::close(null_fd);
}

ignore_stderr::~ignore_stderr() {
    // Sends what was buffered within the scope to the null device before descriptor 2 is restored.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
}

void _record_thread(const SpeechServiceConfig& config, const DictationHooks& hooks, const RecognizerSettings& settings) {
    auto status = [&](const char* text, bool busy) {
        if (hooks.status) hooks.status(QString::fromLatin1(text), busy);
    };
    try {
        status("LOADING", true);
        // The key and endpoint are checked before the microphone opens, so nothing is recorded
        // that couldn't be sent.
        if (config.endpoint.empty() || config.key.empty()) {
            if (hooks.log)
                hooks.log(QStringLiteral("❌ [VOICE] Kein Schlüssel für den Sprachdienst (REEFCANVAS_SPEECH_KEY) – "
                                         "Diktat abgebrochen."),
                          QStringLiteral("err"));
        } else if (!key_may_travel_to(config.endpoint)) {
            if (hooks.log)
                hooks.log(QStringLiteral("❌ [VOICE] ") + QString::fromUtf8(kKeyOnlyOverHttps) +
                              QStringLiteral(" – Diktat abgebrochen."),
                          QStringLiteral("err"));
        } else {
            std::optional<Phrase> phrase;
            {
                // Declared before the source and thus destroyed after it: messages printed while
                // the device closes are silenced too. An exception also restores descriptor 2
                // before a handler below runs.
                ignore_stderr quiet;
                auto source = open_sample_source();
                phrase = listen_for_phrase(*source, settings);
            }
            if (!phrase) {
                console_line("[VOICE] Keine Sprache erkannt (Zeitüberschreitung).");
            } else {
                auto text = transcribe(encode_flac(phrase->samples, phrase->sample_rate), phrase->sample_rate, config);
                if (text && hooks.transcript) {
                    const std::size_t left_out = cut_transcript(*text);
                    hooks.transcript(*text);
                    if (left_out > 0 && hooks.log)
                        hooks.log(QStringLiteral("✂️ [VOICE] Transkript gekürzt: %1 weitere Zeichen ausgelassen")
                                      .arg(left_out),
                                  QStringLiteral("warn"));
                } else if (!text) {
                    console_line("[VOICE] Kein Text erkannt.");
                }
            }
        }
    } catch (const DictationStopped&) {
        // The job ends (the window closes): nothing to report.
    } catch (const std::exception& e) {
        console_line(std::string("[VOICE] Mikrofon-Fehler: ") + e.what());
    } catch (...) {
        console_line("[VOICE] Mikrofon-Fehler");
    }
    // Runs after success and after each handler above. A throwing status hook is swallowed so that
    // it can't escape the worker.
    try {
        status("READY", false);
    } catch (...) {
    }
}

}  // namespace rc

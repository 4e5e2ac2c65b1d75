// Word error rate of the meeting road against pocketsphinx run directly on the same recordings.
//
// Debian's pocketsphinx-testdata recordings (librivox and cards, 16 kHz mono, with their references)
// are brought to each capture format the program sees (48 kHz stereo system audio; 44.1 kHz stereo and
// 48 kHz mono microphone), cut and encoded by the program's own segmentation and chunk encoder, and
// posted in order to the voice endpoint (the real AiService and its pocketsphinx pool, on loopback).
// The same recordings go once more joined by 1-3 s of silence, as one recording. The peer is
// pocketsphinx decoding each whole recording directly. Errors are a plain word edit distance against
// the references. Prints each rate, each ratio against the peer and the load average before and after;
// exits 1 when system audio is above 1.1x the peer or a microphone format above 1.25x.
//
// Usage: transcript_bench [TESTDATA_DIR]   (default /usr/share/pocketsphinx/test/data)
#include <httplib.h>
#include <soxr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ai_service.h"
#include "chunk_encoder.h"
#include "manual_clock.h"
#include "microphone_audio.h"
#include "settings.h"
#include "system_audio_processing.h"
#include "transcriber_pool.h"
#include "verdicts.h"
#include "voice.h"
#include "voice_pocketsphinx.h"

namespace {

using namespace ostrelle;
using nlohmann::json;

const std::filesystem::path kModel = "/usr/share/pocketsphinx/model/en-us";

struct Recording {
    std::string name;
    std::vector<float> samples;  // 16 kHz mono
    std::vector<std::string> reference;
};

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        if (word == "<s>" || word == "</s>" || word.front() == '(') continue;
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        words.push_back(word);
    }
    return words;
}

// Substitutions, insertions and deletions between the reference and the hypothesis.
std::size_t word_errors(const std::vector<std::string>& reference, const std::vector<std::string>& hypothesis) {
    std::vector<std::size_t> row(hypothesis.size() + 1);
    for (std::size_t j = 0; j <= hypothesis.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= reference.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= hypothesis.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[hypothesis.size()];
}

// The data chunk of a 16-bit mono RIFF file.
std::vector<float> read_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            for (std::size_t i = 0; i < count; ++i) {
                std::int16_t value = 0;
                std::memcpy(&value, bytes.data() + at + 8 + 2 * i, 2);
                samples.push_back(static_cast<float>(value) / 32768.0f);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Each line: words, then the recording's id in parentheses.
std::vector<Recording> read_set(const std::filesystem::path& dir, const std::string& transcription,
                                const std::string& wav_prefix) {
    std::vector<Recording> set;
    std::ifstream in(dir / transcription);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.rfind('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        Recording recording;
        recording.name = line.substr(open + 1, close - open - 1);
        recording.reference = words_of(line.substr(0, open));
        recording.samples = read_wav(dir / (wav_prefix + recording.name + ".wav"));
        if (!recording.samples.empty()) set.push_back(std::move(recording));
    }
    return set;
}

std::vector<float> resample(const std::vector<float>& mono, double to_rate) {
    std::vector<float> out(static_cast<std::size_t>(static_cast<double>(mono.size()) * to_rate / 16000.0) + 64);
    std::size_t used = 0, made = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_oneshot(16000, to_rate, 1, mono.data(), mono.size(), &used, out.data(), out.size(), &made, nullptr, &quality,
                 nullptr);
    out.resize(made);
    return out;
}

struct Format {
    const char* label;
    bool system_audio;
    std::uint64_t rate;
    std::uint16_t channels;
    double target;
};

class Collected final : public AppHandle {
public:
    Result<void> emit(std::string_view, std::string payload) override {
        const json event = json::parse(payload);
        const auto bytes = event["chunk"].get<std::vector<std::uint8_t>>();
        files.emplace_back(bytes.begin(), bytes.end());
        return {};
    }
    std::vector<std::string> files;
};

class QuietConsole final : public runtime::Console {
public:
    void out(std::string_view) override {}
    void err(std::string_view line) override { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }
};

// The recording as the program's capture would cut and encode it, with a few seconds of silence after,
// as before "Stop".
std::vector<std::string> chunk_files(const std::vector<float>& speech16k, const Format& format) {
    std::vector<float> mono = resample(speech16k, static_cast<double>(format.rate));
    mono.resize(mono.size() + format.rate * 4, 0.0f);
    std::vector<std::string> files;
    if (format.system_audio) {
        runtime::ManualClock clock;
        QuietConsole console;
        PipelineEnv env;
        env.clock = &clock;
        env.console = &console;
        auto [sender, receiver] = runtime::channel<AudioChunk>();
        ChunkAggregator aggregator(sender, env);
        constexpr std::size_t kBlock = 480;  // the IO proc's 10 ms cycle
        for (std::size_t first = 0; first < mono.size(); first += kBlock) {
            AudioChunk block;
            for (std::size_t f = first; f < std::min(mono.size(), first + kBlock); ++f)
                block.samples.insert(block.samples.end(), format.channels, mono[f]);
            block.source = "system_audio";
            block.sample_rate = format.rate;
            block.channels = format.channels;
            clock.advance(std::chrono::milliseconds(10));
            aggregator.push(std::move(block));
            for (auto segment = receiver.try_recv(); segment; segment = receiver.try_recv()) {
                auto file =
                    compress_to_ogg(segment.value().samples, segment.value().sample_rate, segment.value().channels);
                if (file) files.emplace_back(file.value().begin(), file.value().end());
            }
        }
        return files;
    }
    auto collected = std::make_shared<Collected>();
    auto now = StreamCallbackState::Clock::time_point{} + std::chrono::hours(1);
    StreamCallbackState state(collected, format.rate, format.channels, now);
    const std::size_t block_frames = format.rate / 50;  // PulseAudio's 20 ms blocks
    for (std::size_t first = 0; first < mono.size(); first += block_frames) {
        std::vector<float> block;
        for (std::size_t f = first; f < std::min(mono.size(), first + block_frames); ++f)
            block.insert(block.end(), format.channels, mono[f]);
        now += std::chrono::milliseconds(20);
        state.on_block(std::move(block), now);
    }
    return collected->files;
}

struct Score {
    std::size_t errors = 0, words = 0, chunks = 0;
    double rate() const { return words ? static_cast<double>(errors) / static_cast<double>(words) : 0; }
    void add(const Score& other) { errors += other.errors, words += other.words, chunks += other.chunks; }
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path data = argc > 1 ? argv[1] : "/usr/share/pocketsphinx/test/data";
    std::vector<Recording> recordings = read_set(data / "librivox", "transcription", "");
    for (auto& card : read_set(data / "cards", "cards.transcription", "")) recordings.push_back(std::move(card));
    if (recordings.size() < 10) {
        std::fprintf(stderr, "transcript_bench: the recordings of pocketsphinx-testdata are missing under %s\n",
                     data.c_str());
        return 1;
    }
    // The same recordings as one, 1-3 s of silence between them.
    Recording joined{"joined", {}, {}};
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        joined.samples.insert(joined.samples.end(), recordings[i].samples.begin(), recordings[i].samples.end());
        joined.samples.resize(joined.samples.size() + 16000 * (1 + i % 3), 0.0f);
        joined.reference.insert(joined.reference.end(), recordings[i].reference.begin(), recordings[i].reference.end());
    }
    const std::string load_before = bench::load_average();
    // Each chunk's text as it comes back, to read what the road heard.
    const bool verbose = std::getenv("OSTRELLE_BENCH_VERBOSE") != nullptr;

    // The peer: pocketsphinx on each whole recording, at its own 16 kHz.
    auto direct = service::make_pocketsphinx_transcriber(kModel);
    if (!direct) {
        std::fprintf(stderr, "transcript_bench: %s\n", direct.error().message.c_str());
        return 1;
    }
    const auto decode_directly = [&](const Recording& recording) {
        service::DecodedVoice voice{1, 16000, recording.samples};
        auto text = direct.value()->transcribe(voice, "en", [] { return true; });
        const auto words = words_of(text ? text.value() : "");
        return Score{word_errors(recording.reference, words), recording.reference.size(), 1};
    };
    Score peer_each, peer_joined;
    for (const auto& recording : recordings) peer_each.add(decode_directly(recording));
    peer_joined = decode_directly(joined);
    Score peer = peer_each;
    peer.add(peer_joined);

    // The road: the voice endpoint with its pool, as the local service runs it.
    service::Settings settings;
    settings.ai_signature = "transcript-bench";
    auto pool = service::TranscriberPool::create([] { return service::make_pocketsphinx_transcriber(kModel); },
                                                 service::PoolLimits{2, 600.0});
    if (!pool) {
        std::fprintf(stderr, "transcript_bench: %s\n", pool.error().message.c_str());
        return 1;
    }
    service::AiService ai(settings, std::move(pool.value()));
    httplib::Server server;
    ai.install(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::jthread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(600));
    // Each chunk names its stream and itself, as the page does. One stream a format, as before the
    // uploads named theirs: the recordings go one after another as one recording with pauses, so each
    // starts from the normalisation the one before left.
    const auto post = [&](const std::string& file, const std::string& stream, const std::string& chunk) -> json {
        const httplib::MultipartFormDataItems form{{"file", file, "audio.ogg", "audio/ogg; codecs=opus"},
                                                   {"model", "whisper-1", "", ""},
                                                   {"language", "en", "", ""},
                                                   {"response_format", "text", "", ""},
                                                   {"stream", stream, "", ""},
                                                   {"chunk", chunk, "", ""}};
        auto reply = client.Post("/ostrelle/voice", {{"Authorization", settings.ai_signature}}, form);
        if (!reply || reply->status != 200) {
            std::fprintf(stderr, "transcript_bench: a chunk was refused: %s\n",
                         reply ? reply->body.c_str() : httplib::to_string(reply.error()).c_str());
            return json::object();
        }
        return json::parse(reply->body);
    };
    // The transcript as the page keeps it: a chunk's reply that revises the one before takes that one's
    // tentative words off it, when it still has them, and adds its own text whole.
    struct Item {
        std::string chunk;
        std::vector<std::string> words;
        int tentative = -1;
    };
    int chunks_sent = 0;
    const auto road = [&](const Recording& recording, const Format& format) {
        std::vector<Item> items;
        const auto files = chunk_files(recording.samples, format);
        const std::string stream = std::string(format.system_audio ? "system_audio" : "mic") + ':' +
                                   std::to_string(format.rate) + '.' + std::to_string(format.channels);
        for (const auto& file : files) {
            const std::string id = std::to_string(++chunks_sent);
            const json reply = post(file, stream, id);
            const std::string text = reply.value("text", "");
            if (verbose) std::printf("  %s | %s | %s\n", recording.name.c_str(), text.c_str(), reply.dump().c_str());
            if (const auto revises = reply.find("revises"); revises != reply.end() && revises->is_object()) {
                const std::string named = revises->value("chunk", "");
                const int count = revises->value("words", -1);
                for (auto& item : items) {
                    if (item.chunk != named || item.tentative != count) continue;
                    item.words.resize(item.words.size() - std::min<std::size_t>(item.words.size(), count));
                    item.tentative = -1;
                }
            }
            items.push_back({id, words_of(text), reply.value("tentative", -1)});
        }
        std::vector<std::string> words;
        for (auto& item : items)
            for (auto& word : item.words) words.push_back(std::move(word));
        return Score{word_errors(recording.reference, words), recording.reference.size(), files.size()};
    };

    const Format formats[] = {
        {"system audio, 48 kHz stereo", true, 48000, 2, 1.10},
        {"microphone, 44.1 kHz stereo", false, 44100, 2, 1.25},
        {"microphone, 48 kHz mono", false, 48000, 1, 1.25},
    };
    std::printf("pocketsphinx directly: %.1f %% (%zu errors in %zu words; each recording %.1f %%, joined %.1f %%)\n",
                100 * peer.rate(), peer.errors, peer.words, 100 * peer_each.rate(), 100 * peer_joined.rate());
    bool missed = false;
    for (const auto& format : formats) {
        Score each, one;
        for (const auto& recording : recordings) each.add(road(recording, format));
        one = road(joined, format);
        Score total = each;
        total.add(one);
        const double ratio = peer.rate() > 0 ? total.rate() / peer.rate() : (total.errors ? 99.0 : 1.0);
        const bool met = ratio <= format.target;
        missed = missed || !met;
        std::printf(
            "%s: %.1f %% (%zu errors in %zu words, %zu chunks; each recording %.1f %%, joined %.1f %%), "
            "%.2fx the direct decode, target at most %.2fx: %s (load average %s)\n",
            format.label, 100 * total.rate(), total.errors, total.words, total.chunks, 100 * each.rate(),
            100 * one.rate(), ratio, format.target, met ? "met" : "MISSED", bench::load_average().c_str());
    }
    std::printf("load average before: %s; after: %s\n", load_before.c_str(), bench::load_average().c_str());
    server.stop();
    return missed ? 1 : 0;
}

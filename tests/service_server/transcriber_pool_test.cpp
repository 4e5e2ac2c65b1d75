// The voice endpoint's pool of speech decoders: decodes at once on separate decoders, drops the
// requests whose clients have gone, and answers busy at once when the queue is too long. The decoders
// are pocketsphinx's own; the tests hold a decode in one of its steps to see the pool's state.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "ai_service.h"
#include "chunk_encoder.h"
#include "transcriber_pool.h"
#include "voice_pocketsphinx.h"

namespace ostrelle::service {
namespace {

using namespace std::chrono_literals;

// Long enough for a hung test to show, short of the test's own time-out.
constexpr auto kPatience = 120s;
const std::filesystem::path kModel = "/usr/share/pocketsphinx/model/en-us";

std::string tone_file(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(48000 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.4f * std::sin(static_cast<float>(i) * 0.05f);
    auto file = compress_to_ogg(samples, 48000, 1);
    EXPECT_TRUE(file);
    return std::string(file.value().begin(), file.value().end());
}

DecodedVoice tone(double seconds) {
    auto voice = decode_voice(tone_file(seconds));
    EXPECT_TRUE(voice) << voice.error().message;
    return voice.value();
}

// A decoder whose first step first runs `hold`, so a test can keep a decode going, where it cannot
// reach the decode's steps itself, until the pool is in the state the test is about.
class HeldTranscriber : public Transcriber {
public:
    HeldTranscriber(std::unique_ptr<Transcriber> decoder, std::function<void()> hold)
        : m_decoder(std::move(decoder)), m_hold(std::move(hold)) {}
    std::string name() const override { return m_decoder->name(); }
    Result<std::string> transcribe(const DecodedVoice& voice, std::string_view language,
                                   const KeepGoing& keep_going) override {
        bool held = false;
        return m_decoder->transcribe(voice, language, [&] {
            if (!held) m_hold();
            held = true;
            return keep_going();
        });
    }

private:
    std::unique_ptr<Transcriber> m_decoder;
    std::function<void()> m_hold;
};

// `hold`, when given, runs in the first step of every decode, on the decoding thread.
std::unique_ptr<TranscriberPool> pocketsphinx_pool(int decoders, double reply_seconds = 12.0,
                                                   const std::function<void()>& hold = {}) {
    auto pool = TranscriberPool::create(
        [&]() -> Result<std::unique_ptr<Transcriber>> {
            auto decoder = make_pocketsphinx_transcriber(kModel);
            if (!decoder || !hold) return decoder;
            return std::unique_ptr<Transcriber>(new HeldTranscriber(std::move(decoder.value()), hold));
        },
        PoolLimits{decoders, reply_seconds});
    EXPECT_TRUE(pool) << pool.error().message << " (the speech model comes with scripts/install-deps.sh)";
    return pool ? std::move(pool.value()) : nullptr;
}

TEST(TranscriberPool, DecodesOnEveryDecoderAtOnce) {
    constexpr int kDecoders = 3;
    std::atomic<int> met{0};
    std::mutex entered_mutex;
    std::condition_variable entered_changed;
    int entered = 0;
    // The first step of each decode waits until every decoder is inside one, and none goes on before
    // that: a decode that ended first would leave the others waiting for a moment already gone. It
    // holds the decode itself, not the request's wait for its turn, which a loaded machine can make
    // any request take.
    auto pool = pocketsphinx_pool(kDecoders, 12.0, [&] {
        std::unique_lock lock(entered_mutex);
        ++entered;
        entered_changed.notify_all();
        if (entered_changed.wait_for(lock, kPatience, [&] { return entered >= kDecoders; })) ++met;
    });
    ASSERT_TRUE(pool);
    const DecodedVoice voice = tone(1.0);
    std::vector<PoolReply> replies(kDecoders);
    {
        std::vector<std::jthread> requests;
        for (auto& reply : replies)
            requests.emplace_back([&] { reply = pool->transcribe(voice, "en", [] { return true; }); });
    }
    EXPECT_EQ(met.load(), kDecoders) << "the decodes ran one after another";
    for (const auto& reply : replies) EXPECT_EQ(reply.verdict, VoiceVerdict::Transcribed) << reply.text;
    EXPECT_EQ(pool->stats().transcribed, kDecoders);
}

TEST(TranscriberPool, DropsQueuedAndRunningRequestsWhoseClientHasGone) {
    auto pool = pocketsphinx_pool(1);
    ASSERT_TRUE(pool);
    const DecodedVoice voice = tone(2.0);
    PoolReply running, queued;
    {
        // The running decode goes on until the queued request, whose client left at once, has been
        // dropped from the queue; then its own client leaves.
        std::jthread first([&] {
            running = pool->transcribe(voice, "en", [&] {
                return !pool->wait_until([](const PoolStats& s) { return s.abandoned == 1; }, kPatience);
            });
        });
        ASSERT_TRUE(pool->wait_until([](const PoolStats& s) { return s.running == 1; }, kPatience));
        std::jthread second([&] { queued = pool->transcribe(voice, "en", [] { return false; }); });
    }
    EXPECT_EQ(queued.verdict, VoiceVerdict::Abandoned);
    EXPECT_EQ(running.verdict, VoiceVerdict::Abandoned);
    const PoolStats stats = pool->stats();
    EXPECT_EQ(stats.abandoned, 2);
    EXPECT_EQ(stats.transcribed, 0);
    EXPECT_EQ(stats.running + stats.waiting, 0);
}

TEST(TranscriberPool, ALongQueueAnswersBusyAtOnceAShortOneWaits) {
    struct Case {
        double reply_seconds;
        VoiceVerdict second;
    };
    for (const Case& c : {Case{1.0, VoiceVerdict::Busy}, Case{600.0, VoiceVerdict::Transcribed}}) {
        auto pool = pocketsphinx_pool(1, c.reply_seconds);
        ASSERT_TRUE(pool);
        const DecodedVoice voice = tone(10.0);
        PoolReply first_reply, second_reply;
        {
            // The first decode holds its decoder until the second request was refused or queued, so a
            // refusal came while the only decoder was still busy.
            std::jthread first([&] {
                first_reply = pool->transcribe(voice, "en", [&] {
                    return pool->wait_until([](const PoolStats& s) { return s.refused + s.waiting == 1; }, kPatience);
                });
            });
            ASSERT_TRUE(pool->wait_until([](const PoolStats& s) { return s.running == 1; }, kPatience));
            second_reply = pool->transcribe(voice, "en", [] { return true; });
        }
        EXPECT_EQ(second_reply.verdict, c.second) << c.reply_seconds << ": " << second_reply.text;
        EXPECT_EQ(first_reply.verdict, VoiceVerdict::Transcribed) << first_reply.text;
        if (c.second == VoiceVerdict::Busy) {
            EXPECT_NE(second_reply.text.find("busy"), std::string::npos);
            // Half the running 10 s and its own 10 s at the starting rate of 0.4 s a second: 6 s, 5 past the limit.
            EXPECT_EQ(second_reply.retry_after_seconds, 5);
        }
    }
}

// A decoder that notes, for each stream, which decoder took its chunks.
class NotingTranscriber : public Transcriber {
public:
    NotingTranscriber(std::unique_ptr<Transcriber> decoder, int id, std::vector<int>& taken, std::mutex& mutex)
        : m_decoder(std::move(decoder)), m_id(id), m_taken(taken), m_mutex(mutex) {}
    std::string name() const override { return m_decoder->name(); }
    Result<std::string> transcribe(const DecodedVoice& voice, std::string_view language,
                                   const KeepGoing& keep_going) override {
        note();
        return m_decoder->transcribe(voice, language, keep_going);
    }
    Result<HeardVoice> transcribe_following(const DecodedVoice& voice, std::string_view language,
                                            const KeepGoing& keep_going, VoiceStream& stream,
                                            std::string_view chunk) override {
        note();
        return m_decoder->transcribe_following(voice, language, keep_going, stream, chunk);
    }

private:
    void note() {
        std::lock_guard lock(m_mutex);
        m_taken.push_back(m_id);
    }
    std::unique_ptr<Transcriber> m_decoder;
    int m_id;
    std::vector<int>& m_taken;
    std::mutex& m_mutex;
};

TEST(TranscriberPool, EachStreamKeepsToItsOwnDecoder) {
    // Two meetings' sources, one chunk after another, as sequential uploads bring them: each stream's
    // running normalisation is its own decoder's, so a stream must not land on another's.
    std::vector<int> taken;
    std::mutex mutex;
    int made = 0;
    auto pool = TranscriberPool::create(
        [&]() -> Result<std::unique_ptr<Transcriber>> {
            auto decoder = make_pocketsphinx_transcriber(kModel);
            if (!decoder) return decoder;
            return std::unique_ptr<Transcriber>(
                new NotingTranscriber(std::move(decoder.value()), made++, taken, mutex));
        },
        PoolLimits{3, 60.0});
    ASSERT_TRUE(pool) << pool.error().message;
    const DecodedVoice chunk = tone(0.5);
    const std::vector<std::string> order = {"a", "b", "a", "c", "b", "a", "c", "c", "b"};
    for (const auto& stream : order) {
        EXPECT_EQ(pool.value()
                      ->transcribe(
                          chunk, "en", [] { return true; }, stream)
                      .verdict,
                  VoiceVerdict::Transcribed);
    }
    ASSERT_EQ(taken.size(), order.size());
    std::map<std::string, std::set<int>> decoders_of;
    std::map<int, std::set<std::string>> streams_of;
    for (std::size_t i = 0; i < order.size(); ++i) {
        decoders_of[order[i]].insert(taken[i]);
        streams_of[taken[i]].insert(order[i]);
    }
    for (const auto& [stream, decoders] : decoders_of) EXPECT_EQ(decoders.size(), 1u) << "stream " << stream;
    for (const auto& [decoder, streams] : streams_of) EXPECT_EQ(streams.size(), 1u) << "decoder " << decoder;
}

// A recording of pocketsphinx-testdata (16-bit mono 16 kHz RIFF; the samples follow the 44-byte header).
DecodedVoice testdata_speech(const std::string& name) {
    std::ifstream in("/usr/share/pocketsphinx/test/data/librivox/" + name + ".wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 44u) << name << " (pocketsphinx-testdata comes with scripts/install-deps.sh)";
    DecodedVoice voice{1, 16000, {}};
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes.data() + at, 2);
        voice.samples.push_back(static_cast<float>(value) / 32768.0f);
    }
    return voice;
}

TEST(TranscriberPool, AStreamsChunkLeavesOutWhatItsLastChunkSaid) {
    auto pool = pocketsphinx_pool(1);
    ASSERT_TRUE(pool);
    const auto always = [] { return true; };
    const DecodedVoice speech = testdata_speech("sense_and_sensibility_01_austen_64kb-0880");
    const DecodedVoice next = testdata_speech("sense_and_sensibility_01_austen_64kb-0930");
    const auto said = pool->transcribe(speech, "en", always, "one");
    ASSERT_EQ(said.verdict, VoiceVerdict::Transcribed) << said.text;
    EXPECT_NE(said.text.find("young man"), std::string::npos) << said.text;
    // The next chunk hears the end of this one ("young man") again, but says none of what it heard
    // there: its text starts with its own first words.
    const auto after = pool->transcribe(next, "en", always, "one");
    ASSERT_EQ(after.verdict, VoiceVerdict::Transcribed) << after.text;
    EXPECT_EQ(after.text.rfind("he might even have been", 0), 0u) << after.text;
    for (const char* word : {"young", "man"}) EXPECT_EQ(after.text.find(word), std::string::npos) << after.text;
    // A chunk cut in the middle of the recording: the words after the cut, once each.
    const std::size_t cut = speech.samples.size() / 2;
    DecodedVoice first{1, 16000, {speech.samples.begin(), speech.samples.begin() + cut}};
    DecodedVoice second{1, 16000, {speech.samples.begin() + cut, speech.samples.end()}};
    const auto before_cut = pool->transcribe(first, "en", always, "two");
    const auto after_cut = pool->transcribe(second, "en", always, "two");
    const std::string both = before_cut.text + " " + after_cut.text;
    EXPECT_NE(both.find("young man"), std::string::npos) << both;
    std::map<std::string, int> counts;
    std::istringstream words(both);
    for (std::string word; words >> word;) ++counts[word];
    for (const auto& [word, count] : counts) EXPECT_EQ(count, 1) << word << " in: " << both;
}

// Where a short first chunk of `speech` ends inside a word: its last 0.1 s loud throughout.
std::size_t cut_inside_a_word(const DecodedVoice& speech) {
    const auto loud_end = [&](std::size_t end) {
        for (std::size_t frame = end - 1600; frame < end; frame += 160) {
            double sum = 0;
            for (std::size_t i = frame; i < frame + 160; ++i) sum += speech.samples[i] * speech.samples[i];
            if (std::sqrt(sum / 160) < 0.05) return false;
        }
        return true;
    };
    for (std::size_t end = 24000; end <= 30000; end += 160)
        if (loud_end(end)) return end;
    ADD_FAILURE() << "no cut inside a word between 1.5 and 1.9 s";
    return 24000;
}

TEST(TranscriberPool, AChunkCutInsideAWordIsRevisedByTheNextOnlyWhenBothHaveIds) {
    const DecodedVoice speech = testdata_speech("sense_and_sensibility_01_austen_64kb-0880");
    const std::size_t cut = cut_inside_a_word(speech);
    const DecodedVoice first{1, 16000, {speech.samples.begin(), speech.samples.begin() + cut}};
    const DecodedVoice second{1, 16000, {speech.samples.begin() + cut, speech.samples.begin() + cut + 24000}};
    const DecodedVoice quiet{1, 16000, std::vector<float>(24000, 0.0f)};
    const auto always = [] { return true; };
    const auto words_of = [](const std::string& text) {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    };
    struct Case {
        const char* name;
        std::string first_id, second_id;
        bool revised;
    };
    const Case cases[] = {
        {"both with ids", "c1", "c2", true},
        {"the first without", "", "c2", false},
        {"the next without", "c1", "", false},
    };
    for (const auto& c : cases) {
        auto pool = pocketsphinx_pool(1);
        ASSERT_TRUE(pool);
        const auto before = pool->transcribe(first, "en", always, "rec:mic", c.first_id);
        ASSERT_EQ(before.verdict, VoiceVerdict::Transcribed) << c.name << ": " << before.text;
        const auto after = pool->transcribe(second, "en", always, "rec:mic", c.second_id);
        ASSERT_EQ(after.verdict, VoiceVerdict::Transcribed) << c.name << ": " << after.text;
        const auto said_before = words_of(before.text), said_after = words_of(after.text);
        if (c.first_id.empty()) {
            EXPECT_EQ(before.tentative, -1) << c.name;
        } else {
            // All its words, the ones in its tail marked; none is held back.
            ASSERT_GE(before.tentative, 0) << c.name << ": " << before.text;
            EXPECT_LE(static_cast<std::size_t>(before.tentative), said_before.size()) << c.name;
            EXPECT_FALSE(said_before.empty()) << c.name;
        }
        if (c.revised) {
            EXPECT_EQ(after.revises, c.first_id) << c.name;
            EXPECT_EQ(after.revised, before.tentative) << c.name;
        } else {
            EXPECT_EQ(after.revises, "") << c.name;
            EXPECT_EQ(after.revised, -1) << c.name;
        }
        // Taken as the page takes them, the two chunks say each word once.
        std::vector<std::string> all(said_before.begin(), said_before.end() - (c.revised ? before.tentative : 0));
        all.insert(all.end(), said_after.begin(), said_after.end());
        std::map<std::string, int> counts;
        for (const auto& word : all) ++counts[word];
        for (const auto& [word, count] : counts) EXPECT_EQ(count, 1) << c.name << ": " << word;
    }
    // A short chunk whose end is silence was not cut inside a word: nothing of it is tentative.
    auto pool = pocketsphinx_pool(1);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->transcribe(quiet, "en", always, "rec:mic", "c3").tentative, -1);
}

TEST(TranscriberPool, OnlyTheStreamsOwnLastChunkIsRevised) {
    auto pool = pocketsphinx_pool(1);
    ASSERT_TRUE(pool);
    const DecodedVoice speech = testdata_speech("sense_and_sensibility_01_austen_64kb-0880");
    const std::size_t cut = cut_inside_a_word(speech);
    const DecodedVoice first{1, 16000, {speech.samples.begin(), speech.samples.begin() + cut}};
    const DecodedVoice second{1, 16000, {speech.samples.begin() + cut, speech.samples.begin() + cut + 24000}};
    const auto always = [] { return true; };
    const auto before = pool->transcribe(first, "en", always, "rec:mic", "1");
    ASSERT_GE(before.tentative, 0) << before.text;
    // Another source of the same recording, in the same format, between the two.
    const auto other = pool->transcribe(second, "en", always, "rec:system_audio", "2");
    EXPECT_EQ(other.revises, "");
    // The same chunk again follows on from nothing of its own.
    const auto again = pool->transcribe(first, "en", always, "rec:mic", "1");
    EXPECT_EQ(again.revises, "");
    const auto after = pool->transcribe(second, "en", always, "rec:mic", "3");
    EXPECT_EQ(after.revises, "1");
    EXPECT_EQ(after.revised, again.tentative);
}

// The voice endpoint over HTTP on loopback, with a client that can hang up.
class VoiceEndpointTest : public ::testing::Test {
protected:
    void start(double reply_seconds, const std::function<void()>& hold = {}) {
        m_settings.ai_signature = "test-signature";
        m_pool = pocketsphinx_pool(1, reply_seconds, hold).release();
        ASSERT_TRUE(m_pool);
        m_ai = std::make_unique<AiService>(m_settings, std::unique_ptr<TranscriberPool>(m_pool));
        m_ai->install(m_server);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_listener = std::jthread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    void TearDown() override {
        m_server.stop();
        if (m_listener.joinable()) m_listener.join();
    }

    std::string upload_request(const std::string& file) const {
        const std::string boundary = "pool-test-boundary";
        const std::string body = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.ogg\"\r\n"
                                 "Content-Type: audio/ogg\r\n\r\n" +
                                 file + "\r\n--" + boundary + "--\r\n";
        return "POST /ostrelle/voice HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + m_settings.ai_signature +
               "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // A client that sends one whole upload and keeps its end open until closed.
    int send_upload(const std::string& file) const {
        const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = upload_request(file);
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t wrote = ::send(socket_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += static_cast<std::size_t>(wrote);
        }
        return socket_fd;
    }

    Settings m_settings;
    httplib::Server m_server;
    TranscriberPool* m_pool = nullptr;  // owned by m_ai
    std::unique_ptr<AiService> m_ai;
    int m_port = 0;
    std::jthread m_listener;
};

TEST_F(VoiceEndpointTest, AnUploadWhoseClientHangsUpStopsDecoding) {
    // The decode goes on until its client has hung up, so it cannot have ended first on a fast machine;
    // a test that stops early breaks the promise, which lets the decode go on.
    std::promise<void> hung_up;
    start(600.0, [hung_up = hung_up.get_future().share()] { hung_up.wait_for(kPatience); });
    // Many seconds of decoding, were it not stopped.
    const int client = send_upload(tone_file(30.0));
    ASSERT_TRUE(m_pool->wait_until([](const PoolStats& s) { return s.running == 1; }, kPatience));
    ::close(client);
    hung_up.set_value();
    EXPECT_TRUE(m_pool->wait_until([](const PoolStats& s) { return s.abandoned == 1 && s.running == 0; }, kPatience));
    EXPECT_EQ(m_pool->stats().transcribed, 0);
}

TEST_F(VoiceEndpointTest, AFullQueueAnswers503BusyWhileTheDecoderWorks) {
    // The first decode goes on until the second upload was refused or queued, so a decode that ends
    // early on a fast machine cannot let the second one in.
    start(1.0,
          [this] { m_pool->wait_until([](const PoolStats& s) { return s.refused + s.waiting == 1; }, kPatience); });
    const std::string file = tone_file(30.0);
    const int first = send_upload(file);
    ASSERT_TRUE(m_pool->wait_until([](const PoolStats& s) { return s.running == 1; }, kPatience));
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(kPatience);
    const httplib::MultipartFormDataItems form{{"file", file, "audio.ogg", "audio/ogg"}};
    auto reply = client.Post("/ostrelle/voice", {{"Authorization", m_settings.ai_signature}}, form);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_NE(reply->body.find("busy"), std::string::npos) << reply->body;
    // Half the running 30 s and its own 30 s at the starting rate of 0.4 s a second: 18 s, 17 past the limit.
    EXPECT_EQ(reply->get_header_value("Retry-After"), "17");
    EXPECT_EQ(m_pool->stats().running, 1) << "the refusal waited for the decode";
    ::close(first);
    EXPECT_TRUE(m_pool->wait_until([](const PoolStats& s) { return s.abandoned == 1; }, kPatience));
}

}  // namespace
}  // namespace ostrelle::service

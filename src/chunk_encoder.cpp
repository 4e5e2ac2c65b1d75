/*
 * Encodes float samples into an Ogg Vorbis file held in memory. compress_to_ogg converts the
 * samples to 16-bit PCM, then drives one VorbisFileEncoder through create, encode and finish, in
 * that order, while one output vector collects the header pages, the audio pages and the closing
 * page. Each call builds its own encoder, so an instance serves one file and is not reused.
 */
#include "chunk_encoder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace ostrelle {
namespace {

constexpr float kQuality = 0.1f;
// Counts samples across channels, so stereo is fed to libvorbis 2048 frames at a time and mono
// 4096.
constexpr std::size_t kPortionSamples = 4096;
// The Vorbis identification header stores the channel count in one byte.
constexpr std::uint16_t kMaxChannels = 255;

std::string vorbis_reason(int code) {
    switch (code) {
        case OV_EIMPL: return "OV_EIMPL (mode not supported by libvorbisenc)";
        case OV_EINVAL: return "OV_EINVAL (invalid argument)";
        case OV_EFAULT: return "OV_EFAULT (internal fault)";
        default: return "error " + std::to_string(code);
    }
}

// srand and rand are process-wide; holding the pair under one lock keeps the promise that
// files started in the same second share a serial, even when two threads encode at once.
int serial_for_this_second() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // The seed is the time on purpose: it is what makes the serial the same within a second.
    std::srand(static_cast<unsigned>(std::time(nullptr)));  // NOLINT(bugprone-random-generator-seed)
    return std::rand();
}

// One file's libvorbis and libogg state. Released in the reverse order of creation:
// stream, block, dsp, comment, info; only what was initialised is cleared.
class VorbisFileEncoder {
public:
    // Done here and not in create, so the destructor can clear m_info even when create fails at
    // its first check.
    VorbisFileEncoder() { vorbis_info_init(&m_info); }
    // The library structs hold raw pointers, some to each other, such as m_dsp to m_info, so a
    // copy would free the same memory twice.
    VorbisFileEncoder(const VorbisFileEncoder&) = delete;
    VorbisFileEncoder& operator=(const VorbisFileEncoder&) = delete;

    ~VorbisFileEncoder() {
        if (m_stream_ready) ogg_stream_clear(&m_stream);
        if (m_block_ready) vorbis_block_clear(&m_block);
        if (m_dsp_ready) vorbis_dsp_clear(&m_dsp);
        if (m_comment_ready) vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }

    // Each ready flag is set right after its init call, so a failure midway leaves the destructor
    // only the finished parts to clear. Nothing is written to out until write_headers, the last
    // step.
    Result<void> create(std::uint64_t sample_rate, std::uint16_t channels, std::vector<std::uint8_t>& out) {
        if (channels > kMaxChannels) return fail("more than 255 channels cannot be stored in a Vorbis header");
        // Checked before the cast, since long has 32 bits on some platforms and could not hold a
        // larger rate.
        if (sample_rate > static_cast<std::uint64_t>(LONG_MAX) || sample_rate > INT_MAX)
            return fail("sample rate out of range");
        if (int rc = vorbis_encode_setup_vbr(&m_info, channels, static_cast<long>(sample_rate), kQuality); rc != 0)
            return fail(vorbis_reason(rc));
        if (int rc = vorbis_encode_setup_init(&m_info); rc != 0) return fail(vorbis_reason(rc));

        vorbis_comment_init(&m_comment);
        m_comment_ready = true;
        if (vorbis_analysis_init(&m_dsp, &m_info) != 0) return fail("vorbis_analysis_init failed");
        m_dsp_ready = true;
        vorbis_block_init(&m_dsp, &m_block);
        m_block_ready = true;
        ogg_stream_init(&m_stream, serial_for_this_second());
        m_stream_ready = true;

        write_headers(out);
        return {};
    }

    // Takes interleaved samples, and needs a create that succeeded and a channel count above zero.
    // A trailing partial frame is dropped: 5 stereo samples give 2 frames.
    void encode(std::span<const std::int16_t> pcm, std::uint16_t channels, std::vector<std::uint8_t>& out) {
        const std::size_t frames_per_portion = std::max<std::size_t>(1, kPortionSamples / channels);
        const std::size_t total_frames = pcm.size() / channels;
        for (std::size_t first = 0; first < total_frames; first += frames_per_portion) {
            const std::size_t frames = std::min(frames_per_portion, total_frames - first);
            float** buffer = vorbis_analysis_buffer(&m_dsp, static_cast<int>(frames));
            const std::int16_t* portion = pcm.data() + first * channels;
            for (std::size_t frame = 0; frame < frames; ++frame)
                for (std::uint16_t ch = 0; ch < channels; ++ch)
                    buffer[ch][frame] = static_cast<float>(portion[frame * channels + ch]) / 32768.0f;
            // frames is at least 1 here, which matters because a count of 0 tells libvorbis that
            // the stream has ended.
            vorbis_analysis_wrote(&m_dsp, static_cast<int>(frames));
            drain_blocks(out);
        }
    }

    void finish(std::vector<std::uint8_t>& out) {
        // The zero count marks the end of the stream; the last packet then carries the end flag,
        // which makes ogg_stream_pageout release a page that is not yet full.
        vorbis_analysis_wrote(&m_dsp, 0);
        drain_blocks(out);
    }

private:
    static Error fail(const std::string& reason) { return make_error("Failed to create Vorbis encoder: " + reason); }

    static void append_page(const ogg_page& page, std::vector<std::uint8_t>& out) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }

    // Flushing, rather than waiting for full pages, closes the header pages, so audio begins on a
    // fresh page as Vorbis in Ogg requires.
    void write_headers(std::vector<std::uint8_t>& out) {
        ogg_packet identification, comment, setup;
        vorbis_analysis_headerout(&m_dsp, &m_comment, &identification, &comment, &setup);
        ogg_stream_packetin(&m_stream, &identification);
        ogg_stream_packetin(&m_stream, &comment);
        ogg_stream_packetin(&m_stream, &setup);
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0) append_page(page, out);
    }

    // Moves whatever is ready through block analysis, bitrate management and packets into pages.
    // Samples too few for a block, or packets too few for a page, stay in the library until a
    // later call.
    void drain_blocks(std::vector<std::uint8_t>& out) {
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            vorbis_analysis(&m_block, nullptr);
            vorbis_bitrate_addblock(&m_block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet) == 1) {
                ogg_stream_packetin(&m_stream, &packet);
                ogg_page page;
                while (!m_eos && ogg_stream_pageout(&m_stream, &page) != 0) {
                    append_page(page, out);
                    m_eos = ogg_page_eos(&page) != 0;
                }
            }
        }
    }

    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    ogg_stream_state m_stream{};
    bool m_comment_ready = false;
    bool m_dsp_ready = false;
    bool m_block_ready = false;
    bool m_stream_ready = false;
    bool m_eos = false;
};

}  // namespace

std::int16_t float_to_pcm16(float sample) {
    // NaN is tested first because std::clamp would let it through. For 0.5 the product is 16383.5,
    // which lround takes to 16384.
    float x = std::isnan(sample) ? -1.0f : std::clamp(sample, -1.0f, 1.0f);
    long rounded = std::lround(x * 32767.0f);
    return static_cast<std::int16_t>(std::clamp<long>(rounded, INT16_MIN, INT16_MAX));
}

Result<std::vector<std::uint8_t>> compress_to_ogg(std::span<const float> samples, std::uint64_t sample_rate,
                                                  std::uint16_t channels) {
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), float_to_pcm16);

    std::vector<std::uint8_t> out;
    VorbisFileEncoder encoder;
    // On failure the local out is discarded, so a caller never gets part of a file.
    TRY(encoder.create(sample_rate, channels, out));
    encoder.encode(pcm, channels, out);
    encoder.finish(out);
    return out;
}

}  // namespace ostrelle

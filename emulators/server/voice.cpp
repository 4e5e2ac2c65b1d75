#include "voice.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ostrelle::service {

namespace {

struct MemoryFile {
    std::string_view bytes;
    std::size_t position = 0;
};

std::size_t read_memory(void* out, std::size_t size, std::size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    const std::size_t wanted = size * count;
    const std::size_t left = file->bytes.size() - file->position;
    const std::size_t taken = wanted < left ? wanted : left;
    if (taken > 0) std::memcpy(out, file->bytes.data() + file->position, taken);
    file->position += taken;
    return size == 0 ? 0 : taken / size;
}

int seek_memory(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(source);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(file->position)
                                                  : static_cast<ogg_int64_t>(file->bytes.size());
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(file->bytes.size())) return -1;
    file->position = static_cast<std::size_t>(target);
    return 0;
}

long tell_memory(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

// libvorbisfile reads a truncated or concatenated stream without complaint, so the page layer is
// checked first: one logical stream, beginning with its first page, ending with its last, nothing after.
Result<void> check_single_complete_stream(std::string_view file) {
    if (file.empty()) return make_error("The file is empty");
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_page page;
    int pages = 0, serial = 0;
    bool ended = false;
    Result<void> verdict;
    while (verdict.ok()) {
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 0) break;
        if (got < 0) {
            verdict = make_error("The file is not a valid Ogg stream");
            break;
        }
        if (ended) {
            verdict = make_error("The file holds data after the end of its Ogg stream");
            break;
        }
        if (pages == 0 && !ogg_page_bos(&page)) verdict = make_error("The file does not start an Ogg stream");
        if (pages == 0) serial = ogg_page_serialno(&page);
        else if (ogg_page_serialno(&page) != serial) verdict = make_error("The file holds more than one Ogg stream");
        ended = ogg_page_eos(&page) != 0;
        ++pages;
    }
    const bool leftover = sync.fill > sync.returned;
    ogg_sync_clear(&sync);
    if (!verdict) return verdict;
    if (pages == 0) return make_error("The file is not an Ogg file");
    if (!ended || leftover) return make_error("The Ogg file is incomplete: it ends before its last page");
    return {};
}

class OggVorbisFile {
public:
    explicit OggVorbisFile(MemoryFile& source) {
        const ov_callbacks callbacks{read_memory, seek_memory, nullptr, tell_memory};
        m_opened = ov_open_callbacks(&source, &m_file, nullptr, 0, callbacks) == 0;
    }
    ~OggVorbisFile() {
        if (m_opened) ov_clear(&m_file);
    }
    OggVorbisFile(const OggVorbisFile&) = delete;
    OggVorbisFile& operator=(const OggVorbisFile&) = delete;
    bool opened() const { return m_opened; }
    OggVorbis_File* get() { return &m_file; }

private:
    OggVorbis_File m_file{};
    bool m_opened = false;
};

class DescribingTranscriber final : public Transcriber {
public:
    std::string name() const override { return "describing"; }
    Result<std::string> transcribe(const DecodedVoice& voice, std::string_view language, const KeepGoing&) override {
        char text[160];
        std::snprintf(text, sizeof text, "[%.1f seconds of %s audio at %ld Hz, language %.*s]",
                      voice.duration_seconds(), voice.channels == 1 ? "mono" : "stereo", voice.sample_rate,
                      static_cast<int>(language.size()), language.data());
        return std::string(text);
    }
};

}  // namespace

Result<double> voice_seconds(std::string_view file) {
    if (auto complete = check_single_complete_stream(file); !complete) return complete.error();
    MemoryFile source{file};
    OggVorbisFile vorbis(source);
    if (!vorbis.opened()) return make_error("The Ogg file does not carry Vorbis audio");
    const double seconds = ov_time_total(vorbis.get(), -1);
    if (seconds < 0) return make_error("The Ogg file does not say how long it lasts");
    return seconds;
}

Result<DecodedVoice> decode_voice(std::string_view file, double max_seconds) {
    if (auto complete = check_single_complete_stream(file); !complete) return complete.error();
    MemoryFile source{file};
    OggVorbisFile vorbis(source);
    if (!vorbis.opened()) return make_error("The Ogg file does not carry Vorbis audio");
    const vorbis_info* info = ov_info(vorbis.get(), -1);
    DecodedVoice voice{info->channels, info->rate, {}};
    const double max_frames = max_seconds * static_cast<double>(info->rate);
    double frames_read = 0;
    int section = 0;
    while (true) {
        float** channels = nullptr;
        const long frames = ov_read_float(vorbis.get(), &channels, 4096, &section);
        if (frames == 0) break;
        if (frames < 0) return make_error("The Vorbis audio is damaged");
        frames_read += static_cast<double>(frames);
        if (frames_read > max_frames)
            return make_error("The audio lasts longer than " + std::to_string(static_cast<int>(max_seconds)) +
                              " seconds");
        for (long frame = 0; frame < frames; ++frame) {
            for (int channel = 0; channel < voice.channels; ++channel)
                voice.samples.push_back(channels[channel][frame]);
        }
    }
    return voice;
}

std::unique_ptr<Transcriber> make_describing_transcriber() { return std::make_unique<DescribingTranscriber>(); }

}  // namespace ostrelle::service

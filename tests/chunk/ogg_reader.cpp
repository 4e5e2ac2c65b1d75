/*
 * Reads an in-memory Ogg Vorbis file back for the tests on two levels. decode_ogg hands the bytes
 * to libvorbisfile through a read callback and collects interleaved samples, while read_pages
 * gives them to libogg's sync layer and copies out what each page holds. Both return values that
 * own their data, so the input may go away afterwards.
 */
#include "ogg_reader.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cstring>

namespace ostrelle::testing {
namespace {

struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// Follows the contract of fread: copies what is left, at most size * count bytes, and returns the
// number of whole items. At the end of the data this is 0, which the decoder takes as end of file.
size_t read_memory(void* destination, size_t size, size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    size_t wanted = size * count;
    size_t available = file->bytes.size() - file->position;
    size_t taken = wanted < available ? wanted : available;
    std::memcpy(destination, file->bytes.data() + file->position, taken);
    file->position += taken;
    return size ? taken / size : 0;
}

}  // namespace

DecodedAudio decode_ogg(std::span<const std::uint8_t> bytes) {
    DecodedAudio decoded;
    MemoryFile file{bytes};
    OggVorbis_File vf;
    // Without seek and tell callbacks libvorbisfile treats the source as a plain stream and reads
    // it once from front to back. Without a close callback ov_clear leaves the source alone.
    ov_callbacks callbacks{read_memory, nullptr, nullptr, nullptr};
    if (int rc = ov_open_callbacks(&file, &vf, nullptr, 0, callbacks); rc != 0) {
        decoded.error = "ov_open_callbacks failed: " + std::to_string(rc);
        return decoded;
    }
    vorbis_info* info = ov_info(&vf, -1);
    decoded.channels = info->channels;
    decoded.sample_rate = info->rate;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Returns frames per channel: 0 at the end, negative on an error, at most 4096 otherwise.
        // An error ends the loop, but the samples decoded so far are kept beside the message.
        long frames = ov_read_float(&vf, &pcm, 4096, &section);
        if (frames == 0) break;
        if (frames < 0) {
            decoded.error = "ov_read_float failed: " + std::to_string(frames);
            break;
        }
        // The decoder delivers one array per channel; walking frames outside and channels inside
        // interleaves them.
        for (long f = 0; f < frames; ++f)
            for (int ch = 0; ch < decoded.channels; ++ch) decoded.samples.push_back(pcm[ch][f]);
    }
    ov_clear(&vf);
    return decoded;
}

std::vector<OggPageInfo> read_pages(std::span<const std::uint8_t> bytes) {
    std::vector<OggPageInfo> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_page page;
    // Any result other than 1 ends the loop, be it no further complete page or bytes skipped to
    // regain sync. Damage in the middle therefore shows as a shorter list.
    while (ogg_sync_pageout(&sync, &page) == 1) {
        OggPageInfo info;
        info.bos = ogg_page_bos(&page) != 0;
        info.eos = ogg_page_eos(&page) != 0;
        info.serial = ogg_page_serialno(&page);
        info.packets_completed = ogg_page_packets(&page);
        // The page points into the sync layer's buffer, which ogg_sync_clear frees, so the body
        // has to be copied.
        info.body.assign(page.body, page.body + page.body_len);
        pages.push_back(std::move(info));
    }
    ogg_sync_clear(&sync);
    return pages;
}

}  // namespace ostrelle::testing

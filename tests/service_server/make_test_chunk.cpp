// make_test_chunk OUT SECONDS   writes a mono 48 kHz tone of SECONDS as one Ogg Vorbis chunk file;
// make_test_chunk OUT IN.wav    encodes a 16-bit PCM WAV file (for example espeak-ng speech) instead.
// Both go through the program's own chunk encoder.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chunk_encoder.h"

namespace {

struct Pcm {
    std::vector<float> samples;
    std::uint64_t rate = 48000;
    std::uint16_t channels = 1;
};

std::uint32_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks the RIFF chunks for "fmt " and "data"; only 16-bit PCM is read.
bool read_wav(const char* path, Pcm& pcm) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    bool have_format = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = little(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size() && id != "data") return false;
        if (id == "fmt " && size >= 16) {
            pcm.channels = static_cast<std::uint16_t>(little(bytes, body + 2, 2));
            pcm.rate = little(bytes, body + 4, 4);
            have_format = little(bytes, body, 2) == 1 && little(bytes, body + 14, 2) == 16;
        } else if (id == "data" && have_format) {
            const std::size_t end = std::min<std::size_t>(bytes.size(), body + size);
            for (std::size_t i = body; i + 1 < end; i += 2) {
                pcm.samples.push_back(static_cast<std::int16_t>(little(bytes, i, 2)) / 32768.0f);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_test_chunk OUT SECONDS|IN.wav\n");
        return 2;
    }
    Pcm pcm;
    const std::string source = argv[2];
    if (source.size() > 4 && source.compare(source.size() - 4, 4, ".wav") == 0) {
        if (!read_wav(argv[2], pcm)) {
            std::fprintf(stderr, "not a 16-bit PCM WAV file: %s\n", argv[2]);
            return 1;
        }
    } else {
        pcm.samples.resize(static_cast<std::size_t>(48000 * std::atof(argv[2])));
        for (std::size_t i = 0; i < pcm.samples.size(); ++i)
            pcm.samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0576f);
    }
    auto file = ostrelle::compress_to_ogg(pcm.samples, pcm.rate, pcm.channels);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().message.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.value().data()), static_cast<std::streamsize>(file.value().size()));
    return out ? 0 : 1;
}

// make_test_chunk OUT SECONDS: writes a mono 48 kHz tone of SECONDS as one Ogg Vorbis chunk file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "chunk_encoder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_test_chunk OUT SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    std::vector<float> samples(static_cast<std::size_t>(48000 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0576f);
    auto file = ostrelle::compress_to_ogg(samples, 48000, 1);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().message.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.value().data()), static_cast<std::streamsize>(file.value().size()));
    return out ? 0 : 1;
}

/*
 * Runs the tap layer's out-parameter reads and turns what comes back into a Result. Each read
 * hands its call to read_checked as a lambda; read_checked supplies the address to fill and passes
 * the returned status through checked. That uses render_status for the failure text, so the reads
 * report errors in one format.
 */
#include "os_status.h"

#include <cstdint>

namespace ostrelle {
namespace {

// One read through an out parameter, as a result.
template <typename T, typename Read>
Result<T> read_checked(Read read) {
    T value{};
    // A failing status returns here, so whatever the call wrote into value is dropped with it.
    TRY(checked(read(&value)));
    return value;
}

}  // namespace

std::string render_status(tap::OsStatus status) {
    // For 560947818, hex 216F626A, the loop yields "!obj". For -50, hex FFFFFFCE, no byte is
    // printable and it yields "....".
    const auto bits = static_cast<std::uint32_t>(status);
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>(bits >> shift);
        code += (byte >= 32 && byte <= 126) ? static_cast<char>(byte) : '.';
    }
    const std::string raw = std::to_string(status);
    return "os::Error { raw: " + raw + ", fcc: \"" + code + "\", help: \"" + kStatusLookupPage + "?search=" + raw +
           "\" }";
}

Result<void> checked(tap::OsStatus status) {
    if (status == tap::kNoError) return {};
    return make_error(render_status(status));
}

Result<tap::ObjectId> default_output_device(tap::AudioSystem& system) {
    return read_checked<tap::ObjectId>([&](tap::ObjectId* device) { return system.default_output_device(device); });
}

Result<std::vector<tap::ObjectId>> devices(tap::AudioSystem& system) {
    return read_checked<std::vector<tap::ObjectId>>(
        [&](std::vector<tap::ObjectId>* list) { return system.devices(list); });
}

Result<std::string> tap_uid(tap::AudioSystem& system, tap::ObjectId tap) {
    return read_checked<std::string>([&](std::string* uid) { return system.tap_uid(tap, uid); });
}

Result<tap::StreamDescription> tap_stream_description(tap::AudioSystem& system, tap::ObjectId tap) {
    return read_checked<tap::StreamDescription>(
        [&](tap::StreamDescription* description) { return system.tap_stream_description(tap, description); });
}

Result<double> nominal_sample_rate(tap::AudioSystem& system, tap::ObjectId device) {
    return read_checked<double>([&](double* rate) { return system.nominal_sample_rate(device, rate); });
}

}  // namespace ostrelle

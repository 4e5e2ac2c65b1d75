// Our interface to the system's audio objects for capturing what the computer plays: process
// taps, private aggregate devices that carry them, IO procs and a few property reads.
//
// It covers exactly the operations the recording commands use. Every operation returns an
// OS status (0 is success) and writes its result through an out parameter, as the system's own
// calls do, so callers can render the status the same way on every backend. The recording code
// turns statuses into results in one place, src/os_status.h.
//
// Threads: every method may be called from any thread except a device's IO thread. An IO
// proc runs on the backend's IO thread for its device, from device_start() until
// device_stop() returns; device_stop() waits for a running cycle to end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tap/values.h"

namespace ostrelle::tap {

using OsStatus = std::int32_t;
using ObjectId = std::uint32_t;

inline constexpr OsStatus kNoError = 0;
inline constexpr ObjectId kUnknownObject = 0;

// A four-character code as the 32-bit number the system uses for selectors and statuses.
constexpr std::uint32_t four_char_code(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Statuses our backends return, with the system's own values.
inline constexpr OsStatus kStatusNotRunning = static_cast<OsStatus>(four_char_code("stop"));
inline constexpr OsStatus kStatusUnspecified = static_cast<OsStatus>(four_char_code("what"));
inline constexpr OsStatus kStatusBadObject = static_cast<OsStatus>(four_char_code("!obj"));
inline constexpr OsStatus kStatusIllegalOperation = static_cast<OsStatus>(four_char_code("nope"));
inline constexpr OsStatus kStatusUnknownProperty = static_cast<OsStatus>(four_char_code("who?"));
inline constexpr OsStatus kStatusBadDevice = static_cast<OsStatus>(four_char_code("!dev"));

// Property selectors, for diagnostics and the in-memory backend's failure table.
inline constexpr std::uint32_t kPropertyDefaultOutputDevice = four_char_code("dOut");
inline constexpr std::uint32_t kPropertyDevices = four_char_code("dev#");
inline constexpr std::uint32_t kPropertyTapUid = four_char_code("tuid");
inline constexpr std::uint32_t kPropertyTapFormat = four_char_code("tfmt");
inline constexpr std::uint32_t kPropertyNominalSampleRate = four_char_code("nsrt");

// Keys of an aggregate-device description.
inline constexpr const char* kAggregateIsPrivateKey = "private";
inline constexpr const char* kAggregateIsStackedKey = "stacked";
inline constexpr const char* kAggregateTapAutoStartKey = "tapautostart";
inline constexpr const char* kAggregateNameKey = "name";
inline constexpr const char* kAggregateMainSubDeviceKey = "master";
inline constexpr const char* kAggregateUidKey = "uid";
inline constexpr const char* kAggregateSubDeviceListKey = "subdevices";
inline constexpr const char* kAggregateTapListKey = "taps";
inline constexpr const char* kSubDeviceUidKey = "uid";
inline constexpr const char* kSubTapUidKey = "uid";

// The 40-byte stream description the tap reports ('tfmt').
struct StreamDescription {
    double sample_rate = 0;
    std::uint32_t format_id = 0;
    std::uint32_t format_flags = 0;
    std::uint32_t bytes_per_packet = 0;
    std::uint32_t frames_per_packet = 0;
    std::uint32_t bytes_per_frame = 0;
    std::uint32_t channels_per_frame = 0;
    std::uint32_t bits_per_channel = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(StreamDescription) == 40);

inline constexpr std::uint32_t kFormatLinearPcm = four_char_code("lpcm");
inline constexpr std::uint32_t kFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kFormatFlagIsPacked = 1u << 3;
inline constexpr std::uint32_t kFormatFlagIsNonInterleaved = 1u << 5;

// One buffer of an IO cycle; data may be null when the backend has nothing to point to.
struct AudioBuffer {
    std::uint32_t channel_count = 0;
    std::uint32_t byte_size = 0;
    void* data = nullptr;
};

// The buffers of one IO cycle. Interleaved formats use one buffer.
struct AudioBufferList {
    std::vector<AudioBuffer> buffers;
};

struct TimeStamp {
    double sample_time = 0;
    std::uint64_t host_time = 0;
};

// Called once per IO cycle on the device's IO thread. Must not block.
using IoProc = OsStatus (*)(ObjectId device, const TimeStamp* now, const AudioBufferList* input,
                            const TimeStamp* input_time, AudioBufferList* output, const TimeStamp* output_time,
                            void* client_data);
using IoProcId = std::uint32_t;

// What a process tap hears: here always all output, mixed to stereo, minus some processes.
struct TapDescription {
    std::vector<ObjectId> excluded_processes;
    bool stereo_mixdown = true;
    bool global = true;

    // A stereo tap of all system output that leaves out the listed processes.
    static TapDescription stereo_global_excluding(std::vector<ObjectId> processes) {
        return TapDescription{std::move(processes), true, true};
    }
};

class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    virtual OsStatus create_process_tap(const TapDescription& description, ObjectId* tap) = 0;
    virtual OsStatus destroy_process_tap(ObjectId tap) = 0;

    // The description carries the keys above; its "taps" list names taps by their UID.
    virtual OsStatus create_aggregate_device(const Dictionary& description, ObjectId* device) = 0;
    // Also drops the device's IO proc registrations.
    virtual OsStatus destroy_aggregate_device(ObjectId device) = 0;

    // The registration points to client_data without owning it.
    virtual OsStatus create_io_proc_id(ObjectId device, IoProc proc, void* client_data, IoProcId* id) = 0;
    virtual OsStatus device_start(ObjectId device, IoProcId id) = 0;
    // Returns once no IO cycle of this registration runs any more.
    virtual OsStatus device_stop(ObjectId device, IoProcId id) = 0;

    virtual OsStatus default_output_device(ObjectId* device) = 0;
    virtual OsStatus devices(std::vector<ObjectId>* devices) = 0;
    virtual OsStatus tap_uid(ObjectId tap, std::string* uid) = 0;
    virtual OsStatus tap_stream_description(ObjectId tap, StreamDescription* description) = 0;
    virtual OsStatus nominal_sample_rate(ObjectId device, double* rate) = 0;
};

// The machine's own audio system: PulseAudio here. Created on first use; lives until exit.
std::shared_ptr<AudioSystem> system_audio_system();

// A fresh random UUID in its canonical upper-case text form.
std::string new_uuid_text();

}  // namespace ostrelle::tap

// The service's settings, read once at start from the emulators' settings file and the command line.
// Immutable after start-up; every thread reads them.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace ostrelle::service {

struct Settings {
    std::string project_id = "demo-ostrelle";
    std::string bucket = "demo-ostrelle.appspot.com";  // the one bucket served: `<projectId>.appspot.com` by default
    int storage_port = 9199;
    int ai_port = 9400;
    int search_port = 8108;
    int auth_port = 9099;      // the Auth emulator, asked to confirm ID tokens; 0 checks claims only
    std::string ai_signature;  // never logged
    // Whether the local AI calls the tool a "[[tool NAME]]" marker in a question names: the test
    // settings turn it on; off, typed text never starts a tool.
    bool ai_tool_markers = false;
    std::string search_parent_key;          // the key scoped search keys are derived from; never logged
    std::string search_admin_key;           // full access to the document API; never logged
    std::string public_host = "localhost";  // the host written into download and image URLs
    std::filesystem::path data_dir = ".data/service";
    std::filesystem::path database;
    std::string speech_engine = "pocketsphinx";  // or "describing": names the duration instead of words
    std::filesystem::path speech_model_dir =
        "/usr/share/pocketsphinx/model/en-us";  // the emulators' SQLite file with organization members
    int speech_decoders = 0;                    // voice uploads decoded at once; 0: the cores less one
    double speech_reply_seconds = 12.0;         // longer expected replies are refused as busy
};

// Reads the JSON settings file; missing keys keep their defaults. Secrets must be present.
Result<Settings> load_settings(const std::filesystem::path& file);

// Applies "--name=value" flags over the file's values (ports, directories).
Result<void> apply_flags(Settings& settings, int argc, char** argv);

}  // namespace ostrelle::service

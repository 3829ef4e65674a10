#include "session/session_diagnostics.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <vector>

#include "runtime/durable_file.h"
#include "runtime/env_flag.h"
#include "session/debug_wiring.h"
#include "session/run_options.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

std::atomic<const RunOptions*> s_options{nullptr};
std::atomic<TouchDiagnosticsSource> s_touch_source{nullptr};

std::string build_text(const RunOptions& options, const char* reason, long long when, uint64_t frame) {
    std::string text;
    text.reserve(1 << 20);
    char head[160];
    std::snprintf(head, sizeof head,
                  "{\"reason\":\"%s\",\"unix_time\":%lld,\"frame\":%llu,\"touch\":", reason, when,
                  static_cast<unsigned long long>(frame));
    text += head;
    const TouchDiagnosticsSource touch = s_touch_source.load();
    text += touch ? touch() : std::string("null");
    text += ",\"game\":";
    std::string game;
    if (options.diagnostics_hook) options.diagnostics_hook(append_to_string, &game);
    text += game.empty() ? std::string("null") : game;
    text += "}\n";
    return text;
}

// Keeps the newest kDiagnosticsKept files (names start with "session-" and
// the Unix time, so the path order is the age order), and sweeps what writers
// killed mid-write left: each file has a name of its own, so the next write
// of the same name, which would sweep them, never comes.
void keep_newest() {
    std::error_code ec;
    std::vector<fs::path> files;
    std::set<std::string> written;
    for (const fs::directory_entry& e : fs::directory_iterator(kDiagnosticsFolder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() <= 7 || name.rfind("session-", 0) != 0) continue;
        if (e.path().extension() == ".json") {
            files.push_back(e.path());
        } else if (const size_t json = name.find(".json.tmp"); json != std::string::npos) {
            written.insert((e.path().parent_path() / name.substr(0, json + 5)).string());
        }
    }
    for (const std::string& target : written) remove_abandoned_temporaries(target);
    if (files.size() <= kDiagnosticsKept) return;
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i + kDiagnosticsKept < files.size(); ++i) fs::remove(files[i], ec);
}

}  // namespace

void write_session_diagnostics(const RunOptions& options, const char* reason, uint64_t frame) {
    if (!options.touch_handler && !options.diagnostics_hook) return;
    if (!env_switch_on("TARNWICK_SESSION_DIAGNOSTICS")) return;
    std::error_code ec;
    fs::create_directories(kDiagnosticsFolder, ec);
    const long long when = static_cast<long long>(std::time(nullptr));
    char name[96];
    std::snprintf(name, sizeof name, "session-%lld-%llu-%s.json", when,
                  static_cast<unsigned long long>(frame), reason);
    const std::string path = (fs::path(kDiagnosticsFolder) / name).string();
    const std::string text = build_text(options, reason, when, frame);
    // Through a temporary of this writer's own: another start writing the
    // same name at once, or one killed mid-write, never leaves a part file.
    const DurableWriteResult written = write_file_durably(path, text);
    if (!written.ok()) {
        std::fprintf(stderr, "[tarnwick:runtime] session diagnostics write FAILED: %s (%s)\n", path.c_str(),
                     written.reason().c_str());
        return;
    }
    keep_newest();
    std::fprintf(stderr, "[tarnwick:runtime] session diagnostics (%s): %s (%zu bytes)\n", reason,
                 path.c_str(), text.size());
    std::fflush(stderr);
}

void set_session_diagnostics_options(const RunOptions* options) {
    s_options.store(options);
}

void write_session_diagnostics(const char* reason, uint64_t frame) {
    if (const RunOptions* options = s_options.load()) write_session_diagnostics(*options, reason, frame);
}

void set_touch_diagnostics_source(TouchDiagnosticsSource source) {
    s_touch_source.store(source);
}

}  // namespace tarnwick

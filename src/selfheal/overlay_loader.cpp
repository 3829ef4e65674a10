// The overlay loader: the healed-function table, the compile worker and its
// queues, the warm load of the cache at start and the dispatch into healed
// functions. Everything but the worker runs on the guest thread; the worker
// only compiles and loads, and hands its results back through the ready
// queue, which the guest thread drains.
#include "selfheal/overlay_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gba/bios.h"
#include "gba/bus.h"
#include "runtime/env_flag.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "selfheal/overlay_callbacks.h"
#include "selfheal/overlay_compile.h"
#include "selfheal/overlay_emitter.h"
#include "selfheal/self_heal.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

struct HealedOverlay {
    uint32_t pc = 0;
    uint8_t thumb = 0;
    void (*fn)(void) = nullptr;
    void* module = nullptr;
    uint32_t crc = 0;
    uint32_t end_pc = 0;
    uint64_t calls = 0;
};

struct ReadyEntry {
    uint64_t key = 0;
    bool ok = false;
    OverlayCompiled compiled;
};

constexpr uint32_t kRomBase = 0x08000000u;
constexpr uint32_t kBiosEnd = 0x3FFFu;

bool s_active = false;
bool s_ever_active = false;
HealBackend s_backend = HealBackend::Tcc;
std::string s_cache_base;
std::string s_active_cache_dir;
std::vector<uint8_t> s_bios_bytes;
GbaOverlayCallbacks g_callbacks{};
std::unordered_map<uint64_t, HealedOverlay> g_healed;
std::unordered_set<uint64_t> s_inflight;
std::unordered_set<uint64_t> s_failed;
uint64_t s_native_calls_total = 0;
std::deque<OverlayWorkItem> s_work;
std::mutex s_work_mtx;
std::condition_variable s_work_cv;
std::deque<ReadyEntry> s_ready;
std::mutex s_ready_mtx;
std::atomic<int> s_ready_pending{0};
std::atomic<bool> s_stop{false};
std::thread s_worker;

uint64_t key_of(uint32_t pc, bool thumb) {
    return (uint64_t(pc & ~1u) << 1) | (thumb ? 1u : 0u);
}

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

const char* mode_word(bool thumb) {
    return thumb ? "thumb" : "arm";
}

std::string cache_dir_for(HealBackend backend) {
    return (fs::path(s_cache_base) / heal_backend_name(backend) / overlay_platform_name() /
            ("abi" + std::to_string(kOverlayAbi) + "-ram3"))
        .string();
}

// Creates the folders of path that are missing, each private (0700).
void make_private_dirs(const fs::path& path) {
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        ::mkdir(prefix.c_str(), 0700);  // an existing folder is checked below
    }
}

// Why the cache folder cannot be trusted with code that this program loads
// and runs, or empty. Every folder from root down to dir must be a real
// folder (no link), owned by this user and writable by nobody else: anyone
// else who can write there could plant a library.
std::string cache_folder_problem(const fs::path& root, const fs::path& dir) {
    const fs::path rel = dir.lexically_relative(root);
    fs::path at = root;
    std::vector<fs::path> chain = {root};
    if (!rel.empty() && rel.native() != ".") {
        for (const fs::path& part : rel) chain.push_back(at /= part);
    }
    for (const fs::path& folder : chain) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0) return "\"" + folder.string() + "\" cannot be created";
        if (!S_ISDIR(st.st_mode)) return "\"" + folder.string() + "\" is not a folder (a link or a file)";
        if (st.st_uid != ::geteuid()) {
            return "\"" + folder.string() + "\" is owned by another user (uid " + std::to_string(st.st_uid) +
                   ")";
        }
        if ((st.st_mode & 022) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            return "\"" + folder.string() + "\" is writable by others (mode " + mode + ")";
        }
    }
    return "";
}

void install_healed(uint64_t key, const OverlayCompiled& c) {
    g_healed[key] = HealedOverlay{c.pc, c.thumb, c.fn, c.module, c.crc, c.end_pc, 0};
}

// The code image for a pc in the ROM of the active bus or the copied BIOS;
// false for anything else.
bool fixed_image_for(uint32_t pc, OverlayWorkItem* item) {
    if (pc > kBiosEnd) {
        const gba::GbaBus* bus = active_bus();
        if (!bus || !bus->rom || bus->rom_size == 0 || pc < kRomBase ||
            uint64_t(pc - kRomBase) >= bus->rom_size)
            return false;
        item->image = bus->rom;
        item->image_size = bus->rom_size;
        item->image_base = kRomBase;
        return true;
    }
    if (s_bios_bytes.empty()) return false;
    item->image = s_bios_bytes.data();
    item->image_size = s_bios_bytes.size();
    item->image_base = 0;
    return true;
}

int warm_load_cache_dir(const std::string& dir, HealBackend backend, std::unordered_set<uint64_t>& seen) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    const std::string suffix = overlay_library_suffix();
    const size_t name_len = 19 + suffix.size();
    int count = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() != name_len || name.compare(19, suffix.size(), suffix) != 0 || name[8] != '_' ||
            name[17] != '_' || (name[18] != 'a' && name[18] != 't'))
            continue;
        char* stop = nullptr;
        const std::string hex = name.substr(0, 8);
        const uint32_t pc = uint32_t(std::strtoul(hex.c_str(), &stop, 16));
        if (stop != hex.c_str() + 8) continue;
        const bool thumb = name[18] == 't';
        const uint64_t key = key_of(pc, thumb);
        if (!seen.insert(key).second) continue;
        OverlayWorkItem item;
        item.pc = pc;
        item.thumb = thumb ? 1 : 0;
        if (!fixed_image_for(pc, &item)) continue;  // code in RAM is never warm-loaded
        OverlayCompiled c;
        std::string error;
        if (overlay_compile_one(item, dir, &g_callbacks, false, backend, &c, &error)) {
            install_healed(key, c);
            ++count;
        }
    }
    return count;
}

void worker_main() {
    for (;;) {
        OverlayWorkItem item;
        {
            std::unique_lock<std::mutex> lock(s_work_mtx);
            s_work_cv.wait(lock, [] { return s_stop.load() || !s_work.empty(); });
            if (s_work.empty()) return;  // stopping, and nothing left to do
            item = std::move(s_work.front());
            s_work.pop_front();
        }
        const uint64_t key = key_of(item.pc, item.thumb != 0);
        ReadyEntry entry;
        entry.key = key;
        std::string error;
        entry.ok = overlay_compile_one(item, s_active_cache_dir, &g_callbacks, true, s_backend,
                                       &entry.compiled, &error);
        if (entry.ok) {
            if (env_switch_on("TARNWICK_SELFHEAL_VERBOSE"))
                std::fprintf(
                    stderr,
                    "self_heal: HEALED 0x%08X (%s) -> native via %s (crc=%08X, [0x%08X,0x%08X)); the "
                    "interpreter bridge stops for this PC.\n",
                    item.pc, mode_word(item.thumb), heal_backend_name(s_backend), entry.compiled.crc, item.pc,
                    entry.compiled.end_pc);
        } else {
            std::fprintf(
                stderr,
                "self_heal: compile FAILED for 0x%08X (%s): %s - staying on the interpreter bridge this "
                "session.\n",
                item.pc, mode_word(item.thumb), error.c_str());
        }
        std::lock_guard<std::mutex> lock(s_ready_mtx);
        s_ready.push_back(std::move(entry));
        s_ready_pending.fetch_add(1);
    }
}

}  // namespace

void overlay_loader_init(const std::string& default_cache_base, const std::string& rom_sha1,
                         const gba::GbaBios* bios) {
    if (env_switch_on("TARNWICK_STRICT_STATIC")) {
        s_active = false;
        std::printf(
            "strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED "
            "interpreter_bridge=ABORT\n");
        std::fflush(stdout);
        return;
    }
    const std::string switch_value = env_text("TARNWICK_SELFHEAL_RECOMPILE");
    if (switch_value.empty() || switch_value == "0" || switch_value == "false" || switch_value == "off") {
        s_active = false;
        std::printf("self_heal_recompile=DISABLED (%s - pure Stage-1 interpreter bridge this session)\n",
                    switch_value.empty() ? "build default" : "TARNWICK_SELFHEAL_RECOMPILE=0");
        std::fflush(stdout);
        return;
    }

    std::string base = env_text("TARNWICK_HEAL_CACHE");
    if (base.empty()) base = default_cache_base;
    // The user's own cache folder: a library found in a shared or
    // current folder would be code anyone could have put there.
    const bool user_default = base.empty();
    if (user_default) base = overlay_user_cache_base();
    if (base.empty()) {
        s_active = false;
        std::printf(
            "self_heal_recompile=DISABLED (no user cache folder: neither XDG_CACHE_HOME nor HOME is set)\n");
        std::fflush(stdout);
        return;
    }
    s_cache_base = (fs::path(base) / rom_sha1).string();

    const std::string backend = env_text("TARNWICK_HEAL_BACKEND");
    if (backend == "gcc")
        s_backend = HealBackend::Gcc;
    else if (backend == "tcc" || backend == "auto-no-gcc")
        s_backend = HealBackend::Tcc;
    else if (overlay_bundled_tcc_available())
        s_backend = HealBackend::Tcc;
    else if (gcc_toolchain_available())
        s_backend = HealBackend::Gcc;
    else
        s_backend = HealBackend::Tcc;

    s_active_cache_dir = cache_dir_for(s_backend);
    std::error_code ec;
    make_private_dirs(cache_dir_for(HealBackend::Gcc));
    make_private_dirs(cache_dir_for(HealBackend::Tcc));
    fs::create_directories(s_active_cache_dir, ec);
    if (fs::is_directory(s_active_cache_dir, ec)) {
        const fs::path root = user_default ? fs::path(base).parent_path() : fs::path(base);
        // The warm load reads libraries from both back ends' folders, so
        // each must pass, whichever back end compiles this session.
        std::string problem;
        for (const HealBackend b : {HealBackend::Gcc, HealBackend::Tcc}) {
            if (problem.empty()) problem = cache_folder_problem(root, cache_dir_for(b));
        }
        if (!problem.empty()) {
            s_active = false;
            std::fprintf(stderr,
                         "[tarnwick:runtime] self_heal: refusing the cache folder: %s; run-time recompiling "
                         "stays off\n",
                         problem.c_str());
            std::printf("self_heal_recompile=DISABLED (cache folder not private: %s)\n", problem.c_str());
            std::fflush(stdout);
            return;
        }
    }
    if (!fs::is_directory(s_active_cache_dir)) {
        // Without a cache folder nothing could ever be compiled: say so and
        // stay off rather than announce a feature that cannot work.
        s_active = false;
        std::fprintf(stderr,
                     "[tarnwick:runtime] self_heal: cannot create the cache folder \"%s\" (%s); run-time "
                     "recompiling stays off\n",
                     s_active_cache_dir.c_str(), ec ? ec.message().c_str() : "not a folder");
        std::printf("self_heal_recompile=DISABLED (cache folder \"%s\" cannot be created)\n",
                    s_active_cache_dir.c_str());
        std::fflush(stdout);
        return;
    }

    s_bios_bytes.clear();
    if (bios && bios->loaded) {
        s_bios_bytes.resize(16384);
        for (uint32_t i = 0; i < 16384; ++i) s_bios_bytes[i] = bios->read8(i);
    }
    overlay_fill_callbacks(&g_callbacks);
    s_active = true;
    s_ever_active = true;

    std::unordered_set<uint64_t> seen;
    int loaded = warm_load_cache_dir(cache_dir_for(HealBackend::Gcc), HealBackend::Gcc, seen);
    loaded += warm_load_cache_dir(cache_dir_for(HealBackend::Tcc), HealBackend::Tcc, seen);

    s_stop = false;
    s_worker = std::thread(worker_main);
    std::printf("self_heal_recompile=ENABLED backend=%s cache=\"%s\" warm_loaded=%d\n",
                heal_backend_name(s_backend), s_active_cache_dir.c_str(), loaded);
    std::fflush(stdout);
}

bool overlay_request_compile(uint32_t pc, bool thumb) {
    if (!s_active) return false;
    pc &= ~1u;
    const uint64_t key = key_of(pc, thumb);
    if (g_healed.count(key)) return true;
    if (s_inflight.count(key) || s_failed.count(key)) return false;

    OverlayWorkItem item;
    item.pc = pc;
    item.thumb = thumb ? 1 : 0;
    if (!fixed_image_for(pc, &item)) {
        const gba::GbaBus* bus = active_bus();
        if (!env_switch_on("TARNWICK_RAM_OVERLAY_HEAL") || !bus) {
            s_failed.insert(key);
            return false;
        }
        if (pc >= 0x02000000u && pc <= 0x0203FFFFu) {
            item.snapshot.assign(bus->ewram, bus->ewram + gba::kEwramSize);
            item.image_base = 0x02000000u;
        } else if (pc >= 0x03000000u && pc <= 0x03007FFFu) {
            item.snapshot.assign(bus->iwram, bus->iwram + gba::kIwramSize);
            item.image_base = 0x03000000u;
        } else {
            s_failed.insert(key);
            return false;
        }
    }

    if (env_switch_on("TARNWICK_SYNC_OVERLAY_HEAL") || !item.snapshot.empty()) {
        OverlayCompiled c;
        std::string error;
        if (overlay_compile_one(item, s_active_cache_dir, &g_callbacks, true, s_backend, &c, &error)) {
            install_healed(key, c);
            if (env_switch_on("TARNWICK_SELFHEAL_VERBOSE"))
                std::fprintf(stderr,
                             "self_heal: HEALED %s0x%08X (%s) -> native via %s (crc=%08X, [0x%08X,0x%08X)); "
                             "dispatching immediately.\n",
                             item.snapshot.empty() ? "" : "RAM ", pc, mode_word(thumb),
                             heal_backend_name(s_backend), c.crc, pc, c.end_pc);
            return true;
        }
        s_failed.insert(key);
        std::fprintf(
            stderr,
            "self_heal: sync compile FAILED for 0x%08X (%s): %s - staying on the interpreter bridge this "
            "session.\n",
            pc, mode_word(thumb), error.c_str());
        return false;
    }

    s_inflight.insert(key);
    {
        std::lock_guard<std::mutex> lock(s_work_mtx);
        s_work.push_back(std::move(item));
    }
    s_work_cv.notify_one();
    return false;
}

void overlay_drain_ready() {
    if (s_ready_pending.load() == 0) return;
    std::deque<ReadyEntry> ready;
    {
        std::lock_guard<std::mutex> lock(s_ready_mtx);
        ready.swap(s_ready);
        s_ready_pending.store(0);
    }
    for (const ReadyEntry& e : ready) {
        s_inflight.erase(e.key);
        if (e.ok)
            install_healed(e.key, e.compiled);
        else
            s_failed.insert(e.key);
    }
}

bool overlay_query(uint32_t pc, bool thumb, uint64_t* native_calls) {
    auto it = g_healed.find(key_of(pc, thumb));
    if (it == g_healed.end()) return false;
    if (native_calls) *native_calls = it->second.calls;
    return true;
}

OverlayCounters overlay_counters() {
    OverlayCounters c;
    c.healed_native = g_healed.size();
    c.native_calls = s_native_calls_total;
    c.inflight = s_inflight.size();
    c.failed = s_failed.size();
    return c;
}

bool overlay_enabled() {
    return s_active;
}
bool overlay_was_enabled() {
    return s_ever_active;
}
uint64_t overlay_game_thread_compile_ns() {
    return 0;
}

void overlay_loader_shutdown() {
    if (s_worker.joinable()) {
        {
            // Under the work mutex: a worker between its stop test and its
            // wait would otherwise miss the wake-up and join() never return.
            std::lock_guard<std::mutex> lock(s_work_mtx);
            s_stop = true;
        }
        s_work_cv.notify_all();
        s_worker.join();
    }
    overlay_drain_ready();
    s_active = false;
}

std::string overlay_user_cache_base() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // The XDG rule: a relative XDG_CACHE_HOME is ignored.
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "tarnwick" / "recomp_cache").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (fs::path(home) / ".cache" / "tarnwick" / "recomp_cache").string();
    return std::string();
}

}  // namespace tarnwick

extern "C" int overlay_try_dispatch(uint32_t pc, int thumb) {
    using namespace tarnwick;
    // Whether the caller (dispatch) takes the tail dispatch of the fragment
    // run here; asked once, by this call alone.
    const uint32_t taken = g_runtime_overlay_tail_taken;
    g_runtime_overlay_tail_taken = 0;
    if (!s_active) return 0;
    // The functions entered lately are asked for again and again by the
    // branches between them, a loop that leaves to the host (a branch to
    // itself) and hot calls: their entries are kept by pc, one per slot.
    // Entries of the table are never removed and its nodes never move; only
    // entries found are kept.
    struct Kept {
        uint64_t key = ~uint64_t(0);
        HealedOverlay* h = nullptr;
    };
    static Kept kept[256];
    const uint64_t key = key_of(pc, thumb != 0);
    Kept& slot = kept[(pc >> 2) & 255u];
    HealedOverlay* h = slot.h;
    if (key != slot.key) {
        auto it = g_healed.find(key);
        if (it == g_healed.end()) return 0;
        h = &it->second;
        slot.key = key;
        slot.h = h;
    }
    if (!h->fn) return 0;
    ++h->calls;
    ++s_native_calls_total;
    void (*fn)(void) = h->fn;  // the table may grow while it runs
    // Translated code keeps the attention word up to date; anyone else may
    // not have.
    if ((taken & 2u) == 0) runtime_attention_refresh();
    const uint32_t open = g_runtime_overlay_tail_open;
    g_runtime_overlay_tail_open = taken & 1u;
    fn();
    g_runtime_overlay_tail_open = open;
    return 1;
}

#include "selfheal/overlay_compile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "gba/rom_header.h"
#include "gba/sha1.h"
#include "runtime/durable_file.h"
#include "selfheal/overlay_emitter.h"

extern char** environ;

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool read_whole(const fs::path& p, std::string* out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// The file an argv[0] names: itself when it has a slash, else its PATH hit.
std::string resolve_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const std::string path = env_text("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            const std::string cand = dir + "/" + name;
            if (::access(cand.c_str(), X_OK) == 0) return cand;
        }
        start = end + 1;
    }
    return std::string();
}

// What a cached library was built from: the source, the compiler (its path,
// size and modification time) with its options, and the overlay headers. A
// library whose stored digest differs was built from something else and is
// never loaded.
std::string build_digest(const std::string& source, const std::vector<std::string>& options,
                         const std::string& compiler, const std::string& include_dir) {
    std::string text = "overlay-abi-" + std::to_string(kOverlayAbi) + "\n";
    const std::string exe = resolve_program(compiler);
    text += "compiler " + exe + "\n";
    struct stat st {};
    if (!exe.empty() && ::stat(exe.c_str(), &st) == 0)
        text += std::to_string(st.st_size) + " " + std::to_string(st.st_mtime) + "\n";
    for (const std::string& o : options) text += "option " + o + "\n";
    for (const char* h : {"overlay_runtime_arm.h", "overlay_callbacks.h", "tail_macros.h"}) {
        std::string bytes;
        read_whole(fs::path(include_dir) / h, &bytes);
        text += "header " + std::string(h) + " " + std::to_string(bytes.size()) + "\n" + bytes;
    }
    text += "source\n" + source;
    return gba::sha1(text.data(), text.size()).hex();
}

// The digest file's text: the build digest, then the SHA-1 of the
// library's own bytes, a line each.
std::string digest_file_text(const std::string& built_from, const std::string& library) {
    return built_from + "\n" + gba::sha1(library.data(), library.size()).hex() + "\n";
}

bool fsync_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The library's bytes, read through the descriptor that later confirms the
// loaded file is the one whose digest was checked.
bool read_fd_whole(int fd, std::string* out) {
    out->clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

const char* heal_backend_name(HealBackend backend) {
    return backend == HealBackend::Tcc ? "tcc" : "gcc";
}

// The cache folder names the platform the libraries were built for (the
// Windows edition's folder is windows-x64), so a library of another platform
// is never found, let alone loaded.
const char* overlay_platform_name() {
#if defined(__x86_64__)
    return "linux-x64";
#elif defined(__aarch64__)
    return "linux-arm64";
#else
    return "linux";
#endif
}

// Shared objects of this platform, where the Windows edition builds ".dll"
// files: the cache's file names keep their stem (pc, code CRC-32, mode
// letter) and change only this suffix. No "-Wl,--export-all-symbols" either:
// that option exists only for Windows libraries, and the exports here are
// visible by the emitted source's own attribute.
const char* overlay_library_suffix() {
    return ".so";
}

std::string exe_dir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return std::string();
    return fs::path(std::string(buf, static_cast<size_t>(n))).parent_path().string();
}

std::string overlay_include_dir() {
    std::vector<fs::path> candidates;
    const std::string configured = env_text("TARNWICK_OVERLAY_TOOLCHAIN");
    if (!configured.empty()) candidates.push_back(fs::path(configured) / "include");
    const std::string exe = exe_dir();
    if (!exe.empty()) candidates.push_back(fs::path(exe) / "overlay_toolchain" / "include");
    std::error_code ec;
    for (const fs::path& dir : candidates)
        if (fs::is_regular_file(dir / "overlay_runtime_arm.h", ec)) return dir.string();
    return std::string();
}

std::string bundled_tcc_path() {
    const std::string exe = exe_dir();
    if (exe.empty()) return std::string();
    const fs::path p = fs::path(exe) / "overlay_toolchain" / "tcc" / "tcc";
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

bool overlay_bundled_tcc_available() {
    return !bundled_tcc_path().empty();
}

std::string gcc_toolchain_path() {
    static std::once_flag once;
    static std::string found;
    std::call_once(once, [] {
        for (const char* name : {"g++", "gcc", "cc", "clang"}) {
            found = resolve_program(name);
            if (!found.empty()) break;
        }
    });
    return found;
}

bool gcc_toolchain_available() {
    return !gcc_toolchain_path().empty();
}

int run_process(const std::vector<std::string>& argv, const std::string& log_path, int timeout_ms,
                std::string* error) {
    if (argv.empty()) {
        if (error) *error = "spawn(compiler) failed: empty command";
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // The start-failure texts name the calls made here (posix_spawnp,
    // waitpid), as the Windows edition's name CreateProcess.
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = "spawn(compiler) failed: " + std::to_string(rc) + " (" + std::strerror(rc) + ")";
        return -1;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            if (error) *error = std::string("waitpid(compiler) failed: ") + std::strerror(errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            if (error)
                *error = "compiler did not finish within " + std::to_string(timeout_ms) + " ms; stopped";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (error)
        *error = "compiler ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return -1;
}

bool load_and_resolve(const std::string& path, uint32_t pc, const GbaOverlayCallbacks* callbacks,
                      void** module, void (**fn)(void), std::string* error, bool* wrong_abi) {
    if (wrong_abi) *wrong_abi = false;
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        // Named after the call made here, with the loader's own reason in
        // place of the Windows edition's LoadLibrary error number.
        const char* why = ::dlerror();
        if (error) *error = "dlopen(" + path + ") failed: " + (why ? why : "unknown error");
        return false;
    }
    auto abi_fn = reinterpret_cast<uint32_t (*)(void)>(::dlsym(lib, "overlay_abi"));
    const uint32_t abi = abi_fn ? abi_fn() : 0;
    if (abi != kOverlayAbi) {
        if (wrong_abi) *wrong_abi = true;
        if (error)
            *error = "ABI mismatch in " + path + " (dll=" + std::to_string(abi) +
                     " runtime=" + std::to_string(kOverlayAbi) + ") — rejecting + deleting stale cache entry";
        ::dlclose(lib);
        std::error_code ec;
        fs::remove(path, ec);
        return false;
    }
    auto init = reinterpret_cast<void (*)(const GbaOverlayCallbacks*)>(::dlsym(lib, "overlay_init"));
    if (!init) {
        if (error) *error = "no overlay_init in " + path;
        ::dlclose(lib);
        return false;
    }
    init(callbacks);
    char name[32];
    std::snprintf(name, sizeof name, "func_%08X", pc);
    auto f = reinterpret_cast<void (*)(void)>(::dlsym(lib, name));
    if (!f) {
        if (error) *error = std::string("no ") + name + " export in " + path;
        ::dlclose(lib);
        return false;
    }
    *module = lib;
    *fn = f;
    return true;
}

bool overlay_compile_one(const OverlayWorkItem& item, const std::string& dir,
                         const GbaOverlayCallbacks* callbacks, bool allow_compile, HealBackend backend,
                         OverlayCompiled* out, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    const uint8_t* image = item.snapshot.empty() ? item.image : item.snapshot.data();
    const uint64_t size = item.snapshot.empty() ? item.image_size : item.snapshot.size();
    const uint32_t base = item.image_base;
    const uint32_t pc = item.pc;
    if (!image || size == 0) return fail("no code image for the overlay function");
    if (pc < base || uint64_t(pc - base) >= size)
        return fail("overlay PC is outside the supplied code image");

    uint32_t end = 0;
    const std::string source = emit_overlay_c(pc, item.thumb != 0, image, size, base, &end);
    if (source.empty() || end <= pc) return fail("function finder found no entry at the miss PC");
    if (uint64_t(end - base) > size) return fail("overlay function extends past the supplied code image");

    const uint32_t crc = gba::crc32(image + (pc - base), end - pc);
    char stem_buf[32];
    std::snprintf(stem_buf, sizeof stem_buf, "%08X_%08X_%c", pc, crc, item.thumb ? 't' : 'a');
    const std::string stem = stem_buf;
    const fs::path lib = fs::path(dir) / (stem + overlay_library_suffix());
    const fs::path digest_path = fs::path(dir) / (stem + overlay_library_suffix() + ".digest");
    const fs::path c = fs::path(dir) / (stem + ".c");
    const fs::path log = fs::path(dir) / (stem + ".log");

    // The command that builds this stem, and what the library must have been
    // built from to be used.
    const std::string include_dir = overlay_include_dir();
    std::string compiler;
    std::vector<std::string> options;
    if (backend == HealBackend::Tcc) {
        compiler = env_text("TARNWICK_HEAL_TCC");
        if (compiler.empty()) compiler = bundled_tcc_path();
        if (compiler.empty()) compiler = "tcc";
        options = {"-shared"};
    } else {
        compiler = env_text("TARNWICK_HEAL_CXX");
        if (compiler.empty()) compiler = gcc_toolchain_path();
        options = {"-O2", "-std=gnu++17", "-fno-exceptions", "-fno-rtti", "-shared", "-fPIC"};
    }
    const std::string digest = build_digest(source, options, compiler, include_dir);

    std::error_code ec;
    // The digest file holds two lines: what the library was built from, and
    // the SHA-1 of the library's own bytes. A library is loaded only when
    // both match: a truncated or damaged one (a crash inside the dynamic
    // loader) is rebuilt instead.
    bool cached = false;
    int lib_fd = -1;
    struct FdCloser {
        int* fd;
        ~FdCloser() {
            if (*fd >= 0) ::close(*fd);
        }
    } closer{&lib_fd};
    if (fs::exists(lib, ec)) {
        std::string stored, bytes;
        if (read_whole(digest_path, &stored)) {
            lib_fd = ::open(lib.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (lib_fd >= 0 && read_fd_whole(lib_fd, &bytes)) {
                cached = stored == digest_file_text(digest, bytes);
            }
        }
        if (!cached) {
            if (lib_fd >= 0) ::close(lib_fd);
            lib_fd = -1;
            if (!allow_compile) {
                return fail("cached library " + lib.string() +
                            " does not match its digest (built from something else, or damaged; load-only)");
            }
        }
    }
    // Builds the library into the cache; lib_fd then holds it open.
    auto build = [&]() -> bool {
        if (include_dir.empty())
            return fail(
                "no overlay header: expected overlay_toolchain/include/overlay_runtime_arm.h beside the "
                "executable or under TARNWICK_OVERLAY_TOOLCHAIN");
        if (compiler.empty()) return fail("gcc back end: no C++ compiler found on PATH");
        fs::create_directories(dir, ec);
        // Another start may build the same function at once: the source is
        // replaced whole, so no compiler reads it half written, and the
        // library is built under a name of this build's own.
        if (!write_file_durably(c.string(), source).ok()) return fail("cannot write " + c.string());
        remove_abandoned_temporaries(lib.string());
        const fs::path tmp = writer_temp_name(lib.string());
        std::vector<std::string> argv{compiler};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-I", include_dir, "-o", tmp.generic_string()});
        if (backend != HealBackend::Tcc) argv.insert(argv.end(), {"-x", "c++"});
        argv.push_back(c.generic_string());
        std::string start_error;
        const int rc = run_process(argv, log.string(), kOverlayCompileTimeoutMs, &start_error);
        if (rc != 0) {
            fs::remove(tmp, ec);
            if (rc == -1 && !start_error.empty()) return fail(start_error);
            return fail(std::string(heal_backend_name(backend)) + " exit " + std::to_string(rc) +
                        " compiling " + c.string() + " — see " + log.string());
        }
        // The library reaches the disk before its digest names it; the old
        // digest goes first, so a library without its digest is never loaded.
        if (!fsync_file(tmp)) {
            fs::remove(tmp, ec);
            return fail("cannot flush " + tmp.string() + " to disk");
        }
        fs::remove(digest_path, ec);
        fs::rename(tmp, lib, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::remove(tmp, ec);
            return fail("rename " + tmp.string() + " -> " + lib.string() + " failed: " + why);
        }
        std::string bytes;
        lib_fd = ::open(lib.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lib_fd < 0 || !read_fd_whole(lib_fd, &bytes)) return fail("cannot read back " + lib.string());
        // Through a temporary flushed to disk before the rename, so the name
        // never holds a partial digest.
        DurableWriteOptions digest_options;
        digest_options.mode = 0600;
        if (!write_file_durably(digest_path.string(), digest_file_text(digest, bytes), digest_options).ok())
            return fail("cannot write " + digest_path.string());
        return true;
    };
    if (!cached) {
        if (!allow_compile) return fail("no cached DLL (load-only)");
        if (!build()) return false;
    }

    void* module = nullptr;
    void (*fn)(void) = nullptr;
    bool wrong_abi = false;
    if (!load_and_resolve(lib.string(), pc, callbacks, &module, &fn, error, &wrong_abi)) {
        // A cached library that reports another overlay ABI has been deleted
        // by the check; it is built anew, never loaded.
        if (!wrong_abi || !cached || !allow_compile) return false;
        ::close(lib_fd);
        lib_fd = -1;
        if (!build()) return false;
        if (!load_and_resolve(lib.string(), pc, callbacks, &module, &fn, error)) return false;
    }
    // What was loaded must be the file whose bytes were checked.
    struct stat checked {
    }, loaded{};
    if (::fstat(lib_fd, &checked) != 0 || ::stat(lib.c_str(), &loaded) != 0 ||
        checked.st_ino != loaded.st_ino || checked.st_dev != loaded.st_dev) {
        ::dlclose(module);
        return fail("cached library " + lib.string() + " changed while it was loaded");
    }
    out->pc = pc;
    out->thumb = item.thumb;
    out->crc = crc;
    out->end_pc = end;
    out->module = module;
    out->fn = fn;
    return true;
}

}  // namespace tarnwick

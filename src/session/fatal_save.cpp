#include "session/fatal_save.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gba/save.h"
#include "runtime/durable_file.h"
#include "runtime/runtime.h"
#include "session/session_diagnostics.h"

namespace tarnwick {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// Room for the handler on a stack of its own: a crash may be the guest
// thread's stack running out.
constexpr size_t kAltStackSize = 64 * 1024;

struct Armed {
    BatterySave battery{};
    const RunOptions* options = nullptr;
    const uint64_t* frame = nullptr;
    // Worked out while the program is sound: the signal handler only copies.
    char target[4096] = {};
    // This process's own temporary for the save, named as a flush names its
    // (see writer_temp_name), so no other start ever writes it.
    char temp[4160] = {};
    // Where the image waits, whole, while it is written into a save that a
    // rename cannot replace (see kept_battery_image_path).
    char kept[4160] = {};
    struct sigaction previous[kSignalCount] = {};
    stack_t previous_stack{};
    bool stack_installed = false;
};

Armed* s_armed = nullptr;
// The thread id of the thread that takes a guest step now (0: none).
std::atomic<long> s_step_owner{0};
// Set by the handler: no step starts from then on.
std::atomic<bool> s_step_wanted{false};
thread_local long t_thread_id = 0;
alignas(16) char s_alt_stack[kAltStackSize];
volatile sig_atomic_t s_in_signal = 0;

void say(const char* text) {
    const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)n;
}

void say_number(unsigned value) {
    char digits[12];
    size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n > 0);
    const ssize_t w = ::write(STDERR_FILENO, digits + n, sizeof digits - n);
    (void)w;
}

// The system's reason for an error number. strerror may translate and
// allocate; glibc's table of English descriptions is a plain lookup.
void say_reason(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* text = strerrordesc_np(error)) {
        say(text);
        return;
    }
#endif
    say("error ");
    say_number(static_cast<unsigned>(error));
}

// Async-signal-safe: lstat, unlink, open, fcntl, flock, write, pwrite,
// ftruncate, fsync, close, rename and nanosleep only (and a table lookup for
// the reason). The temporary is created new, the way every battery flush
// creates it: a pipe planted at its name would otherwise block this handler
// for ever, and a link would be written through. It is held locked until the
// rename, as a flush holds its own, so that another start sweeping the
// save's folder leaves it alone. A write that fails part way (a full disk)
// removes the temporary and leaves the old save as it was. A save that the
// rename cannot replace is written in place as a flush writes it.
bool write_raw(const Armed& a) {
    size_t size = 0;
    const uint8_t* data = battery_chip_image(*a.battery.save, &size);
    if (data == nullptr || size == 0 || a.target[0] == '\0') return true;
    const int fd = create_new_file(a.temp, 0644);
    if (fd < 0) {
        const int why = errno;
        say("[tarnwick:runtime] fatal signal: battery save NOT written: ");
        say(a.temp);
        if (why == EEXIST) {
            say(" is in the way\n");
        } else {
            say(" cannot be created (");
            say_reason(why);
            say(")\n");
        }
        return false;
    }
    const int lock = hold_writer_lock(fd);
    size_t done = 0;
    int why = 0;
    const char* step = "write";
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (why == 0 && ::fsync(fd) != 0) {
        why = errno;
        step = "flush";
    }
    if (::close(fd) != 0 && why == 0) why = errno;
    // Written whole: after a failed rename the temporary keeps the new
    // image, as the usual flush keeps it; a partial one goes.
    const bool whole = why == 0;
    if (whole && ::rename(a.temp, a.target) != 0) {
        why = errno;
        step = "rename";
    }
    const char* kept_in = a.temp;
    if (why != 0 && whole && a.kept[0] != '\0') {
        // As a flush does with a save a rename cannot replace: the image
        // waits whole at the kept name while it is written in place. The
        // lock of a flush this signal cut short on this thread is never
        // given back, so the wait for it is short.
        const int rename_error = why;
        why = replace_in_place(a.target, a.temp, a.kept, data, size, 2000, &kept_in);
        if (kept_in == a.temp) {
            why = rename_error;
        } else if (why != 0) {
            step = "write in place";
        }
    }
    if (why != 0) {
        if (!whole) ::unlink(a.temp);
        say("[tarnwick:runtime] fatal signal: battery save NOT written: ");
        say(step);
        say(" of ");
        say(kept_in == a.kept ? a.target : a.temp);
        say(" failed (");
        say_reason(why);
        if (whole) {
            say("); the new image is kept in ");
            say(kept_in);
            say("\n");
        } else {
            say(")\n");
        }
        if (lock >= 0) ::close(lock);
        return false;
    }
    if (lock >= 0) ::close(lock);
    sync_folder_of(a.target);
    return true;
}

// Takes owner (0 while nobody holds it) for this thread, waiting up to two
// seconds for the one who holds it to let it go. Async-signal-safe.
bool claim_within_two_seconds(std::atomic<long>& owner, long me) {
    const struct timespec millisecond = {0, 1000000L};
    for (int waited = 0; waited <= 2000; ++waited) {
        long none = 0;
        if (owner.compare_exchange_strong(none, me)) return true;
        nanosleep(&millisecond, nullptr);
    }
    return false;
}

// Takes the battery save's temporary for good before the handler writes it.
// When the signal interrupted this thread's own flush, that flush never goes
// on: its temporary is removed like any left by a write cut short (the
// handler writes one of its own), and its rename may already have been made
// without the flush of the folder after it, which is made now. A flush on
// another thread goes on beside this handler: it is given up to two seconds
// to finish, and no later one starts.
// False when it did not finish.
bool take_the_temporary(const Armed& a) {
    std::atomic<long>& owner = battery_temp_owner();
    const long me = ::gettid();
    if (owner.load() == me) {
        if (const char* cut_short = battery_flush_temp()) ::unlink(cut_short);
        if (a.target[0] != '\0') sync_folder_of(a.target);
        return true;
    }
    if (claim_within_two_seconds(owner, me)) return true;
    say("[tarnwick:runtime] fatal signal: battery save NOT written: the flush through ");
    say(a.temp);
    say(" on another thread did not finish\n");
    return false;
}

// Stops the guest between two steps before the handler reads the chip: on
// the thread that steps it the guest already stands; on another thread the
// step under way is given up to two seconds to end, and no later one
// starts. A guest that does not stop in that time is written as it stands.
void hold_the_guest() {
    const long me = ::gettid();
    if (s_step_owner.load() == me) return;
    s_step_wanted.store(true);
    if (claim_within_two_seconds(s_step_owner, me)) return;
    say("[tarnwick:runtime] fatal signal: the game's thread did not stop; the battery save is written as it "
        "stands\n");
}

extern "C" void fatal_signal(int sig) {
    if (s_in_signal == 0 && s_armed != nullptr) {
        s_in_signal = 1;
        const Armed& a = *s_armed;
        if (take_the_temporary(a)) {
            hold_the_guest();
            // A clean chip may still hold an image the periodic flush took
            // and has not put on disk.
            const bool changed = a.battery.save->dirty || battery_image_unsaved();
            if (changed && write_raw(a)) say("[tarnwick:runtime] fatal signal: battery save written\n");
        }
    }
    // Then the program ends as the signal would have ended it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// A runtime stop: the program is still sound, so the usual writers run.
extern "C" void fatal_stop() {
    Armed* a = s_armed;
    if (a == nullptr) return;
    BatterySave battery = a->battery;
    if (a->battery.save->dirty || battery_image_unsaved()) {
        std::fprintf(stderr, "[tarnwick:runtime] fatal stop: writing the battery save first\n");
        flush_battery_save(battery);
    }
    if (a->options != nullptr) write_session_diagnostics(*a->options, "terminating", a->frame ? *a->frame : 0);
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

GuestStepHold::GuestStepHold() {
    if (t_thread_id == 0) t_thread_id = ::gettid();
    const long me = t_thread_id;
    if (s_step_owner.load(std::memory_order_relaxed) == me) return;
    const struct timespec millisecond = {0, 1000000L};
    for (;;) {
        long none = 0;
        if (!s_step_wanted.load(std::memory_order_relaxed) &&
            s_step_owner.compare_exchange_weak(none, me, std::memory_order_acquire))
            break;
        // Wanted or taken by the fatal-signal handler, which ends the program.
        nanosleep(&millisecond, nullptr);
    }
    held_ = true;
}

GuestStepHold::~GuestStepHold() {
    if (held_) s_step_owner.store(0, std::memory_order_release);
}

FatalStopGuard::FatalStopGuard(const BatterySave& battery, const RunOptions* options, const uint64_t* frame) {
    auto* a = new Armed();
    a->battery = battery;
    a->options = options;
    a->frame = frame;
    std::string target;
    if (battery.path != nullptr && !battery.path->empty() && battery_save_target(*battery.path, &target).empty() &&
        target.size() < sizeof a->target) {
        const std::string temp = writer_temp_name(target);
        std::memcpy(a->target, target.c_str(), target.size() + 1);
        std::snprintf(a->temp, sizeof a->temp, "%s", temp.c_str());
        std::snprintf(a->kept, sizeof a->kept, "%s", kept_battery_image_path(target).c_str());
    }
    stack_t alt{};
    alt.ss_sp = s_alt_stack;
    alt.ss_size = sizeof s_alt_stack;
    a->stack_installed = sigaltstack(&alt, &a->previous_stack) == 0;
    struct sigaction sa {};
    sa.sa_handler = fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &sa, &a->previous[i]);
    s_armed = a;
    runtime_set_fatal_stop_hook(fatal_stop);
}

FatalStopGuard::~FatalStopGuard() {
    Armed* a = s_armed;
    runtime_set_fatal_stop_hook(nullptr);
    if (a == nullptr) return;
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &a->previous[i], nullptr);
    if (a->stack_installed) sigaltstack(&a->previous_stack, nullptr);
    s_armed = nullptr;
    delete a;
}

}  // namespace tarnwick

/* Loaded into a program under test with LD_PRELOAD: notes every rename and
 * every fsync of a folder, in order, in the file QM_FSYNC_PROBE_LOG names,
 * so a test can see that a rename was followed by a flush of its folder.
 * So that a test can send a signal in the middle of a write, the calls on
 * one file, QM_FSYNC_PROBE_HOLD_FILE (a name without its folder), can be
 * held, each hold noted first as "hold <call> <path>" and then
 * "hold-thread <id>", the kernel id of the thread held:
 *   QM_FSYNC_PROBE_HOLD_FSYNC_MS=A,B,...   the first fsync of a temporary of
 *       that name (the name with ".tmp" after it, and perhaps the writer's
 *       ".<pid>.<n>") waits A ms before it is made, the second B, ...
 *   QM_FSYNC_PROBE_HOLD_RENAME_MS=A,B,...  the first rename onto that name
 *       waits A ms after it is made, the second B, ...
 *   QM_FSYNC_PROBE_HOLD_FILE_FSYNC_MS=A,B,...  the first fsync of the file
 *       of that name itself (a write of it in place) waits A ms before it
 *       is made, the second B, ...
 * And a file that stands as a mount point of its own can be played:
 *   QM_FSYNC_PROBE_BUSY_FILE=NAME  a rename onto a file of that name (without
 *       its folder) and its removal fail with EBUSY and change nothing.
 * Plain system calls only: the program may call these from a signal
 * handler. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int (*s_rename)(const char*, const char*);
static int (*s_fsync)(int);
static int (*s_unlink)(const char*);

/* Looked up once at load: not from inside a signal handler. */
__attribute__((constructor)) static void find_the_real_calls(void) {
    s_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    s_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    s_unlink = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
}

static void note(const char* what, const char* path) {
    const char* log = getenv("QM_FSYNC_PROBE_LOG");
    if (log == NULL) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[4200];
    const size_t a = strlen(what), b = strnlen(path, 4096);
    memcpy(line, what, a);
    line[a] = ' ';
    memcpy(line + a + 1, path, b);
    line[a + 1 + b] = '\n';
    ssize_t n = write(fd, line, a + b + 2);
    (void)n;
    close(fd);
}

/* Writes v in decimal at out, with its end: plain code, no stdio. */
static void put_decimal(char* out, unsigned long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
}

/* The n-th number of the comma-separated list in the variable `name`, or 0. */
static long nth_hold(const char* name, int n) {
    const char* list = getenv(name);
    if (list == NULL) return 0;
    for (int i = 0; i < n; ++i) {
        list = strchr(list, ',');
        if (list == NULL) return 0;
        ++list;
    }
    return atol(list);
}

static void hold(const char* name, int* count, const char* call, const char* path) {
    const long ms = nth_hold(name, (*count)++);
    if (ms <= 0) return;
    char what[64] = "hold ";
    strcat(what, call);
    note(what, path);
    char thread[24];
    put_decimal(thread, (unsigned long)gettid());
    note("hold-thread", thread);
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static int s_renames = 0, s_temp_fsyncs = 0, s_file_fsyncs = 0;

/* Whether path names the busy file, which must exist. */
static int is_busy_file(const char* path) {
    const char* name = getenv("QM_FSYNC_PROBE_BUSY_FILE");
    if (name == NULL) return 0;
    const char* slash = strrchr(path, '/');
    struct stat st;
    return strcmp(slash ? slash + 1 : path, name) == 0 && lstat(path, &st) == 0;
}

int unlink(const char* path) {
    if (is_busy_file(path)) {
        errno = EBUSY;
        return -1;
    }
    return s_unlink(path);
}

/* Whether path names the held file, with suffix after it; with
 * or_more, also followed by "." and more. */
static int is_held_file(const char* path, const char* suffix, int or_more) {
    const char* name = getenv("QM_FSYNC_PROBE_HOLD_FILE");
    if (name == NULL) return 0;
    const char* slash = strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const size_t n = strlen(name), m = strlen(suffix);
    if (strncmp(base, name, n) != 0 || strncmp(base + n, suffix, m) != 0) return 0;
    return base[n + m] == '\0' || (or_more && base[n + m] == '.');
}

int rename(const char* from, const char* to) {
    if (is_busy_file(to)) {
        note("busy-rename", to);
        errno = EBUSY;
        return -1;
    }
    const int r = s_rename(from, to);
    if (r == 0) {
        char full[4096];
        if (realpath(to, full) != NULL) {
            note("rename", full);
            if (is_held_file(full, "", 0)) hold("QM_FSYNC_PROBE_HOLD_RENAME_MS", &s_renames, "rename", full);
        }
    }
    return r;
}

/* The path fd was opened by, or an empty string. */
static void path_of(int fd, char* path, size_t size) {
    char link[64] = "/proc/self/fd/";
    put_decimal(link + strlen(link), (unsigned)fd);
    const ssize_t n = readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = '\0';
}

int fsync(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) {
        char path[4096];
        path_of(fd, path, sizeof path);
        const size_t len = strlen(path);
        if (S_ISDIR(st.st_mode)) {
            if (len > 0) note("fsync-folder", path);
        } else if (len > 0 && is_held_file(path, ".tmp", 1)) {
            hold("QM_FSYNC_PROBE_HOLD_FSYNC_MS", &s_temp_fsyncs, "fsync", path);
        } else if (len > 0 && is_held_file(path, "", 0)) {
            hold("QM_FSYNC_PROBE_HOLD_FILE_FSYNC_MS", &s_file_fsyncs, "fsync-file", path);
        }
    }
    return s_fsync(fd);
}

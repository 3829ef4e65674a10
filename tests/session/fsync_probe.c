/* Loaded into a program under test with LD_PRELOAD: notes every rename and
 * every fsync of a folder, in order, in the file QM_FSYNC_PROBE_LOG names,
 * so a test can see that a rename was followed by a flush of its folder.
 * Plain system calls only: the program may call these from a signal
 * handler. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int (*s_rename)(const char*, const char*);
static int (*s_fsync)(int);

/* Looked up once at load: not from inside a signal handler. */
__attribute__((constructor)) static void find_the_real_calls(void) {
    s_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    s_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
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

int rename(const char* from, const char* to) {
    const int r = s_rename(from, to);
    if (r == 0) {
        char full[4096];
        if (realpath(to, full) != NULL) note("rename", full);
    }
    return r;
}

int fsync(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        char link[64] = "/proc/self/fd/", path[4096];
        char digits[16];
        int n_digits = 0;
        for (unsigned v = (unsigned)fd; n_digits == 0 || v != 0; v /= 10) digits[n_digits++] = (char)('0' + v % 10);
        size_t at = strlen(link);
        while (n_digits > 0) link[at++] = digits[--n_digits];
        link[at] = '\0';
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            note("fsync-folder", path);
        }
    }
    return s_fsync(fd);
}

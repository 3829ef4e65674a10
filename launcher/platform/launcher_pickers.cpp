/*
 * Shows file, save and folder dialogs by running zenity or kdialog as a child process and reading
 * the chosen path from its standard output. Each picker finds the tool anew on PATH, builds the
 * arguments in that tool's own form, waits for the child to end and copies the answer to the
 * caller's buffer. The launcher_try_ functions tell a missing tool from a cancel, while the plain
 * ones reduce that to chosen or not. The calls block until the dialog is closed.
 */
#include "launcher/platform/launcher_pickers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

enum class Tool { None, Zenity, Kdialog };

// zenity wins when both are installed. The program's full path is stored for the caller, and it is
// empty when the result is None.
Tool find_tool(std::string* program) {
    if (!(*program = launcher_program_on_path("zenity")).empty()) return Tool::Zenity;
    if (!(*program = launcher_program_on_path("kdialog")).empty()) return Tool::Kdialog;
    return Tool::None;
}

// Runs the program with the arguments, returns its standard output when it
// ends with status 0 (a dialog's way of saying "chosen"), else "".
std::string run_dialog(const std::string& program, const std::vector<std::string>& args) {
    // The array only borrows the strings' memory, so program and args must stay unchanged until
    // the child has been spawned. It has to end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    // Both ends are close-on-exec, so the child inherits neither. The copy that dup2 makes on its
    // standard output does not carry the flag and survives the exec.
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading; while it is open, read would never report
    // the end of the output.
    close(out[1]);
    std::string answer;
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
            if (n < 0) {
                // A signal that interrupts the read is no failure, so the loop tries again.
                if (errno == EINTR) continue;
                break;
            }
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    if (rc != 0) return "";
    int status = 0;
    // Waits for the child even when reading broke off early, so that no zombie process is left
    // behind.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A cancelled dialog ends with a non-zero status, so whatever it printed is dropped. After a
    // normal end only the line break the tool adds is stripped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return answer;
}

// Joins the patterns with spaces, the form both tools expect, and skips null and blank ones:
// "*.cue" and "*.bin" give "*.cue *.bin".
std::string pattern_list(const char* const* patterns, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (!patterns[i] || !*patterns[i]) continue;
        if (!list.empty()) list += ' ';
        list += patterns[i];
    }
    return list;
}

enum class Dialog { Open, Save, Folder };

// Shows one dialog; the answer is the chosen path or "" for a cancel.
std::string show_dialog(Tool tool, const std::string& program, Dialog kind, const char* title,
                        const char* const* patterns, int count, const char* description) {
    const std::string list = (patterns && count > 0) ? pattern_list(patterns, count) : "";
    // Without a description the filter is labelled with its own patterns.
    const std::string desc = (description && *description) ? description : list;
    std::vector<std::string> args;
    if (tool == Tool::Zenity) {
        args = {"--file-selection", std::string("--title=") + title};
        if (kind == Dialog::Save) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        if (kind == Dialog::Folder) args.push_back("--directory");
        // zenity wants the label first, as in "Discs | *.cue *.bin". Folder dialogs get no filter.
        if (kind != Dialog::Folder && !list.empty()) args.push_back("--file-filter=" + desc + " | " + list);
    } else {
        const char* verb = kind == Dialog::Open   ? "--getopenfilename"
                           : kind == Dialog::Save ? "--getsavefilename"
                                                  : "--getexistingdirectory";
        args = {"--title", title, verb, ""};
        // kdialog takes the two parts the other way round, as in "*.cue *.bin|Discs".
        if (kind != Dialog::Folder && !list.empty()) args.push_back(list + "|" + desc);
    }
    return run_dialog(program, args);
}

// Returns only after the user has closed the message; the result of the dialog is of no interest.
// With --no-markup zenity shows the text literally, so characters such as & need no escaping.
void show_warning(Tool tool, const std::string& program, const char* title, const char* message) {
    if (tool == Tool::Zenity)
        run_dialog(program, {"--warning", "--no-markup", std::string("--title=") + title,
                             std::string("--text=") + message});
    else
        run_dialog(program, {"--title", title, "--sorry", message});
}

// Needs a size above 0, which the pickers check before they get here.
void copy_path(const std::string& path, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "%s", path.c_str());
}

}  // namespace

std::string launcher_program_on_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    const std::string dirs(path);
    size_t start = 0;
    // The comparison includes the end so that the last entry is treated like the others. For
    // "/a:/b" the entries start at 0 and 3; start then becomes 6, past the length of 5, and the
    // loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry would mean the working folder.
        if (dir.empty() || dir[0] != '/') continue;
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        // The regular-file test is needed because a directory can pass the X_OK check too. stat
        // follows links, so a program installed as a link is found.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// Compares only the last extension and ignores case: "DISC.CUE" passes "*.cue". For "a.tar.gz" the
// extension is ".gz", so a pattern "*.tar.gz" does not match it. No patterns at all means every
// file is allowed.
bool launcher_picker_extension_allowed(const char* path, const char* const* patterns, int pattern_count) {
    if (!patterns || pattern_count <= 0) return true;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* base = path;
    // The name starts after the last separator of either kind, so a dot in a folder name is not
    // taken for an extension: "/games.v2/disc" has none.
    if (slash && slash + 1 > base) base = slash + 1;
    if (backslash && backslash + 1 > base) base = backslash + 1;
    const char* ext = std::strrchr(base, '.');
    for (int i = 0; i < pattern_count; ++i) {
        const char* p = patterns[i];
        if (!p || !*p) continue;
        if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0) return true;
        if (p[0] == '*' && p[1] == '.' && p[2] != '\0' && ext && strcasecmp(p + 1, ext) == 0) return true;
    }
    // A list that holds only null, blank or unsupported patterns ends here too and refuses every
    // file.
    return false;
}

extern "C" {

bool launcher_native_file_picker_available(void) {
    std::string program;
    return find_tool(&program) != Tool::None;
}

// Returns 1 with the path in out, 0 for a cancel or a refused file type, and -1 when there is no
// tool or no usable buffer. In the last two cases out is empty if it can be written at all, so
// callers can use -1 to switch to another way of picking.
int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* description, char* out, int out_size) {
    if (!out || out_size <= 0) return -1;
    out[0] = '\0';
    std::string program;
    const Tool tool = find_tool(&program);
    if (tool == Tool::None) return -1;
    const char* shown_title = (title && *title) ? title : "Select file";
    const int count = pattern_count > 0 ? pattern_count : 0;
    const std::string answer = show_dialog(tool, program, Dialog::Open, title ? title : "Select file",
                                           count > 0 ? patterns : nullptr, count, description);
    if (answer.empty()) return 0;
    copy_path(answer, out, out_size);
    // The dialog's filter only limits what is shown, and a name may still be typed in, so the
    // answer is checked here. The test uses the full answer rather than the copy in out.
    if (launcher_picker_extension_allowed(answer.c_str(), count > 0 ? patterns : nullptr, count)) return 1;
    show_warning(
        tool, program, shown_title,
        "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for "
        "PlayStation discs, select the .cue sheet).");
    // The refused path was already copied, so it is cleared again to match the result 0.
    out[0] = '\0';
    return 0;
}

bool launcher_pick_file(const char* title, const char* const* patterns, int pattern_count,
                        const char* description, char* out, int out_size) {
    return launcher_try_pick_file(title, patterns, pattern_count, description, out, out_size) == 1;
}

// Same results as the open picker, but the patterns serve only as the dialog's filter: the
// extension of the answer is neither checked nor added.
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* description, char* out, int out_size) {
    if (!out || out_size <= 0) return -1;
    out[0] = '\0';
    std::string program;
    const Tool tool = find_tool(&program);
    if (tool == Tool::None) return -1;
    const int count = pattern_count > 0 ? pattern_count : 0;
    const std::string answer = show_dialog(tool, program, Dialog::Save, title ? title : "Save file",
                                           count > 0 ? patterns : nullptr, count, description);
    if (answer.empty()) return 0;
    copy_path(answer, out, out_size);
    return 1;
}

bool launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                             const char* description, char* out, int out_size) {
    return launcher_try_pick_save_file(title, patterns, pattern_count, description, out, out_size) == 1;
}

int launcher_try_pick_folder(const char* title, char* out, int out_size) {
    if (!out || out_size <= 0) return -1;
    out[0] = '\0';
    std::string program;
    const Tool tool = find_tool(&program);
    if (tool == Tool::None) return -1;
    const std::string answer =
        show_dialog(tool, program, Dialog::Folder, title ? title : "Select folder", nullptr, 0, nullptr);
    if (answer.empty()) return 0;
    copy_path(answer, out, out_size);
    return 1;
}

bool launcher_pick_folder(const char* title, char* out, int out_size) {
    return launcher_try_pick_folder(title, out, out_size) == 1;
}

bool launcher_pick_rom(char* out, int out_size) {
    return launcher_pick_file("Select game file", nullptr, 0, nullptr, out, out_size);
}

// Runs only when the variable is set to something other than "0" or "false", compared exactly.
// Returns 1 when the test ran, whether or not a file was chosen, and 0 when it was not asked for.
int launcher_file_picker_selftest(void) {
    const char* v = std::getenv("VEL_UI_PICKER_SELFTEST");
    if (!v || !*v || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0) return 0;
    const bool available = launcher_native_file_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", available ? 1 : 0);
    char path[4096] = "";
    // Opens a real dialog when a tool is present, so the test waits for somebody to answer it.
    const bool chosen = launcher_pick_file("Select game file", nullptr, 0, nullptr, path, sizeof path);
    std::printf("[picker-selftest] result=%d path=[%s]\n", chosen ? 1 : 0, chosen ? path : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
    // Standard output may be a pipe and therefore buffered; flushing hands the lines over at once.
    std::fflush(stdout);
    return 1;
}

}  // extern "C"

/*
 * Asks the user for a file, a save target or a folder and hands the answer to the request's
 * callback, where a null path means the user cancelled. The platform's native dialog is tried
 * first; when it is unavailable or fails, a browser drawn with ImGui takes the request over. That
 * browser keeps its state in one shared object, so it serves one request at a time: opening fills
 * the state, drawing edits it frame by frame, and finishing empties it before the callback runs.
 */
#include "launcher/ui/pick.h"

#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "launcher/boot_timing.h"
#include "launcher/platform/launcher_pickers.h"

namespace fs = std::filesystem;

// Set when a native picker was available but reported neither a choice nor a cancel. ui_pick does
// not read it, so the next request tries the native dialog again.
bool g_native_picker_failed = false;

namespace {

// Receives the native dialog's result. The callback gets a pointer straight into it, so a callback
// that keeps the path must copy it before another pick overwrites the buffer.
char g_pick_buf[512];

// The defaults describe a closed picker, which lets a reset be a plain assignment of a fresh
// object.
struct BuiltinPickerState {
    bool open = false;
    bool in_wizard = false;
    // One-shot request for keyboard focus, used up by the first frame that draws the name field.
    bool focus_name = false;
    // 0 opens an existing file, 1 chooses a save target, 2 chooses a folder.
    int kind = 0;
    char title[96] = "Select file";
    char dir[1024] = "";
    // Holds the full path after a click in the list, or whatever was typed into the field.
    char name[1024] = "";
    char message[256] = "";
    // True once the user has been told that the save target exists, which lets the next confirm go
    // through.
    bool overwrite_armed = false;
    std::vector<std::string> patterns;
    std::string description;
    std::function<void(const char*)> on_pick;
};

BuiltinPickerState g_picker;
// Counts the requests the browser took over. The file-name field is scoped
// by it, so a new request's field starts afresh (focused with its text
// selected) instead of taking up the GUI's edit state of the previous one,
// whose cursor would land in the middle of the new name.
int g_picker_requests = 0;

struct PickerEntry {
    fs::path path;
    bool is_dir;
};

// Cuts text that does not fit to size - 1 bytes and still terminates it, so a path in a 1024-byte
// buffer keeps at most 1023 bytes.
void copy_text(char* out, size_t size, const std::string& s) {
    std::snprintf(out, size, "%s", s.c_str());
}

// The error_code overload keeps a bad path from throwing; a lookup that fails counts as not a
// folder.
bool is_dir(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

bool is_regular(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// Changes ASCII letters and leaves other bytes alone, so UTF-8 names stay intact.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void set_message(const char* text) {
    copy_text(g_picker.message, sizeof g_picker.message, text);
}

// Reads the current folder afresh whenever the browser is drawn, so outside changes show up
// without a refresh. Folders come first, then files by name without regard to case: "b/", "Z/",
// "a.bin", "C.bin".
std::vector<PickerEntry> list_folder() {
    std::vector<PickerEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(g_picker.dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        // A more precise message that is already showing, such as the one for a mistyped folder,
        // is kept rather than replaced in the same frame.
        if (!g_picker.message[0]) set_message("Unable to open this folder.");
        return entries;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& e = *it;
        std::error_code tec;
        fs::file_type type = e.symlink_status(tec).type();
        // The first lookup does not follow links, so links and undetermined types are looked up
        // again through their target. A link to a folder is thus listed as a folder, and an entry
        // whose second lookup fails is left out.
        if (tec || type == fs::file_type::symlink || type == fs::file_type::none ||
            type == fs::file_type::unknown) {
            std::error_code sec;
            fs::file_status st = fs::status(e.path(), sec);
            if (sec) continue;
            type = st.type();
        }
        const bool dir = type == fs::file_type::directory;
        // Folders are exempt from the name patterns, since the user has to walk through them to
        // reach a matching file.
        if (g_picker.kind == 2 && !dir) continue;
        if (!dir && !builtin_picker_matches(e.path().c_str())) continue;
        entries.push_back({e.path(), dir});
    }
    std::sort(entries.begin(), entries.end(), [](const PickerEntry& a, const PickerEntry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return lower(a.path.filename().string()) < lower(b.path.filename().string());
    });
    return entries;
}

// The popup is closed while it is still the current one and before the callback runs. Afterwards
// g_picker is blank or already holds a new request made by the callback, so drawing code must
// return without reading it.
void finish_from_ui(const char* path, bool in_popup) {
    if (in_popup) ImGui::CloseCurrentPopup();
    builtin_picker_finish(path);
}

}  // namespace

void ui_pick(LauncherModel* model, PickRequest request) {
    if (launcher_native_file_picker_available()) {
        // These pointers refer to the strings inside the request, so the request must stay unmoved
        // until the native call has returned.
        std::vector<const char*> patterns;
        for (const std::string& p : request.patterns) patterns.push_back(p.c_str());
        const char* const* list = patterns.empty() ? nullptr : patterns.data();
        const int count = static_cast<int>(patterns.size());
        const char* title = request.title.empty() ? nullptr : request.title.c_str();
        const char* desc = request.description.empty() ? nullptr : request.description.c_str();
        int r = -1;
        if (request.kind == 1)
            r = launcher_try_pick_save_file(title, list, count, desc, g_pick_buf, sizeof g_pick_buf);
        else if (request.kind == 2)
            r = launcher_try_pick_folder(title, g_pick_buf, sizeof g_pick_buf);
        else if (request.kind == 0)
            r = launcher_try_pick_file(title, list, count, desc, g_pick_buf, sizeof g_pick_buf);
        // 1 is a choice and 0 a cancel, and both end the request here. Anything else, including
        // the initial -1, falls through to the built-in browser.
        if (r == 1 && (request.kind >= 0 && request.kind <= 2)) {
            if (request.on_pick) request.on_pick(g_pick_buf);
            return;
        }
        if (r == 0 && (request.kind >= 0 && request.kind <= 2)) {
            if (request.on_pick) request.on_pick(nullptr);
            return;
        }
        g_native_picker_failed = true;
    }
    open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* description, std::function<void(const char*)> on_pick) {
    PickRequest r;
    r.kind = 0;
    if (title) r.title = title;
    r.patterns = std::move(patterns);
    if (description) r.description = description;
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel* model, const char* title, std::function<void(const char*)> on_pick) {
    PickRequest r;
    r.kind = 2;
    r.title = title ? title : "";
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

// Also discards a pending callback without calling it; use builtin_picker_finish when the
// requester has to be told.
void builtin_picker_reset() {
    g_picker = BuiltinPickerState{};
}

// This and the next two accessors return pointers into the live state, so the text changes as the
// user browses and is emptied by a reset.
const char* builtin_picker_dir() {
    return g_picker.dir;
}
const char* builtin_picker_name() {
    return g_picker.name;
}
const char* builtin_picker_message() {
    return g_picker.message;
}

bool builtin_picker_open() {
    return g_picker.open;
}
bool builtin_picker_in_wizard() {
    return g_picker.in_wizard;
}

// Replaces whatever request was open. The start folder is the first that applies of the request's
// own path, the model's ROM, the folder holding the app image, HOME and the working directory.
void open_builtin_picker(LauncherModel* model, PickRequest request) {
    builtin_picker_reset();
    ++g_picker_requests;
    g_picker.open = true;
    g_picker.kind = request.kind;
    g_picker.in_wizard = request.in_wizard;
    g_picker.patterns = std::move(request.patterns);
    g_picker.description = std::move(request.description);
    g_picker.on_pick = std::move(request.on_pick);
    const char* fallback = request.kind == 2   ? "Select folder"
                           : request.kind == 1 ? "Save file"
                                               : "Select file";
    copy_text(g_picker.title, sizeof g_picker.title, request.title.empty() ? fallback : request.title);

    std::error_code ec;
    std::string s;
    if (!request.start_path.empty() && (is_regular(request.start_path) || is_dir(request.start_path))) {
        s = request.start_path;
    } else if (model && model->rom_path[0] && is_regular(model->rom_path)) {
        s = model->rom_path;
    } else if (const char* app = std::getenv("RECOMP_APPIMAGE_PATH");
               app && is_dir(fs::path(app).parent_path().string())) {
        s = fs::path(app).parent_path().string();
    } else if (const char* home = std::getenv("HOME")) {
        s = home;
    } else {
        s = fs::current_path(ec).string();
    }
    // A starting file is split up: "/games/a.bin" opens "/games" with the full path already in the
    // name field. A folder request takes just the folder.
    if (is_regular(s)) {
        if (request.kind != 2) copy_text(g_picker.name, sizeof g_picker.name, s);
        s = fs::path(s).parent_path().string();
    }
    // HOME was taken unchecked above, so a value that is not a folder ends up at the working
    // directory here.
    if (s.empty() || !is_dir(s)) s = fs::current_path(ec).string();
    copy_text(g_picker.dir, sizeof g_picker.dir, s);
    g_picker.focus_name = true;
}

// Compares the file name alone, ignoring ASCII case. A star counts as a wildcard only at the start
// of a pattern; elsewhere it is compared literally. No patterns at all means everything matches.
bool builtin_picker_matches(const char* path) {
    if (g_picker.patterns.empty()) return true;
    const std::string name = lower(fs::path(path ? path : "").filename().string());
    for (const std::string& raw : g_picker.patterns) {
        const std::string p = lower(raw);
        if (p.empty() || p == "*" || p == "*.*") return true;
        if (p[0] == '*') {
            const std::string tail = p.substr(1);
            // For "*.BIN" the tail is ".bin", and "Game.Bin" matches because its last 4 of 8
            // characters agree. The length test comes first because the subtraction would wrap
            // around for a shorter name.
            if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        } else if (p == name) {
            return true;
        }
    }
    return false;
}

void builtin_picker_finish(const char* path) {
    // The callback and the path are taken out before the reset, since the path may point into
    // g_picker's own buffers. Resetting before the call lets the callback open another picker
    // without having it wiped afterwards.
    std::function<void(const char*)> cb = std::move(g_picker.on_pick);
    std::string kept = path ? path : "";
    builtin_picker_reset();
    if (cb) cb(path ? kept.c_str() : nullptr);
}

void draw_builtin_rom_picker_contents(LauncherModel*, const LauncherTheme& t, bool in_popup) {
    if (!g_picker.open) return;
    const ImVec4 accent(t.accent.r, t.accent.g, t.accent.b, t.accent.a);
    const ImVec4 dim(t.text_dim.r, t.text_dim.g, t.text_dim.b, t.text_dim.a);
    const ImVec4 warn(t.warn.r, t.warn.g, t.warn.b, t.warn.a);
    ImGui::TextColored(accent, "%s", g_picker.title);
    ImGui::TextColored(dim, "%s", "Built-in browser (no desktop file-picker service required)");
    if (!g_picker.description.empty()) ImGui::TextColored(dim, "Showing: %s", g_picker.description.c_str());
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(launcher_i18n_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500);
    if (ImGui::InputText("##builtin_picker_directory", g_picker.dir, sizeof g_picker.dir,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (is_dir(g_picker.dir))
            g_picker.message[0] = 0;
        else
            set_message("That folder does not exist or cannot be opened.");
    }
    if (ImGui::Button("Up", ImVec2(82, 30))) {
        // "/games/roms" goes to "/games". A bare relative name such as "roms" has an empty parent,
        // and the folder then stays as it is.
        const std::string parent = fs::path(g_picker.dir).parent_path().string();
        if (!parent.empty()) {
            copy_text(g_picker.dir, sizeof g_picker.dir, parent);
            g_picker.name[0] = g_picker.message[0] = 0;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82, 30))) {
        if (const char* home = std::getenv("HOME")) {
            copy_text(g_picker.dir, sizeof g_picker.dir, home);
            g_picker.name[0] = g_picker.message[0] = 0;
        }
    }

    // This list is a separate copy, so a click that changes the folder inside the loop does not
    // disturb it; the new folder's entries appear on the next frame.
    const std::vector<PickerEntry> entries = list_folder();
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), true);
    for (const PickerEntry& e : entries) {
        const std::string full = e.path.string();
        // ImGui hides what follows "##" but uses it for the widget's identity, so the full path
        // keeps rows distinct.
        const std::string label = (e.is_dir ? "[Folder] " : "") + e.path.filename().string() + "##" + full;
        const bool selected = !e.is_dir && full == g_picker.name;
        if (ImGui::Selectable(label.c_str(), selected)) {
            if (e.is_dir) {
                copy_text(g_picker.dir, sizeof g_picker.dir, full);
                g_picker.name[0] = 0;
            } else {
                copy_text(g_picker.name, sizeof g_picker.name, full);
            }
            g_picker.message[0] = 0;
        }
    }
    ImGui::EndChild();

    if (g_picker.kind == 0 || g_picker.kind == 1) {
        ImGui::TextUnformatted(g_picker.kind == 0 ? "File" : "Save as");
        ImGui::SetNextItemWidth(-1);
        if (g_picker.focus_name) {
            // Focus goes to the next widget drawn, so this has to come right before the name
            // field.
            ImGui::SetKeyboardFocusHere();
            g_picker.focus_name = false;
        }
        ImGui::PushID(g_picker_requests);
        // Editing the name withdraws an earlier overwrite confirmation.
        if (ImGui::InputText("##builtin_picker_selected", g_picker.name, sizeof g_picker.name))
            g_picker.overwrite_armed = false;
        ImGui::PopID();
    }
    if (g_picker.message[0]) ImGui::TextColored(warn, "%s", g_picker.message);
    ImGui::Dummy(ImVec2(0, 6));

    const char* confirm = g_picker.kind == 2   ? "Use this folder"
                          : g_picker.kind == 1 ? (g_picker.overwrite_armed ? "Overwrite" : "Save here")
                                               : "Use selected file";
    if (ImGui::Button(confirm, ImVec2(180, 34))) {
        if (g_picker.kind == 2) {
            if (is_dir(g_picker.dir)) {
                const std::string d = g_picker.dir;
                finish_from_ui(d.c_str(), in_popup);
                return;
            }
            set_message("Open an existing folder first.");
        } else if (g_picker.kind == 1) {
            fs::path target(g_picker.name);
            if (target.empty() || !target.has_filename()) {
                set_message("Type a file name to save as.");
            } else {
                // A bare name is placed in the folder on show: "new.sav" in "/saves" becomes
                // "/saves/new.sav", while "/tmp/new.sav" is used as typed.
                if (!target.has_root_name() && !target.has_root_directory())
                    target = fs::path(g_picker.dir) / target;
                fs::path parent = target.parent_path();
                if (parent.empty()) parent = g_picker.dir;
                std::error_code ec;
                if (!fs::is_directory(parent, ec)) {
                    set_message("That folder does not exist.");
                } else if (!fs::exists(target, ec) || g_picker.overwrite_armed) {
                    const std::string p = target.string();
                    finish_from_ui(p.c_str(), in_popup);
                    return;
                } else {
                    // The first press on an existing target only arms the overwrite and relabels
                    // the button; a further press passes the test above.
                    g_picker.overwrite_armed = true;
                    set_message("That file already exists. Press Overwrite to replace it.");
                }
            }
        } else {
            // A path typed by hand must pass the same patterns as the listed files.
            if (is_regular(g_picker.name) && builtin_picker_matches(g_picker.name)) {
                const std::string p = g_picker.name;
                finish_from_ui(p.c_str(), in_popup);
                return;
            }
            if (!g_picker.description.empty()) {
                char m[256];
                std::snprintf(m, sizeof m, "Select an existing file matching: %s",
                              g_picker.description.c_str());
                set_message(m);
            } else {
                set_message("Select an existing file of the right type.");
            }
        }
    }
    ImGui::SameLine();
    // Cancelling reports null, just as a cancelled native dialog does.
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110, 34))) finish_from_ui(nullptr, in_popup);
}

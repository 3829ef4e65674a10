/*
 * Decides which of the host's mod features and packages the launcher shows, and passes install and
 * launch requests on to the host's callbacks. Each callback is tested for null before it is
 * called, so a host may fill in just part of the table. A refused install or launch ends in the
 * model's mod_status line.
 */
#include <cstring>

#include "launcher/launcher_records.h"
#include "launcher/mod_records.h"

int launcher_mod_feature_concealed(const RecompLauncherCModCallbacks* mods,
                                   const RecompLauncherCModFeature* feature) {
    return (feature && feature->concealed && mods && mods->hide_concealed) ? 1 : 0;
}

// A concealed feature is listed only while it is enabled and hide_concealed is zero; a plain one
// is listed even without a callback table.
int launcher_mod_feature_listed(const RecompLauncherCModCallbacks* mods,
                                const RecompLauncherCModFeature* feature) {
    if (!feature) return 0;
    if (!feature->concealed) return 1;
    if (mods && mods->hide_concealed) return 0;
    return feature->enabled ? 1 : 0;
}

// One plain feature is enough to list a package. It is hidden only if hide_concealed is set and
// its readable features, at least one, are all concealed; a package with no matching feature stays
// listed.
int launcher_mod_package_listed(const RecompLauncherCModCallbacks* mods, const char* package_id) {
    if (!mods || !mods->feature_count || !mods->get_feature || !package_id || !mods->hide_concealed) return 1;
    const int n = mods->feature_count(mods->user);
    if (n <= 0) return 1;
    bool had_concealed = false;
    for (int i = 0; i < n; ++i) {
        // A fresh zeroed record on each turn keeps fields the host leaves alone from carrying over
        // from the previous feature.
        RecompLauncherCModFeature feature{};
        if (!mods->get_feature(mods->user, i, &feature)) continue;
        if (std::strcmp(feature.package_id, package_id) != 0) continue;
        if (!feature.concealed) return 1;
        had_concealed = true;
    }
    return had_concealed ? 0 : 1;
}

int launcher_mod_listed_feature_count(const RecompLauncherCModCallbacks* mods) {
    if (!mods || !mods->feature_count || !mods->get_feature) return 0;
    const int n = mods->feature_count(mods->user);
    int listed = 0;
    for (int i = 0; i < n; ++i) {
        RecompLauncherCModFeature feature{};
        if (mods->get_feature(mods->user, i, &feature) && launcher_mod_feature_listed(mods, &feature))
            ++listed;
    }
    return listed;
}

const char* launcher_mod_package_extension(const RecompLauncherCModCallbacks* mods) {
    return (mods && mods->package_extension && *mods->package_extension) ? mods->package_extension
                                                                         : ".brindlepack";
}

const char* launcher_mod_package_description(const RecompLauncherCModCallbacks* mods) {
    return (mods && mods->package_file_description && *mods->package_file_description)
               ? mods->package_file_description
               : "Brindlecast mod package (.brindlepack)";
}

void launcher_mod_report_failure(LauncherModel* model) {
    if (!model) return;
    const RecompLauncherCModCallbacks* mods = model->mod_interface;
    const char* error = (mods && mods->last_error) ? mods->last_error(mods->user) : nullptr;
    // An empty message from the host counts as no message, so the user still reads that something
    // failed.
    lm_copy_text(model->mod_status, sizeof model->mod_status,
                 (error && *error) ? error : "The mod operation failed.");
}

void launcher_mod_install(LauncherModel* model, const char* path) {
    if (!model || !path) return;
    const RecompLauncherCModCallbacks* mods = model->mod_interface;
    if (mods && mods->install_package && mods->install_package(mods->user, path)) {
        lm_copy_text(model->mod_status, sizeof model->mod_status,
                     "Package installed. Changes apply when you press PLAY.");
        return;
    }
    launcher_mod_report_failure(model);
}

bool launcher_mod_prepare_launch(LauncherModel* model, const char* rom_path, bool netplay) {
    if (!model || !model->mod_interface) return true;
    const RecompLauncherCModCallbacks* mods = model->mod_interface;
    auto* prepare = netplay ? mods->prepare_netplay_launch : mods->prepare_launch;
    // A netplay start without its own callback goes on unasked; it does not fall back to
    // prepare_launch.
    if (!prepare) return true;
    if (prepare(mods->user, rom_path ? rom_path : "")) return true;
    launcher_mod_report_failure(model);
    return false;
}

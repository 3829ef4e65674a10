// The host's mod manager as the launcher sees it: one table of callbacks and
// fixed-size records that the launcher zero-fills and the host fills. The
// launcher installs, downloads and runs nothing itself.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"

struct RecompLauncherCModAuthorLink {
    char name[64];
    char url[256];
};

// Texts sit in fixed arrays, so the record owns no memory and can be copied whole. Each must fit
// with its terminating zero: at most 95 characters in id, 511 in description.
struct RecompLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    // There is room for eight links, so a loop over link_count must also stop at 8.
    RecompLauncherCModAuthorLink links[8];
    int32_t link_count;
    char description[512];
    char license[64];
    char source_label[128];
    char source_url[256];
    char error[256];
    int32_t enabled;
    int32_t option_count;
    int32_t removable;
    int32_t has_error;
};

// package_id ties a feature to its package. launcher_mod_package_listed compares it with strcmp,
// so the two ids must agree byte for byte, case included; both arrays hold 96 bytes, so an id that
// fits one fits the other.
struct RecompLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96];
    RecompLauncherCModAuthorLink links[8];
    int32_t link_count;
    char description[512];
    char source_label[128];
    char source_url[256];
    char group[96];
    char attention[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    int32_t camera_controls;
    // Nonzero lets enabled and the table's hide_concealed decide whether the feature is listed;
    // zero lists it in any case.
    int32_t concealed;
    int32_t stability;  // 0 normal, 1 experimental, 2 developer
};

// The value is text whatever the kind, and the option setters take the new value as text as well.
struct RecompLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[256];
    int32_t kind;  // 0 boolean, 1 choice, 2 integer, 3 text
    int64_t min;
    int64_t max;
    int64_t step;
    // The choices are not stored here; they are fetched one at a time by index through
    // get_package_option_choice or get_feature_option_choice.
    int32_t choice_count;
    int32_t read_only;
};

// value is half the size of the option's own value array, so any choice fits there.
struct RecompLauncherCModChoice {
    char value[128];
    char label[128];
};

struct RecompLauncherCModVersion {
    char version[32];
    int32_t current;
};

struct RecompLauncherCModFile {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char patterns[128];
    char filter_description[128];
    int32_t required;
    int32_t verified;
    char kind[64];  // "folder" or "directory" for a folder
};

// One record serves both get_issue, asked for a feature, and get_load_failure, which takes no
// package or feature.
struct RecompLauncherCModIssue {
    int32_t severity;  // 2 warning
    char resource[192];
    char message[512];
    char involved_a[96];
    char involved_b[96];
};

// The first argument of every function is user, the host's own pointer, handed back as it was
// given. Members may be null where the launcher's helpers test them. A host that initialises the
// table by position depends on the order of the members, so moving one would put its functions in
// the wrong places.
struct RecompLauncherCModCallbacks {
    void* user;
    int (*package_count)(void* user);
    int (*get_package)(void* user, int index, RecompLauncherCModPackage* out);
    int (*get_package_option)(void* user, const RecompLauncherCModPackage* package, int index,
                              RecompLauncherCModOption* out);
    int (*get_package_option_choice)(void* user, const RecompLauncherCModPackage* package,
                                     const RecompLauncherCModOption* option, int index,
                                     RecompLauncherCModChoice* out);
    int (*version_count)(void* user, const RecompLauncherCModPackage* package);
    int (*get_version)(void* user, const RecompLauncherCModPackage* package, int index,
                       RecompLauncherCModVersion* out);
    // Nonzero means installed; on zero the launcher asks last_error for the reason.
    int (*install_package)(void* user, const char* path);
    int (*remove_package)(void* user, const RecompLauncherCModPackage* package, const char* version);
    int (*set_package_enabled)(void* user, const RecompLauncherCModPackage* package, int enabled);
    int (*select_version)(void* user, const RecompLauncherCModPackage* package,
                          const RecompLauncherCModVersion* version);
    int (*set_package_option)(void* user, const RecompLauncherCModPackage* package,
                              const RecompLauncherCModOption* option, const char* value);
    // Nonzero lets Play go on. rom_path arrives as an empty string, not null, when the launcher
    // has no path to give.
    int (*prepare_launch)(void* user, const char* rom_path);
    // The string stays the host's: the launcher copies it into mod_status and does not free it.
    // Null or empty gives a general failure message.
    const char* (*last_error)(void* user);
    // Counts the features of all packages together, as no package is passed in; package_id in each
    // record tells whose it is.
    int (*feature_count)(void* user);
    // Nonzero means out was filled. On zero the listing functions skip this index and go on, so
    // one unreadable feature does not end the walk.
    int (*get_feature)(void* user, int index, RecompLauncherCModFeature* out);
    int (*get_feature_option)(void* user, const char* package_id, const RecompLauncherCModFeature* feature,
                              int index, RecompLauncherCModOption* out);
    int (*get_feature_option_choice)(void* user, const char* package_id,
                                     const RecompLauncherCModFeature* feature,
                                     const RecompLauncherCModOption* option, int index,
                                     RecompLauncherCModChoice* out);
    int (*set_feature_enabled)(void* user, const char* package_id, const char* feature_id, int enabled);
    int (*set_feature_option)(void* user, const char* package_id, const RecompLauncherCModFeature* feature,
                              const RecompLauncherCModOption* option, const char* value);
    int (*issue_count)(void* user, const char* package_id, const RecompLauncherCModFeature* feature);
    int (*get_issue)(void* user, const char* package_id, const RecompLauncherCModFeature* feature, int index,
                     RecompLauncherCModIssue* out);
    // launcher_mod_package_extension returns this very pointer, so the text must stay alive as
    // long as its result is used.
    const char* package_extension;
    const char* package_file_description;
    // Used in place of prepare_launch for a netplay start, with the same argument and the same
    // meaning of the result.
    int (*prepare_netplay_launch)(void* user, const char* rom_path);
    int (*file_count)(void* user, const char* package_id, const RecompLauncherCModFeature* feature);
    int (*get_file)(void* user, const char* package_id, const RecompLauncherCModFeature* feature, int index,
                    RecompLauncherCModFile* out);
    int (*set_file)(void* user, const char* package_id, const char* feature_id, const char* file_id,
                    const char* path);
    int (*load_failure_count)(void* user);
    int (*get_load_failure)(void* user, int index, RecompLauncherCModIssue* out);
    // Nonzero drops concealed features even while they are enabled, and with them a package that
    // has no others.
    int32_t hide_concealed;
};

// Visibility of concealed (work-in-progress, developer-only) features.
int launcher_mod_feature_concealed(const RecompLauncherCModCallbacks* mods,
                                   const RecompLauncherCModFeature* feature);
// Returns 0 for a null feature.
int launcher_mod_feature_listed(const RecompLauncherCModCallbacks* mods,
                                const RecompLauncherCModFeature* feature);
// Answers 1 when it cannot tell, as with a null id, missing callbacks or a feature count of zero
// or less.
int launcher_mod_package_listed(const RecompLauncherCModCallbacks* mods, const char* package_id);
// Walks the host's whole list on each call and stores nothing, so the result follows a feature
// that was just switched on or off.
int launcher_mod_listed_feature_count(const RecompLauncherCModCallbacks* mods);

// The package file extension with its dot and the picker's description, with
// the defaults for a host that gives none.
const char* launcher_mod_package_extension(const RecompLauncherCModCallbacks* mods);
const char* launcher_mod_package_description(const RecompLauncherCModCallbacks* mods);
// Writes the failure message of a mod action into model->mod_status.
void launcher_mod_report_failure(LauncherModel* model);
// Installs a picked package through the host (null path: cancelled, nothing).
void launcher_mod_install(LauncherModel* model, const char* path);
// Whether Play may go on: calls prepare_launch (or prepare_netplay_launch)
// with the ROM that will start; a refusal reports through mod_status.
bool launcher_mod_prepare_launch(LauncherModel* model, const char* rom_path, bool netplay);

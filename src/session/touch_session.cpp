/*
 * Gathers the touch settings from the arguments, the run options and the environment, then hands
 * them to the touch hub and later to the open window.
 */
#include "session/touch_session.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_window.h"
#include "debug/debug_commands.h"
#include "host/touch_hub.h"
#include "session/args.h"
#include "session/run_options.h"
#include "session/session_diagnostics.h"

namespace tarnwick {

TouchSessionSettings touch_session_settings(const Args& a, const RunOptions& o) {
    TouchSessionSettings t;
    t.game_policy = o.touch_handler != nullptr;
    t.claims = o.touch_claims;
    t.pad_default = o.touch_pad_default;
    t.emulation = a.touch_emulation;
    const char* replay = std::getenv("TARNWICK_INPUT_REPLAY");
    // An empty variable counts as unset, while any other text, even "0", counts as a request.
    t.replay_requested = replay && replay[0] != '\0';
    return t;
}

void start_touch_policy(const TouchSessionSettings& t, bool quiet) {
    // The debug servers answer the touch commands through the hub, and the
    // diagnostics files carry its state, whether or not the game takes touch.
    debug::set_touch_command_hook(&touch_tcp_command);
    // The hub is asked on each call, so the diagnostics carry its state at that moment rather than
    // at start-up.
    set_touch_diagnostics_source([] { return TouchHub::instance().diagnostics_json(); });
    // Without a touch handler the hub gets no claims; quiet below silences only the printed line.
    if (!t.game_policy) return;
    TouchHub::instance().set_claims(t.claims);
    if (!quiet) {
        std::printf("touch_policy=ENABLED claims=0x%x%s\n", t.claims,
                    t.replay_requested ? " (suspended: input replay)" : "");
        std::fflush(stdout);
    }
}

void configure_window_touch(HostWindow& window, const TouchSessionSettings& t,
                            const std::string& config_dir) {
    window.configure_touch(t.game_policy, t.claims, t.pad_default, t.emulation);
    window.set_touch_config_dir(config_dir.c_str());
}

}  // namespace tarnwick

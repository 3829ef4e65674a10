// The window of a build without SDL2: it never opens, so every method keeps
// its unopened default and headless sessions run unchanged.
#include <cstdio>

#include "host/host_window.h"

namespace tarnwick {

// Gives the window interface a body with no device behind it: queries answer constants, commands
// do nothing and opening fails, so is_open_ stays false and backend_ stays null. The one state
// that changes is the settings request flag. Backend is empty but must be defined ahead of the
// destructor, since unique_ptr can delete only a complete type.
struct HostWindow::Backend {};

HostWindow* g_haptic_window = nullptr;
std::atomic<uint8_t> g_settings_menu_requested{0};

HostWindow::HostWindow() = default;
HostWindow::~HostWindow() = default;
bool HostWindow::is_available() {
    return false;
}
// Prints its line on each call and changes no member, so a retry fails the same way.
bool HostWindow::open(int, int, int, const char*, const char*, bool, bool, bool, bool) {
    std::fprintf(stderr, "host_window: this build has no window (SDL2 was not found)\n");
    return false;
}
void HostWindow::close() {}
void HostWindow::present(const uint8_t*) {}
bool HostWindow::set_surface_size(int, int) {
    return false;
}
bool HostWindow::drawable_size(int*, int*) {
    return false;
}
void HostWindow::push_audio_samples(const int16_t*, uint64_t) {}
void HostWindow::set_fullscreen(int) {}
int HostWindow::fullscreen() const {
    return 0;
}
void HostWindow::adjust_scale(int) {}
int HostWindow::window_scale() const {
    return 1;
}
void HostWindow::set_volume(int) {}
int HostWindow::volume() const {
    return 100;
}
void HostWindow::set_linear_filter(bool) {}
bool HostWindow::linear_filter() const {
    return false;
}
void HostWindow::set_audio_enabled(bool) {}
bool HostWindow::audio_enabled() const {
    return false;
}
void HostWindow::set_resize_driven_view(bool) {}
void HostWindow::set_view_margins(uint32_t, uint32_t, uint32_t, uint32_t) {}
void HostWindow::set_host_overlay(HostOverlayCallback) {}
float HostWindow::px_per_mm() const {
    return 3.7795277f;
}
void HostWindow::set_presentation_anchor_top(bool) {}
bool HostWindow::touch_pad_visible() const {
    return false;
}
bool HostWindow::assist_tools_enabled() const {
    return true;
}
int HostWindow::fast_forward_multiplier() const {
    return 4;
}
// Returns at once rather than blocking; false also stands for being told to quit.
bool HostWindow::wait_for_foreground() {
    return false;
}
void HostWindow::haptic_pulse(int, float) {}
void HostWindow::set_fps_readout(bool) {}
bool HostWindow::fps_readout() const {
    return false;
}
void HostWindow::service_events() {}
void host_haptic_pulse(int, float) {}
void host_request_settings_menu() {
    // The flag is atomic because another thread may ask. A second request before it is cleared
    // leaves it at 1, so requests merge.
    g_settings_menu_requested.exchange(1);
}

}  // namespace tarnwick

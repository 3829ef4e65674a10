// Input without a window backend: nothing to configure, and the pump always
// reports quit, as for a window that is not open.
#include "host/host_window.h"

namespace tarnwick {

void HostWindow::load_input_config(const char*, bool, int) {}

void HostWindow::configure_touch(bool, uint32_t, int, bool) {}
void HostWindow::set_touch_config_dir(const char*) {}
void HostWindow::set_touch_pad_visible(bool) {}

HostInputFrame HostWindow::pump() {
    HostInputFrame f;
    f.quit = true;
    return f;
}

}  // namespace tarnwick

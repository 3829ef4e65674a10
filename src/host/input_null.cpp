// Input without a window backend: nothing to configure, and the pump always
// reports quit, as for a window that is not open.
#include "host/host_window.h"

namespace tarnwick {

void HostWindow::load_input_config(const char*, bool, int) {}

HostInputFrame HostWindow::pump() {
    HostInputFrame f;
    f.quit = true;
    return f;
}

}  // namespace tarnwick

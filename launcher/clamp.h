// The launcher's clamp of a setting or an index to its range. Unlike
// std::clamp it is defined when hi < lo (an empty table gives hi == -1): a
// value below lo gives lo, any other value gives hi.
#pragma once

namespace launcher {

template <typename T>
T clamp(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace launcher

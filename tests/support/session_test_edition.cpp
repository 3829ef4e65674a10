// The edition identity the in-process tests of the session host link with:
// the session library expects one from the program it is built into. These
// tests never check files against it, so a fixed made-up identity serves.
#include "session/run_options.h"

namespace tarnwick {

const EditionIdentity& edition_identity() {
    static const EditionIdentity kEdition = {
        "session-test",
        "Session Test",
        "3333333333333333333333333333333333333333",
        0,
        "Test BIOS",
        "4444444444444444444444444444444444444444",
        0,
        4096,
        "4096-byte test ROM",
    };
    return kEdition;
}

}  // namespace tarnwick

// The edition identity the in-process session tests link with: the
// project's BIOS digest is not needed here, so a fixed made-up identity
// serves; tests that need real files pass digests on the command line.
#include "session/run_options.h"

namespace tarnwick {

const EditionIdentity& edition_identity() {
    static const EditionIdentity kEdition = {
        "unit-test",
        "Unit Test Game",
        "1111111111111111111111111111111111111111",
        0,
        "Test BIOS",
        "2222222222222222222222222222222222222222",
        0,
        4096,
        "4096-byte test ROM",
    };
    return kEdition;
}

}  // namespace tarnwick

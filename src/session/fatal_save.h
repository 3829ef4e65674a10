// The battery save through a fatal stop. While a guard is alive, a stop of
// the runtime (an instruction nothing can run, an explicit abort switch)
// first writes the battery save and the session diagnostics the usual way,
// and a fatal signal (a crash, an abort from anywhere) writes a changed
// battery save with plain system calls, the only thing safe in that state,
// before the program ends as it would have.
#pragma once

#include <cstdint>
#include <string>

#include "session/battery_save.h"

namespace tarnwick {

struct RunOptions;

class FatalStopGuard {
public:
    // battery and frame must outlive the guard; options may be null.
    FatalStopGuard(const BatterySave& battery, const RunOptions* options, const uint64_t* frame);
    ~FatalStopGuard();
    FatalStopGuard(const FatalStopGuard&) = delete;
    FatalStopGuard& operator=(const FatalStopGuard&) = delete;
};

// Held for each step by a thread that runs the guest while another thread
// serves (the debug server's core): a fatal signal on the other thread
// takes the hold for good before it copies the save chip, so the guest
// stands still between two steps while the handler reads what it writes.
// A step nested in a step holds nothing more.
class GuestStepHold {
public:
    GuestStepHold();
    ~GuestStepHold();
    GuestStepHold(const GuestStepHold&) = delete;
    GuestStepHold& operator=(const GuestStepHold&) = delete;

private:
    bool held_ = false;
};

}  // namespace tarnwick

// Helpers shared by the runtime's own translation units; not part of the
// contract that fragments or other areas rely on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime.h"

namespace tarnwick::runtime_internal {

// Saves r13/r14 (and r8-r12) of the mode in `g_cpu.cpsr`, writes
// `new_cpsr`, and loads the registers of the new mode.
void switch_banks(uint32_t new_cpsr);

// Off only when exactly "0" (the common on/off rule is in runtime/env_flag.h).
bool env_flag_default_on(const char* value);
uint32_t parse_present_in_place_depth(const char* value);
uint32_t parse_number_auto_base(const char* value, bool* ok);

// Sets the call-return floor and returns the previous one.
uint32_t swap_call_return_floor(uint32_t floor);

// Drops the entries above `depth` (nothing when the stack is not deeper).
void truncate_call_return_stack(uint32_t depth);

void record_irq_log(uint32_t source, uint32_t return_pc, uint32_t cpsr);

// The nesting guard's side of interrupt entry (runtime/nesting.cpp). An
// activation at depth 1 notes the frame it started in; irq_refused is true
// when no interrupt may be taken now (an unwind is under way, the nesting
// limit is reached, or the running handler must be left), and the request
// is then taken at the host loop's next instruction; left_irq_activation
// follows every activation that ended by leaving instead of returning.
void note_irq_entry(uint32_t depth);
void note_irq_exit();
bool irq_refused();
void left_irq_activation();
bool leaving_handlers();
void nesting_reset();

// The host's turn: the guest hands control back to the host loop at the
// next instruction boundary, as a yield does, in any mode; inside an
// interrupt handler the handler is left (runtime_handler_must_leave says
// so) and the guest goes on from there through the host loop.
// take_host_return is what the yield test asks outside handlers: true once
// per request.
void request_host_return();
bool take_host_return();
// A turn is outstanding from the request until the host loop says it has
// had it (runtime_host_turn_done); that also drops a request no yield test
// has taken (the CPU was halted).
bool host_turn_outstanding();
void host_turn_done();

// Whether the event ring is armed by the environment (the arming test).
bool trace_arming_test();

// Empties the idle-site table (tests only need this between cases).
void idle_sites_clear();
size_t idle_site_count();

// Resets the forced-unwind counter of the present-in-place policy and the
// statics read from the environment, so that tests can start clean.
void yield_state_reset_for_tests();

}  // namespace tarnwick::runtime_internal

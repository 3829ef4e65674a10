// The function finder's value analysis: while one function is scanned along
// its straight-line path it follows constants, register copies, stack slots,
// bounded indexes and table addresses, closely enough to resolve indirect
// branches, to find code pointers in literal pools and to recognise switch
// jump tables. Conservative throughout: a value is used only when this scan
// saw how it was made, and any instruction not modelled here forgets the
// register in its destination field.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>
#include <vector>

#include "armv4t/instr.h"
#include "selfheal/function_finder.h"
#include "selfheal/function_finder_scan.h"

namespace tarnwick {

using armv4t::Cond;
using armv4t::Instr;
using armv4t::IrOp;
using namespace finder_scan;

namespace {

bool env_present(const char* name) {
    return std::getenv(name) != nullptr;
}

bool no_jump_tables() {
    static const bool on = env_present("TARNWICK_NO_JT");
    return on;
}

bool report_jump_tables() {
    static const bool on = env_present("TARNWICK_JT_REPORT");
    return on;
}

// The pc as an address base (loads, ADD immediate, moves, BX).
uint32_t pc_address(const Instr& in) {
    return in.thumb ? (in.addr + 4) & ~3u : in.addr + 8;
}
// The pc as the first operand of arithmetic that writes the pc.
uint32_t pc_arith(const Instr& in) {
    return in.thumb ? in.addr + 4 : in.addr + 8;
}
// The pc as a stored value.
uint32_t pc_store(const Instr& in) {
    return in.thumb ? (in.addr + 4) & ~3u : in.addr + 12;
}

uint32_t rotate_loaded(uint32_t word, uint32_t addr) {
    const uint32_t rot = (addr & 3u) * 8u;
    return rot ? (word >> rot) | (word << (32 - rot)) : word;
}

// A register operand with no shift at all. An amount of 0 alone is not
// enough: with LSR or ASR it encodes a shift by 32 and with ROR it encodes
// RRX, so the operand is not the register's value and a pc written from it
// must not be resolved to that value.
bool plain_register(const armv4t::Op2& o) {
    return o.is_reg && !o.shift_by_reg && o.amount_or_rs == 0 && o.shift == armv4t::LSL;
}

bool is_data_processing(IrOp op) {
    const unsigned v = static_cast<unsigned>(op);
    return v >= 1 && v <= 16;
}

// Result of one of the operations a pc write is resolved through; false for
// the others.
bool combine(IrOp op, uint32_t first, uint32_t second, uint32_t* out) {
    switch (op) {
        case IrOp::AND:
            *out = first & second;
            return true;
        case IrOp::EOR:
            *out = first ^ second;
            return true;
        case IrOp::SUB:
            *out = first - second;
            return true;
        case IrOp::RSB:
            *out = second - first;
            return true;
        case IrOp::ADD:
            *out = first + second;
            return true;
        case IrOp::ORR:
            *out = first | second;
            return true;
        case IrOp::BIC:
            *out = first & ~second;
            return true;
        default:
            return false;
    }
}

void normalise(const ScanState& st, uint8_t reg, int32_t offset, uint8_t* base, int32_t* off) {
    if (reg < 16 && st.alias[reg].valid) {
        *base = st.alias[reg].base;
        *off = offset + st.alias[reg].delta;
    } else {
        *base = reg;
        *off = offset;
    }
}

StackSlot* find_slot(ScanState& st, uint8_t base, int32_t off) {
    for (StackSlot& s : st.slots)
        if (s.valid && s.base == base && s.offset == off) return &s;
    return nullptr;
}

void store_slot(ScanState& st, uint8_t base, int32_t off, uint32_t value) {
    StackSlot* slot = find_slot(st, base, off);
    if (!slot) {
        for (StackSlot& s : st.slots) {
            if (!s.valid) {
                slot = &s;
                break;
            }
        }
    }
    if (!slot) slot = &st.slots[0];
    *slot = StackSlot{true, base, off, value};
}

void clear_slots(ScanState& st) {
    for (StackSlot& s : st.slots) s.valid = false;
}

// Drops what depends on register r as a base.
void drop_based_on(ScanState& st, uint8_t r) {
    for (StackSlot& s : st.slots)
        if (s.valid && s.base == r) s.valid = false;
    for (BaseAlias& a : st.alias)
        if (a.valid && a.base == r) a.valid = false;
}

void forget(ScanState& st, uint8_t r) {
    if (r > 15) return;
    st.regs[r] = RegValue{};
    st.alias[r] = BaseAlias{};
    drop_based_on(st, r);
}

void forget_shapes(ScanState& st, uint8_t r) {
    if (r > 15) return;
    st.bounds[r] = IndexBound{};
    st.scaled[r] = ScaledIndex{};
    st.tables[r] = TableAddress{};
}

}  // namespace

bool FunctionFinder::decode_at(uint32_t addr, CpuMode mode, armv4t::Instr* out) const {
    if (mode == CpuMode::Thumb) {
        if (!can_read_at(addr, 2)) return false;
        *out = armv4t::ThumbDecoder::decode(read_u16(addr), addr);
    } else {
        if (!can_read_at(addr, 4)) return false;
        *out = armv4t::ArmDecoder::decode(read_u32(addr), addr);
    }
    return true;
}

void FunctionFinder::track_values(ScanState& st, Function& fn, const Instr& in, uint32_t cur) {
    const CpuMode fmode = fn.mode;
    const uint32_t step = fmode == CpuMode::Thumb ? 2u : 4u;
    auto mode_of = [&](uint32_t v) { return (v & 1u) ? CpuMode::Thumb : fmode; };
    auto bx_mode_of = [](uint32_t v) { return (v & 1u) ? CpuMode::Thumb : CpuMode::Arm; };
    auto known = [&](uint8_t r, uint32_t* v) {
        if (r > 15 || !st.regs[r].known) return false;
        *v = st.regs[r].value;
        return true;
    };
    const uint8_t rd = in.rd;

    // 1. Indirect branches whose target the scan can name.
    if (in.indirect) {
        fn.has_indirect = true;
        ++indirect_branches_seen;
        if (is_data_processing(in.op) && rd == 15) {
            uint32_t first = 0;
            bool have_first = false;
            if (in.rn == 15) {
                first = pc_arith(in);
                have_first = true;
            } else {
                have_first = known(in.rn, &first);
            }
            if (!in.op2.is_reg) {
                const uint32_t imm = in.op2.imm;
                uint32_t v = 0;
                bool ok = true;
                if (in.op == IrOp::MOV)
                    v = imm;
                else if (in.op == IrOp::MVN)
                    v = ~imm;
                else
                    ok = have_first && combine(in.op, first, imm, &v);
                if (ok)
                    note_target(
                        fn, v,
                        (in.rn == 15 && in.op != IrOp::MOV && in.op != IrOp::MVN) ? fmode : mode_of(v));
            } else if (plain_register(in.op2)) {
                uint32_t second = 0;
                if (known(in.op2.rm, &second)) {
                    uint32_t v = 0;
                    bool ok = true;
                    if (in.op == IrOp::MOV)
                        v = second;
                    else if (in.op == IrOp::MVN)
                        v = ~second;
                    else
                        ok = have_first && combine(in.op, first, second, &v);
                    if (ok) note_target(fn, v, fmode);
                }
            }
        } else if (in.op == IrOp::LDR && rd == 15 && !in.mem_reg_offset) {
            uint32_t b = 0;
            const bool have_base = in.mem_rn == 15 ? (b = pc_address(in), true) : known(in.mem_rn, &b);
            const uint32_t addr = in.mem_pre ? (in.mem_up ? b + in.mem_imm : b - in.mem_imm) : b;
            if (have_base && can_read_at(addr & ~3u, 4)) {
                const uint32_t v = rotate_loaded(read_u32(addr & ~3u), addr);
                note_target(fn, v, mode_of(v));
            } else if (in.mem_rn != 15) {
                const int32_t off = in.mem_pre ? (in.mem_up ? int32_t(in.mem_imm) : -int32_t(in.mem_imm)) : 0;
                uint8_t nb;
                int32_t no;
                normalise(st, in.mem_rn, off, &nb, &no);
                if (const StackSlot* s = find_slot(st, nb, no)) note_target(fn, s->value, mode_of(s->value));
            }
        } else if (in.op == IrOp::LDM && ((in.reg_list & 0x8000u) || in.reg_list == 0) && in.block_rn <= 14) {
            int32_t off;
            if (in.reg_list == 0) {
                off = in.block_up ? (in.block_pre ? 4 : 0) : (in.block_pre ? -64 : -60);
            } else {
                const int32_t k = std::popcount(unsigned(in.reg_list & 0x7FFFu));
                off = in.block_up ? (in.block_pre ? 4 * k + 4 : 4 * k) : (in.block_pre ? -4 : 0);
            }
            uint8_t nb;
            int32_t no;
            normalise(st, in.block_rn, off, &nb, &no);
            if (const StackSlot* s = find_slot(st, nb, no)) note_target(fn, s->value, fmode);
        } else if (in.op == IrOp::BX) {
            uint32_t v = 0;
            if (in.rm == 15) {
                if (fmode == CpuMode::Thumb)
                    note_target(fn, (in.addr + 4) & ~3u, CpuMode::Arm);
                else
                    note_target(fn, in.addr + 8, CpuMode::Arm);
            } else if (known(in.rm, &v)) {
                note_target(fn, v, bx_mode_of(v));
            }
            // A call through a register: its return address is code too.
            if (in.rm != 14 && known(14, &v)) note_target(fn, v, bx_mode_of(v));
        }
    }

    // 2. A pending table load is dispatched, or dropped.
    if (st.pending.active) {
        const uint8_t preg = st.pending.reg;
        bool dispatched = false;
        bool via_bx = false;
        auto bx_of_pending_at = [&](uint32_t t) {
            armv4t::Instr veneer;
            if (!can_read_at(t, 2)) return false;
            veneer = armv4t::ThumbDecoder::decode(read_u16(t), t);
            return veneer.op == IrOp::BX && veneer.rm == preg;
        };
        if (in.op == IrOp::BX && in.rm == preg) {
            dispatched = via_bx = true;
        } else if (in.op == IrOp::MOV && rd == 15 && plain_register(in.op2) && in.op2.rm == preg) {
            dispatched = true;
        } else if (in.op == IrOp::BL && in.is_call && in.target != 0 && bx_of_pending_at(in.target)) {
            dispatched = via_bx = true;
        } else if (in.op == IrOp::BL_HI && can_read_at(cur + 2, 2)) {
            const Instr lo = armv4t::ThumbDecoder::decode(read_u16(cur + 2), cur + 2);
            if (lo.op == IrOp::BL_LO && bx_of_pending_at((in.target + lo.aux_imm) & ~1u))
                dispatched = via_bx = true;
        }
        if (dispatched) {
            const PendingDispatch p = st.pending;
            st.pending = PendingDispatch{};
            validate_jump_table(fn, p.base, p.entry_size, cur, via_bx, p.bounded ? p.want : 0);
        } else if (rd == preg || (in.writes_pc && preg == 15)) {
            st.pending = PendingDispatch{};
        }
    }

    // 3. A word load that may read a jump table.
    if (!no_jump_tables() && in.op == IrOp::LDR) {
        uint32_t b = 0;
        if (in.mem_reg_offset) {
            if (in.mem_shift == armv4t::LSL && in.mem_shift_amount == 2 && in.mem_rm <= 15 &&
                in.mem_rn <= 15 && known(in.mem_rn, &b) && in_image(b)) {
                const IndexBound& ib = st.bounds[in.mem_rm];
                st.pending = PendingDispatch{true, b, 4, ib.valid, ib.valid ? ib.bound + 1 : 0, rd};
            }
        } else if (in.mem_rn <= 15 && st.tables[in.mem_rn].valid && st.tables[in.mem_rn].stride == 4) {
            const TableAddress& t = st.tables[in.mem_rn];
            const uint32_t tb = in.mem_pre ? (in.mem_up ? t.base + in.mem_imm : t.base - in.mem_imm) : t.base;
            st.pending = PendingDispatch{true, tb, 4, t.bounded, t.bounded ? t.bound + 1 : 0, rd};
        }
    }

    // 4. Compare bounds: a CMP with an immediate and the branch right after it.
    if (st.compare.active) {
        const CompareRecord c = st.compare;
        st.compare.active = false;
        if (in.op == IrOp::B && cur == c.addr + step) {
            bool have = false;
            uint32_t bound = 0;
            if (in.cond == Cond::HI || in.cond == Cond::LS) {
                have = true;
                bound = c.imm;
            } else if ((in.cond == Cond::CS || in.cond == Cond::CC) && c.imm != 0) {
                have = true;
                bound = c.imm - 1;
            }
            if (have && (in.cond == Cond::HI || in.cond == Cond::CS)) {
                st.bounds[c.reg] = IndexBound{true, bound};
            } else if (have && in.target != 0) {
                seed_bounds[in.target] = SeedBound{c.reg, bound};
            }
        }
    }
    if (in.op == IrOp::CMP && !in.op2.is_reg && in.rn <= 15)
        st.compare = CompareRecord{true, in.rn, in.op2.imm, cur};

    // Values before this instruction, for the index shapes of step 6.
    const ScanState before = st;

    // 5. Register values.
    bool literal = false;
    uint32_t literal_value = 0;
    if (in.op == IrOp::MOV && !in.op2.is_reg && rd <= 15) {
        st.regs[rd] = RegValue{true, in.op2.imm};
        st.alias[rd] = BaseAlias{};
        drop_based_on(st, rd);
    } else if (in.op == IrOp::MOV && plain_register(in.op2) && in.op2.rm <= 15 && rd <= 15) {
        const uint8_t rm = in.op2.rm;
        if (rm == 15) {
            st.regs[rd] = RegValue{true, pc_address(in)};
            st.alias[rd] = BaseAlias{};
        } else {
            st.regs[rd] = before.regs[rm];
            st.alias[rd] = before.alias[rm].valid ? before.alias[rm] : BaseAlias{true, rm, 0};
        }
        drop_based_on(st, rd);
        if (rm == rd) st.alias[rd] = BaseAlias{};
    } else if ((in.op == IrOp::ADD || in.op == IrOp::SUB) && !in.op2.is_reg && rd <= 15) {
        uint32_t v = 0;
        if (in.op == IrOp::ADD && in.rn == 15) {
            st.regs[rd] = RegValue{true, pc_address(in) + in.op2.imm};
        } else if (in.rn != 15 && known(in.rn, &v)) {
            st.regs[rd] = RegValue{true, in.op == IrOp::ADD ? v + in.op2.imm : v - in.op2.imm};
        } else {
            st.regs[rd] = RegValue{};
        }
        st.alias[rd] = BaseAlias{};
        drop_based_on(st, rd);
    } else if (in.op == IrOp::LDR && !in.mem_reg_offset && !in.mem_writeback && rd <= 15) {
        uint32_t b = 0;
        const bool from_pc = in.mem_rn == 15;
        const bool have_base = from_pc ? (b = pc_address(in), true) : known(in.mem_rn, &b);
        const uint32_t addr = in.mem_up ? b + in.mem_imm : b - in.mem_imm;
        if (have_base && can_read_at(addr & ~3u, 4)) {
            const uint32_t v = rotate_loaded(read_u32(addr & ~3u), addr);
            st.regs[rd] = RegValue{true, v};
            st.alias[rd] = BaseAlias{};
            drop_based_on(st, rd);
            if (from_pc) {
                literal = true;
                literal_value = v;
            }
        } else {
            forget(st, rd);
        }
    } else if (in.op == IrOp::STR) {
        uint32_t v = 0;
        const bool have = rd == 15 ? (v = pc_store(in), true) : known(rd, &v);
        if (in.mem_writeback || in.mem_reg_offset || in.mem_rn > 14) {
            clear_slots(st);
        } else if (have) {
            const int32_t off = in.mem_pre ? (in.mem_up ? int32_t(in.mem_imm) : -int32_t(in.mem_imm)) : 0;
            uint8_t nb;
            int32_t no;
            normalise(st, in.mem_rn, off, &nb, &no);
            store_slot(st, nb, no, v);
        } else {
            clear_slots(st);
        }
        forget(st, rd);
    } else if (in.op == IrOp::STRB || in.op == IrOp::STRH) {
        clear_slots(st);
        forget(st, rd);
    } else if (in.op == IrOp::STM) {
        const uint8_t rn = in.block_rn;
        if (rn <= 14 && in.reg_list != 0) {
            const int32_t n = std::popcount(unsigned(in.reg_list));
            if (in.block_writeback && st.alias[rn].valid) {
                clear_slots(st);
            } else {
                if (in.block_writeback)
                    for (StackSlot& s : st.slots)
                        if (s.valid && s.base == rn) s.valid = false;
                const int32_t start = in.block_up ? (in.block_pre ? 4 : 0) : (in.block_pre ? 0 : 4) - 4 * n;
                const int32_t moved = in.block_writeback ? (in.block_up ? 4 * n : -4 * n) : 0;
                int32_t j = 0;
                for (uint8_t i = 0; i < 16; ++i) {
                    if (!(in.reg_list & (1u << i))) continue;
                    uint8_t nb;
                    int32_t no;
                    normalise(st, rn, start + 4 * j - moved, &nb, &no);
                    ++j;
                    uint32_t v = 0;
                    const bool have = i == 15 ? (v = pc_store(in), true) : before.regs[i].known;
                    if (i != 15) v = before.regs[i].value;
                    if (have) {
                        store_slot(st, nb, no, v);
                    } else if (StackSlot* s = find_slot(st, nb, no)) {
                        s->valid = false;
                    }
                }
            }
        } else {
            clear_slots(st);
        }
        forget(st, rd);
    } else if (in.op == IrOp::LDM) {
        const uint16_t list = in.reg_list == 0 ? 0x8000u : in.reg_list;
        for (uint8_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            forget(st, i);
            forget_shapes(st, i);
        }
        if (in.block_writeback && in.block_rn <= 15) {
            forget(st, in.block_rn);
            forget_shapes(st, in.block_rn);
        }
        forget(st, rd);
    } else {
        forget(st, rd);
    }
    const bool single = static_cast<unsigned>(in.op) >= 23 && static_cast<unsigned>(in.op) <= 30;
    if (single && in.mem_writeback && in.mem_rn <= 15) {
        forget(st, in.mem_rn);
        st.scaled[in.mem_rn] = ScaledIndex{};
        st.tables[in.mem_rn] = TableAddress{};
    }

    // 6. Index shapes of rd.
    if (rd <= 15) {
        bool shaped = false;
        if (in.op == IrOp::MOV && in.op2.is_reg && !in.op2.shift_by_reg && in.op2.shift == armv4t::LSL &&
            in.op2.amount_or_rs != 0 && in.op2.rm <= 15) {
            const IndexBound& b = before.bounds[in.op2.rm];
            st.scaled[rd] = ScaledIndex{true, in.op2.amount_or_rs, b.valid, b.bound, in.op2.rm};
            st.tables[rd] = TableAddress{};
            shaped = true;
        } else if (in.op == IrOp::MOV && plain_register(in.op2) && in.op2.rm <= 15 && in.op2.rm != rd) {
            st.scaled[rd] = before.scaled[in.op2.rm];
            st.tables[rd] = before.tables[in.op2.rm];
            shaped = true;
        } else if (in.op == IrOp::ADD && in.op2.is_reg && !in.op2.shift_by_reg && in.rn <= 15 &&
                   in.op2.rm <= 15 && (in.op2.shift == armv4t::LSL || in.op2.amount_or_rs == 0)) {
            const uint8_t rn = in.rn, rm = in.op2.rm;
            TableAddress t{};
            auto base_ok = [&](uint8_t r) { return before.regs[r].known && in_image(before.regs[r].value); };
            auto from_scaled = [&](uint8_t base_reg, uint8_t idx_reg) {
                const ScaledIndex& sc = before.scaled[idx_reg];
                TableAddress out{true, before.regs[base_reg].value, 1u << sc.shift, false, 0};
                if (sc.bounded) {
                    out.bounded = true;
                    out.bound = sc.bound;
                } else if (sc.index <= 15 && before.bounds[sc.index].valid) {
                    out.bounded = true;
                    out.bound = before.bounds[sc.index].bound;
                }
                return out;
            };
            const unsigned k = in.op2.amount_or_rs;
            if (in.op2.shift == armv4t::LSL && k != 0) {
                if (base_ok(rn))
                    t = TableAddress{true, before.regs[rn].value, 1u << k, before.bounds[rm].valid,
                                     before.bounds[rm].bound};
            } else if (base_ok(rn) && before.scaled[rm].valid) {
                t = from_scaled(rn, rm);
            } else if (base_ok(rm) && before.scaled[rn].valid) {
                t = from_scaled(rm, rn);
            }
            st.tables[rd] = t;
            st.scaled[rd] = ScaledIndex{};
            shaped = true;
        }
        if (!shaped) {
            st.scaled[rd] = ScaledIndex{};
            st.tables[rd] = TableAddress{};
        }
        if (!in.is_branch) st.bounds[rd] = IndexBound{};
    }

    // 7. Literal-pool values: code pointers and pointer tables.
    if (literal) {
        const uint32_t v = literal_value;
        ++literal_pointers_seen;
        if (seed_from_literals) {
            const CpuMode m = (v & 1u) ? CpuMode::Thumb : CpuMode::Arm;
            const uint32_t c = v & ~1u;
            const bool aligned = m == CpuMode::Thumb || (v & 3u) == 0;
            if (aligned && in_image(c) && looks_like_code(c, m, true) &&
                (m == CpuMode::Thumb || is_arm_func_prologue(c))) {
                FunctionSeed s;
                s.addr = c;
                s.mode = m;
                s.code_copy = true;
                pending_loaded_targets.push_back(std::move(s));
                ++literal_pointers_seeded;
            }
        }
        harvest_aot_pointer_table(v);
    }
}

void FunctionFinder::validate_jump_table(Function& fn, uint32_t table_base, uint32_t entry_size,
                                         uint32_t site, bool via_bx, uint32_t want) {
    if (entry_size != 4) return;
    if (!jt_bases_seen.insert(table_base).second) return;
    const uint32_t limit = want ? want : 1024;
    std::vector<std::pair<uint32_t, CpuMode>> accepted;
    bool overlap = false;
    for (uint32_t slot = table_base;; slot += 4) {
        if (!can_read_at(slot, 4)) break;
        if (addr_in_data_range(slot)) {
            if (accepted.empty()) overlap = true;
            break;
        }
        const uint32_t w = read_u32(slot);
        uint32_t target;
        CpuMode mode;
        if (via_bx) {
            if (!(w & 1u) && (w & 2u)) break;
            target = w & ~1u;
            mode = (w & 1u) ? CpuMode::Thumb : CpuMode::Arm;
        } else {
            mode = fn.mode;
            target = mode == CpuMode::Thumb ? w & ~1u : w & ~3u;
        }
        if (target == 0 || !in_image(target) || addr_in_data_range(target)) break;
        uint32_t mapped;
        if (!map_addr_to_source(target, &mapped)) break;
        const int wanted = want ? 1 : 6;
        const uint32_t step = mode == CpuMode::Thumb ? 2u : 4u;
        int decoded = 0;
        bool bad = false;
        for (uint32_t a = target; decoded < wanted; a += step) {
            armv4t::Instr probe;
            if (!decode_at(a, mode, &probe)) break;
            if (probe.undefined_insn) {
                bad = true;
                break;
            }
            ++decoded;
        }
        if (bad || decoded == 0) break;
        accepted.emplace_back(target, mode);
        if (accepted.size() >= limit) break;
    }
    const bool ok = want ? accepted.size() == want : accepted.size() >= 2;
    if (report_jump_tables()) {
        std::fprintf(stderr, "[jt] base=0x%08X site=0x%08X %-6s bound=%-4s want=%u got=%zu -> %s\n",
                     table_base, site, via_bx ? "BX" : "MOVpc", want ? "yes" : "no", want, accepted.size(),
                     ok ? "EMIT" : (overlap ? "overlap" : "reject"));
    }
    if (!ok) {
        ++jump_tables_rejected;
        return;
    }
    ++jump_tables_emitted;
    add_data_range(table_base, table_base + 4 * uint32_t(accepted.size()), "auto jump_table");
    for (size_t i = 0; i < accepted.size(); ++i) {
        FunctionSeed s;
        s.addr = accepted[i].first;
        s.mode = accepted[i].second;
        char name[40];
        std::snprintf(name, sizeof name, "autojt_%08X_%02u", table_base, unsigned(i));
        s.name = name;
        pending_targets.push_back(std::move(s));
    }
    jump_tables.push_back(
        JumpTable{table_base, 4, uint32_t(accepted.size()), site, fn.mode, via_bx, want != 0});
}

void FunctionFinder::harvest_aot_pointer_table(uint32_t table_addr) {
    if (!(aot_lo < aot_hi) || (table_addr & 3u) || !in_image(table_addr)) return;
    if (!tables_seen.insert(table_addr).second) return;
    struct Pair {
        uint32_t v, t;
    };
    std::vector<Pair> pairs;
    for (uint32_t i = 0; i < 1024 && can_read_at(table_addr + 4 * i, 4); ++i) {
        const uint32_t v = read_u32(table_addr + 4 * i);
        if (!(v & 1u) && (v & 2u)) break;
        const uint32_t t = v & ~1u;
        if (t < aot_lo || t >= aot_hi) break;
        pairs.push_back({v, t});
    }
    if (pairs.size() < 2) return;

    std::unordered_set<uint32_t> all, odd, push, arm;
    for (const Pair& p : pairs) {
        if (!all.insert(p.t).second) continue;
        if ((p.v & 1u) && looks_like_code(p.t, CpuMode::Thumb, true)) odd.insert(p.t);
        const bool is_push =
            can_read_at(p.t, 2) && (read_u16(p.t) >> 8) == 0xB5 && looks_like_code(p.t, CpuMode::Thumb, true);
        if (is_push)
            push.insert(p.t);
        else if (is_arm_func_prologue(p.t) && looks_like_code(p.t, CpuMode::Arm, true))
            arm.insert(p.t);
    }
    enum class Reading { None, Mixed, Thumb, Arm } how = Reading::None;
    if (odd.size() >= 2 && 2 * odd.size() >= all.size())
        how = Reading::Mixed;
    else if (push.size() >= 2 && 2 * push.size() >= all.size() && arm.empty())
        how = Reading::Thumb;
    else if (push.empty() && arm.size() >= 2 && 2 * arm.size() >= all.size())
        how = Reading::Arm;
    if (how == Reading::None) return;
    ++pointer_tables_harvested;

    for (const Pair& p : pairs) {
        CpuMode mode;
        bool ok;
        if (how == Reading::Mixed) {
            mode = (p.v & 1u) ? CpuMode::Thumb : CpuMode::Arm;
            ok = looks_like_code(p.t, mode, true) && (mode == CpuMode::Thumb || is_arm_func_prologue(p.t));
        } else if (how == Reading::Thumb) {
            mode = CpuMode::Thumb;
            ok = looks_like_code(p.t, mode, true);
        } else {
            mode = CpuMode::Arm;
            ok = looks_like_code(p.t, mode, true) && is_arm_func_prologue(p.t);
        }
        if (!ok || !table_seed_keys.insert(function_key(p.t, mode)).second) continue;
        FunctionSeed s;
        s.addr = p.t;
        s.mode = mode;
        s.code_copy = true;
        pending_table_targets.push_back(std::move(s));
    }
}

}  // namespace tarnwick

// The offline generator: one C function per translated manifest row, in the
// compiled-in form of the fragment template, plus the tables that name them.
#include "generator.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "armv4t/arm_codegen.h"
#include "armv4t/instr.h"

namespace tarnwick::recomp {

namespace {

namespace fs = std::filesystem;

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    const int n = std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    if (n < 0) return {};
    if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    va_start(ap, f);
    std::vsnprintf(out.data(), out.size(), f, ap);
    va_end(ap);
    out.resize(size_t(n));
    return out;
}

uint64_t key_of(uint32_t pc, bool thumb) {
    return (uint64_t(pc) << 1) | (thumb ? 1u : 0u);
}

// The guest bytes of one image as the generator reads them.
struct Image {
    const std::vector<uint8_t>* bytes;
    uint32_t base;
    bool readable(uint32_t pc, uint32_t width) const {
        return pc >= base && uint64_t(pc - base) + width <= bytes->size();
    }
    armv4t::Instr decode(uint32_t pc, bool thumb) const {
        const uint8_t* p = bytes->data() + (pc - base);
        if (thumb) return armv4t::ThumbDecoder::decode(uint16_t(p[0] | (p[1] << 8)), pc);
        return armv4t::ArmDecoder::decode(
            uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24), pc);
    }
};

// Leaves the fragment whatever the flags say: nothing after it in the same
// fragment is reached by falling through.
bool always_leaves(const armv4t::Instr& in) {
    using armv4t::IrOp;
    if (in.undefined_insn) return true;
    if (in.cond != armv4t::Cond::AL) return false;
    switch (in.op) {
        case IrOp::B:
        case IrOp::BX:
        case IrOp::SWI:
            return true;
        case IrOp::BL:
        case IrOp::BL_HI:
        case IrOp::BL_LO:
            return false;  // the call comes back to the next instruction
        default:
            return in.writes_pc;
    }
}

// The per-site facts of one module, indexed for the emitter.
struct ModuleFacts {
    std::unordered_set<uint32_t> idle_backedges;
    std::unordered_set<uint32_t> bx_return;
    std::unordered_set<uint32_t> bx_jump;
    std::unordered_map<uint32_t, uint32_t> fragment_end;
    std::map<uint32_t, std::vector<const SiteFact*>> unapplied;  // kinds this generator cannot apply yet
    std::vector<std::pair<uint32_t, std::string>> direct_calls;  // (call site, callee symbol)
};

bool parse_hex_value(const std::string& s, uint32_t* out) {
    if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str() + 2, &end, 16);
    if (end == nullptr || *end != '\0') return false;
    *out = uint32_t(v);
    return true;
}

ModuleFacts index_facts(const Manifest& m, const std::string& module, std::vector<std::string>* errors) {
    ModuleFacts f;
    auto it = m.facts.find(module);
    if (it == m.facts.end()) return f;
    for (const SiteFact& s : it->second) {
        if (s.fact == "idle_backedge") {
            f.idle_backedges.insert(s.pc);
        } else if (s.fact == "bx_return") {
            f.bx_return.insert(s.pc);
        } else if (s.fact == "bx_jump") {
            f.bx_jump.insert(s.pc);
        } else if (s.fact == "fragment_end") {
            uint32_t end = 0;
            if (!parse_hex_value(s.value, &end) || end <= s.pc) {
                errors->push_back(
                    fmt("facts of %s: fragment_end at 0x%08X: expected an end above the pc, found \"%s\"",
                        module.c_str(), s.pc, s.value.c_str()));
                continue;
            }
            f.fragment_end[s.pc] = end;
        } else if (s.fact == "direct_call") {
            f.direct_calls.emplace_back(s.pc, s.value);
        } else {
            f.unapplied[s.pc].push_back(&s);
        }
    }
    return f;
}

struct Fragment {
    const ManifestRow* row;
    uint32_t limit;                           // the next entry: the fragment never runs into it
    size_t part;                              // compilation part of the module file
    std::vector<const ManifestRow*> resumes;  // entries inside it (multi-entry fragment), by pc
    const ManifestRow* owner = nullptr;       // set for a resume entry: the fragment that serves it
};

// One fragment's C function.
std::string emit_fragment(const Fragment& frag, const Image& img, const ModuleFacts& facts,
                          const std::unordered_map<uint64_t, std::string>& known,
                          std::vector<std::string>* errors) {
    const ManifestRow& row = *frag.row;
    const uint32_t width = row.thumb ? 2 : 4;
    uint32_t limit = frag.limit;
    if (auto e = facts.fragment_end.find(row.pc); e != facts.fragment_end.end())
        limit = std::min(limit, e->second);

    // A resume entry's row only hands its pc to the fragment that holds it.
    if (frag.owner != nullptr) {
        return fmt("void %s(void) {\n    g_runtime_resume_pc = 0x%08Xu;\n    %s();\n}\n\n",
                   row.symbol.c_str(), row.pc, frag.owner->symbol.c_str());
    }
    const uint32_t last_resume = frag.resumes.empty() ? 0 : frag.resumes.back()->pc;
    if (!frag.resumes.empty() && last_resume >= limit) {
        errors->push_back(fmt("%s: expected its resume entry 0x%08X before the fragment's end 0x%08X",
                              row.symbol.c_str(), last_resume, limit));
        return {};
    }

    std::vector<armv4t::Instr> instrs;
    bool left = false;
    for (uint32_t pc = row.pc; pc < limit && img.readable(pc, width); pc += width) {
        instrs.push_back(img.decode(pc, row.thumb));
        // A multi-entry fragment goes on to its last resume entry.
        if (always_leaves(instrs.back()) && pc >= last_resume) {
            left = true;
            break;
        }
    }
    const uint32_t end = instrs.empty() ? row.pc : instrs.back().addr + width;

    for (auto it = facts.unapplied.lower_bound(row.pc); it != facts.unapplied.end() && it->first < end;
         ++it) {
        for (const SiteFact* s : it->second) {
            errors->push_back(fmt("%s: the fact %s at 0x%08X is not applied by this recompiler",
                                  row.symbol.c_str(), s->fact.c_str(), s->pc));
        }
    }

    // Backward branches inside the fragment land on labels.
    std::set<uint32_t> labels;
    for (const auto& in : instrs) {
        if (in.op == armv4t::IrOp::B && in.target >= row.pc && in.target < in.addr) labels.insert(in.target);
    }

    armv4t::CodegenCtx ctx;
    ctx.known_functions = &known;
    ctx.function_start = row.pc;
    ctx.function_end = end;
    ctx.thumb = row.thumb;
    ctx.idle_backedges = &facts.idle_backedges;
    ctx.form = armv4t::FragmentForm::CompiledIn;

    std::string out;
    out.reserve(instrs.size() * 400 + 200);
    out += "void " + row.symbol + "(void) {\n";
    if (!frag.resumes.empty()) {
        out +=
            "    if (g_runtime_resume_pc) {\n"
            "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n"
            "        switch (_resume) {\n";
        for (const ManifestRow* r : frag.resumes)
            out += fmt("        case 0x%08Xu: goto L_%08X;\n", r->pc, r->pc);
        out += "        default: break;\n        }\n    }\n";
        for (const ManifestRow* r : frag.resumes) labels.insert(r->pc);
    }
    out += fmt("    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x%08Xu);\n", row.pc);
    for (const auto& in : instrs) {
        if (labels.count(in.addr)) out += fmt("L_%08X:\n", in.addr);
        out += fmt("    /* %08X  %s */\n", in.addr, armv4t::format_ir(in).c_str());
        ctx.bx_is_return = facts.bx_return.count(in.addr) != 0 && facts.bx_jump.count(in.addr) == 0;
        bool unsupported = false;
        if (!frag.resumes.empty()) out += "    {\n";
        out += armv4t::ArmCodegen::emit_instr(in, ctx, &unsupported);
        if (!frag.resumes.empty()) out += "    }\n";
    }
    if (!left) {
        out += fmt(
            "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n    runtime_dispatch(0x%08Xu);\n"
            "    return;\n",
            end, end, end);
    }
    out += "}\n\n";
    return out;
}

std::string file_head(const char* what) {
    return std::string("/* ") + what +
           "\n * Written by the offline recompiler from the user's image; not to be\n"
           " * edited or committed. */\n";
}

std::string c_string(const std::string& s) {
    return "\"" + s + "\"";
}

// The fragments of one module (or of the BIOS) and their dispatch rows.
struct ModuleOutput {
    std::string text;
    std::vector<const ManifestRow*> generated;
};

ModuleOutput generate_module(const Manifest& m, const std::vector<const ManifestRow*>& rows,
                             const std::vector<ManifestRow>& table, const std::string& module,
                             const Image& img, const GenOptions& opt, std::vector<std::string>* errors) {
    ModuleOutput mo;
    const ModuleFacts facts = index_facts(m, module, errors);

    // Resume entries (BIOS rows of kind resume) belong to the fragment of
    // their owner, which runs on past them; they bound no other fragment's
    // walk of their owner.
    std::map<uint64_t, std::vector<const ManifestRow*>> resumes_of;
    for (const ManifestRow* r : rows) {
        if (r->module == "bios" && r->kind == BiosKind::Resume)
            resumes_of[key_of(r->owner, r->thumb)].push_back(r);
    }
    auto owner_row = [&](const ManifestRow* r) -> const ManifestRow* {
        for (const ManifestRow* o : rows) {
            if (o->pc == r->owner && o->thumb == r->thumb && o->kind != BiosKind::Resume) return o;
        }
        return nullptr;
    };
    auto wanted = [&](const ManifestRow* r) {
        if (!img.readable(r->pc, r->thumb ? 2 : 4))
            return false;  // code copied to RAM: the interpreter runs it
        return opt.all_rows || row_is_ready(m, *r);
    };

    std::vector<Fragment> frags;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow* r = rows[i];
        Fragment f{r, 0, i / kFragmentPartRows, {}, nullptr};
        if (r->module == "bios" && r->kind == BiosKind::Resume) {
            f.owner = owner_row(r);
            if (f.owner == nullptr || !wanted(f.owner)) continue;
            frags.push_back(f);
            continue;
        }
        if (!wanted(r)) continue;
        auto own = resumes_of.find(key_of(r->pc, r->thumb));
        if (own != resumes_of.end()) f.resumes = own->second;
        // The next entry above this pc that is not one of its own resume entries.
        auto it = std::upper_bound(table.begin(), table.end(), r->pc,
                                   [](uint32_t pc, const ManifestRow& x) { return pc < x.pc; });
        while (it != table.end() && it->module == "bios" && it->kind == BiosKind::Resume &&
               it->owner == r->pc && it->thumb == r->thumb) {
            ++it;
        }
        f.limit = it == table.end() ? 0xFFFFFFFFu : it->pc;
        frags.push_back(f);
    }

    std::unordered_map<uint64_t, std::string> known;
    for (const Fragment& f : frags) known[key_of(f.row->pc, f.row->thumb)] = f.row->symbol;
    std::set<std::string> externs;
    for (const auto& dc : facts.direct_calls) {
        // The callee's row decides the key; the call site's fragment uses it
        // like a fragment of its own module.
        auto it = std::find_if(m.game.begin(), m.game.end(),
                               [&](const ManifestRow& x) { return x.symbol == dc.second; });
        if (it == m.game.end()) {
            errors->push_back(
                fmt("facts of %s: direct_call at 0x%08X: expected a manifest symbol, found \"%s\"",
                    module.c_str(), dc.first, dc.second.c_str()));
            continue;
        }
        if (opt.all_rows || row_is_ready(m, *it)) {
            known[key_of(it->pc, it->thumb)] = it->symbol;
            if (it->module != module) externs.insert(it->symbol);
        }
    }

    // Each part is a stretch of kFragmentPartRows manifest rows; the build
    // compiles the parts of a module file as separate units, one per core.
    std::string body;
    size_t open_part = SIZE_MAX;
    for (const Fragment& f : frags) {
        if (f.part != open_part) {
            if (open_part != SIZE_MAX) body += "#endif\n\n";
            body += fmt("#if !defined(QM_FRAGMENT_PART) || QM_FRAGMENT_PART == %zu\n\n", f.part);
            open_part = f.part;
        }
        body += emit_fragment(f, img, facts, known, errors);
    }
    if (open_part != SIZE_MAX) body += "#endif\n";

    mo.text = file_head(("Fragments of " + module + ".").c_str());
    mo.text += "#include \"runtime/overlay_runtime_arm.h\"\n\n";
    for (const Fragment& f : frags) mo.text += "void " + f.row->symbol + "(void);\n";
    for (const auto& e : externs) mo.text += "void " + e + "(void);\n";
    if (!frags.empty()) mo.text += "\n";
    mo.text += body;
    for (const Fragment& f : frags) mo.generated.push_back(f.row);
    return mo;
}

std::string dispatch_table_text(const char* table, const char* len,
                                const std::vector<const ManifestRow*>& rows) {
    std::string t = file_head("Dispatch table: one row per translated guest entry, sorted by pc.");
    t += "#include \"runtime/runtime.h\"\n\n";
    for (const ManifestRow* r : rows) t += "void " + r->symbol + "(void);\n";
    t += fmt("\nconst DispatchEntry %s[%zu] = {\n", table, std::max<size_t>(rows.size(), 1));
    if (rows.empty()) t += "    {0xFFFFFFFFu, 0, 0},\n";
    for (const ManifestRow* r : rows)
        t += fmt("    {0x%08Xu, %d, %s},\n", r->pc, r->thumb ? 1 : 0, r->symbol.c_str());
    t += fmt("};\nconst uint32_t %s = %zuu;\n", len, rows.size());
    return t;
}

// The table, and a static initialiser that hands it to the runtime's symbol
// lookup (which relies on the rows being sorted by pc).
std::string symbol_map_text(const char* table, const char* len, const char* register_fn,
                            const std::vector<ManifestRow>& rows) {
    std::string t = fmt("const GbaSymbol %s[%zu] = {\n", table, std::max<size_t>(rows.size(), 1));
    if (rows.empty()) t += "    {0xFFFFFFFFu, 0},\n";
    for (const ManifestRow& r : rows) t += fmt("    {0x%08Xu, %s},\n", r.pc, c_string(r.symbol).c_str());
    t += fmt("};\nconst uint32_t %s = %zuu;\n", len, rows.size());
    t +=
        fmt("\n__attribute__((constructor)) static void register_symbol_map(void) {\n"
            "    %s(%s, %s);\n}\n",
            register_fn, table, len);
    return t;
}

std::vector<const ManifestRow*> sorted_rows(std::vector<const ManifestRow*> rows) {
    std::sort(rows.begin(), rows.end(), [](const ManifestRow* a, const ManifestRow* b) {
        return a->pc != b->pc ? a->pc < b->pc : a->thumb < b->thumb;
    });
    return rows;
}

}  // namespace

std::vector<std::string> game_file_names(const Manifest& m) {
    std::vector<std::string> names;
    for (const auto& mod : m.modules) names.push_back(mod + ".c");
    names.push_back("dispatch_table.c");
    names.push_back("symbol_map.c");
    return names;
}

std::vector<std::string> bios_file_names() {
    return {"bios.c", "dispatch_table.c", "symbol_map.c"};
}

GenResult generate_game(const Manifest& m, const std::vector<uint8_t>& rom, const ImageIdentity& id,
                        const GenOptions& opt) {
    GenResult res;
    const Image img{&rom, kRomBase};
    std::vector<const ManifestRow*> all;
    size_t done = 0;
    for (const auto& mod : m.modules) {
        ModuleOutput mo = generate_module(m, module_rows(m, mod), m.game, mod, img, opt, &res.errors);
        res.files.push_back({mod + ".c", std::move(mo.text)});
        all.insert(all.end(), mo.generated.begin(), mo.generated.end());
        if (opt.progress) opt.progress(++done, m.modules.size(), mod, mo.generated.size());
    }
    all = sorted_rows(std::move(all));
    res.fragments = all.size();
    res.symbols = m.game.size();
    res.left_to_bridge = m.game.size() - all.size();
    res.files.push_back(
        {"dispatch_table.c", dispatch_table_text("kDispatchTable", "kDispatchTableLen", all)});

    std::string sm = file_head("Symbol map of the game code and the identity of the ROM it was made from.");
    sm += "#include \"generated_tables.h\"\n\n";
    sm += symbol_map_text("kGbaSymbolMap", "kGbaSymbolMapLen", "gba_symbol_register_cart", m.game);
    sm += fmt("\nconst char kExpectedRomSha1[] = \"%s\";\nconst uint32_t kExpectedRomCrc32 = 0x%08Xu;\n",
              id.sha1.c_str(), id.crc32);
    res.files.push_back({"symbol_map.c", std::move(sm)});
    return res;
}

GenResult generate_bios(const Manifest& m, const std::vector<uint8_t>& bios, const GenOptions& opt) {
    GenResult res;
    const Image img{&bios, 0};
    std::vector<const ManifestRow*> rows;
    for (const auto& r : m.bios) rows.push_back(&r);
    ModuleOutput mo = generate_module(m, rows, m.bios, "bios", img, opt, &res.errors);
    if (opt.progress) opt.progress(1, 1, "bios", mo.generated.size());
    res.files.push_back({"bios.c", std::move(mo.text)});
    const auto all = sorted_rows(mo.generated);
    res.fragments = all.size();
    res.symbols = m.bios.size();
    res.left_to_bridge = m.bios.size() - all.size();
    res.files.push_back(
        {"dispatch_table.c", dispatch_table_text("kBiosDispatchTable", "kBiosDispatchTableLen", all)});
    std::string sm = file_head("Symbol map of the BIOS code.");
    sm += "#include \"generated_tables.h\"\n\n";
    sm += symbol_map_text("kBiosSymbolMap", "kBiosSymbolMapLen", "gba_symbol_register_bios", m.bios);
    res.files.push_back({"symbol_map.c", std::move(sm)});
    return res;
}

bool write_files(const std::string& dir, const std::vector<GeneratedFile>& files, size_t* written,
                 std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        *error = dir + ": cannot create the directory: " + ec.message();
        return false;
    }
    *written = 0;
    for (const auto& f : files) {
        const fs::path path = fs::path(dir) / f.name;
        {
            std::ifstream old(path, std::ios::binary);
            if (old) {
                const std::string have((std::istreambuf_iterator<char>(old)),
                                       std::istreambuf_iterator<char>());
                if (have == f.text) continue;
            }
        }
        const fs::path tmp = path.string() + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(f.text.data(), std::streamsize(f.text.size()));
            if (!out) {
                *error = tmp.string() + ": cannot write the file";
                return false;
            }
        }
        fs::rename(tmp, path, ec);
        if (ec) {
            *error = path.string() + ": cannot replace the file: " + ec.message();
            return false;
        }
        ++*written;
    }
    return true;
}

}  // namespace tarnwick::recomp

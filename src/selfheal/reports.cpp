// Turns the session's dispatch-miss records into the exit verdict, a proposal
// fragment for the offline translation's configuration (runs of close misses
// flagged as probable jump tables) and a one-line JSON summary.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/runtime.h"
#include "runtime/utf8.h"
#include "selfheal/self_heal.h"

namespace tarnwick {

namespace {

// All four strings stay empty until the setters below fill them. The proposal prints an empty
// title, code or hash as "(unknown)", the JSON keeps it as an empty string, and an empty BIOS mode
// leaves its key out of the coverage file.
std::string g_prog_title;
std::string g_prog_code;
std::string g_prog_sha1;
std::string g_bios_mode;

// The gap is counted in guest bytes between neighbouring misses and includes the limit; the run
// length is counted in misses. Misses at 0x08001000, 0x08001080 and 0x08001100 in one mode lie 128
// apart, so they form one run of three, just enough to be flagged.
constexpr uint32_t kClusterMaxGap = 128;
constexpr uint64_t kClusterMinRun = 3;

// The identity strings come from the cartridge header and the caller: raw
// bytes that may hold quotes, backslashes, line ends or other control bytes.
// Written unescaped they would break the JSON string and end the TOML comment
// early (the next line would become live TOML). Both outputs get JSON-style
// escapes for what JSON needs escaped; well-formed UTF-8 passes through as
// it is, and each byte that is not part of any becomes \u00XX.
std::string escape_text(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const size_t n = raw.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ch = p[i];
        // The continue statements act on the for loop, not on the switch, so the code after the
        // switch sees just the bytes that took the default case.
        switch (ch) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
            continue;
        }
        // A length of 0 means that no sequence starts here, and the byte falls through to the
        // numeric escape, as do control bytes and 0x7F. After a match the loop's own ++i supplies
        // the last step: a three-byte sequence at i = 4 moves i to 6, and the next round starts at
        // 7.
        if (const size_t len = ch >= 0x80 ? utf8_sequence_length(std::string_view(raw).substr(i)) : 0) {
            out.append(raw, i, len);
            i += len - 1;
            continue;
        }
        // The escape takes six characters and the terminator, so eight bytes are enough for any
        // value of ch.
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", ch);
        out += buf;
    }
    return out;
}

// The attribute makes the compiler check the arguments against the format: parameter 1 is the
// format, and the values start at 2. It stands on a declaration of its own because GCC rejects it
// in this position on a definition.
std::string appendf_str(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass writes nothing and returns the length, the second fills a string
// of exactly that size. For "%d" with 42 the first pass gives 2, so the result has no fixed limit
// and no cut-off. A formatting error (negative length) gives an empty string.
std::string appendf_str(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up ap, so the second pass needs a copy taken before it. Both lists
    // need their own va_end.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size passed counts the terminator, which lands on the null that std::string already
    // keeps behind its last character.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
    va_end(ap2);
    return out;
}

// Keeps the iteration order of g_misses. The clustering compares neighbours alone and does not
// sort, so this order decides which misses can share a run.
std::vector<SelfHealMiss> miss_list() {
    std::vector<SelfHealMiss> list;
    list.reserve(g_misses.size());
    for (const auto& [pc, rec] : g_misses) list.push_back({pc, rec.thumb, rec.bridged});
    return list;
}

const char* mode_text(bool thumb) {
    return thumb ? "thumb" : "arm";
}

// The result may point into s, so it is valid only while s lives unchanged. The callers pass the
// global identity strings and have escape_text copy the text at once.
const char* or_unknown(const std::string& s) {
    return s.empty() ? "(unknown)" : s.c_str();
}

size_t candidate_count(const std::vector<SelfHealCluster>& clusters) {
    size_t n = 0;
    for (const auto& c : clusters) n += c.jump_table_candidate ? 1 : 0;
    return n;
}

// Written with fputs, not as a format string. Every line starts with '#', so the header adds no
// live TOML entry to the fragment.
constexpr const char* kProposalHeader =
    "# recomp_master_misses.toml.frag \xE2\x80\x94 AUTO-GENERATED proposal.\n"
    "# These guest PCs were reached by runtime_dispatch with no generated\n"
    "# function and were bridged through the interpreter this session.\n"
    "# A HUMAN reviews these and merges the genuine ones into the binary's\n"
    "# config; this file is NEVER auto-merged (PRINCIPLES.md \"Never\n"
    "# auto-write game.toml\").\n"
    "#\n"
    "# Proposal shapes:\n"
    "#   [[extra_func]]  \xE2\x80\x94 a standalone missed function entry.\n"
    "#   [[jump_table]]  \xE2\x80\x94 flagged in a comment when a tight run of\n"
    "#       consecutive same-mode misses looks like a computed-jump\n"
    "#       switch's case targets. Sizing the table covers the whole\n"
    "#       switch in ONE entry; prefer it over the per-case [[extra_func]].\n"
    "# BIOS PCs (< 0x4000) belong in bios/gba_bios.toml; cart PCs in the\n"
    "# game's game.toml.\n";

}  // namespace

// Forgets the misses and the instruction counts, but keeps the identity strings and the BIOS mode.
// Overlays belong to the loader and stay too, so a report after a reset can still say NOT_STATIC.
// The epoch moves on with the clearing, so a value read earlier no longer matches.
void self_heal_reset() {
    g_misses.clear();
    ++g_misses_epoch;
    g_interp_insns = 0;
    g_interp_quiet_insns = 0;
}

// Copies the texts, so the caller may release its buffers afterwards. Null is stored as an empty
// string.
void self_heal_set_program_identity(const char* title, const char* game_code, const char* sha1) {
    g_prog_title = title != nullptr ? title : "";
    g_prog_code = game_code != nullptr ? game_code : "";
    g_prog_sha1 = sha1 != nullptr ? sha1 : "";
}

void self_heal_set_bios_mode(const char* mode) {
    g_bios_mode = mode != nullptr ? mode : "";
}

bool self_heal_any_misses() {
    return !g_misses.empty();
}

// Counts table entries, not how often they were bridged; that number is kept per miss in its
// bridged field.
uint32_t self_heal_distinct_misses() {
    return static_cast<uint32_t>(g_misses.size());
}

uint64_t self_heal_interpreted_insns() {
    return g_interp_insns;
}

uint64_t self_heal_quiet_insns() {
    return g_interp_quiet_insns;
}

// Splits the list into runs given as half-open index ranges that cover it in order, without gaps
// or overlap; a lone miss is a run of one. Three close misses followed by a distant one give {0,
// 3, true} and {3, 4, false} with min_run 3.
std::vector<SelfHealCluster> self_heal_cluster_misses(const std::vector<SelfHealMiss>& misses,
                                                      uint32_t max_gap, uint64_t min_run) {
    std::vector<SelfHealCluster> runs;
    size_t i = 0;
    while (i < misses.size()) {
        size_t j = i + 1;
        // The gap is measured from the previous miss, not from the start of the run, so a run may
        // span far more than max_gap. The ascending test comes before the subtraction, which is
        // unsigned and would wrap on a step backwards. A miss in the other mode ends the run even
        // when it lies close by.
        while (j < misses.size() && misses[j].thumb == misses[i].thumb && misses[j].pc >= misses[j - 1].pc &&
               misses[j].pc - misses[j - 1].pc <= max_gap) {
            ++j;
        }
        runs.push_back({i, j, (j - i) >= min_run});
        i = j;
    }
    return runs;
}

namespace {

// Whether a proposal would go to a file: not for an empty name, nor for one
// that is not a regular file (the null device, the report variable's
// default).
bool proposal_goes_to_a_file(const char* proposal_path) {
    if (proposal_path == nullptr || *proposal_path == '\0') return false;
    struct stat st {};
    // A path that stat cannot find counts as a file, because fopen would create it. A path in a
    // missing folder passes here as well and fails at the fopen later.
    return ::stat(proposal_path, &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace

// Writes the proposal fragment. True only when a regular file now holds it.
bool write_proposal(const char* proposal_path, const std::vector<SelfHealMiss>& list,
                    const std::vector<SelfHealCluster>& clusters) {
    // Has to come before the fopen, since mode "w" would create or empty the target.
    if (!proposal_goes_to_a_file(proposal_path)) return false;

    std::FILE* f = std::fopen(proposal_path, "w");
    if (f == nullptr) {
        std::fprintf(stderr, "self_heal: could not open %s for the miss proposal\n", proposal_path);
        return false;
    }
    std::fputs(kProposalHeader, f);
    std::fprintf(f, "#\n# game:  %s\n# code:  %s\n# sha1:  %s\n\n",
                 escape_text(or_unknown(g_prog_title)).c_str(), escape_text(or_unknown(g_prog_code)).c_str(),
                 escape_text(or_unknown(g_prog_sha1)).c_str());
    // The runs hold indices into list, so both arguments must come from the same list, unchanged
    // since the clustering.
    for (const SelfHealCluster& c : clusters) {
        size_t len = static_cast<size_t>(c.end - c.begin);
        // The flag adds advice in comment lines and replaces nothing: the misses of the run still
        // get their own entries below. The printed range is closed, hence the pc at end - 1.
        if (c.jump_table_candidate) {
            std::fprintf(
                f,
                "# \xE2\x94\x80\xE2\x94\x80 JUMP-TABLE CANDIDATE: %zu consecutive %s misses in [0x%08X, "
                "0x%08X] \xE2\x94\x80\xE2\x94\x80\n"
                "# Likely the case targets of a computed-jump switch the finder\n"
                "# could not size. PREFER one sized [[jump_table]] over the %zu\n"
                "# [[extra_func]] below: find the abs32 table base (the\n"
                "# `ldr rT,[pc,#..]; add rT,index<<2; ldr/mov pc` dispatcher) and\n"
                "# add `[[jump_table]] addr=<base> stride=4 count=<CMP bound> format=\"abs32\" "
                "entries_mode=\"auto\"`.\n",
                len, mode_text(list[c.begin].thumb), list[c.begin].pc, list[c.end - 1].pc, len);
        }
        for (uint64_t k = c.begin; k < c.end; ++k) {
            const SelfHealMiss& m = list[k];
            std::fprintf(
                f,
                "[[extra_func]]\naddr = 0x%08X\nmode = \"%s\"\nnote = \"proposed from self-heal miss-log; "
                "bridged x%llu%s\"\n\n",
                m.pc, mode_text(m.thumb), static_cast<unsigned long long>(m.bridged),
                c.jump_table_candidate ? "; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])"
                                       : "");
        }
    }
    // The error flag must be read before fclose, after which the stream is gone. Buffered text may
    // reach the disk only on closing, so the result of fclose counts too; it stands first in the
    // test so that an earlier error cannot skip the closing.
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "self_heal: could not write the miss proposal %s\n", proposal_path);
        return false;
    }
    return true;
}

std::string self_heal_first_miss_notice() {
    // Says what this session does about the misses: healing only when the
    // run-time compiler is on, a proposal only when the exit report will
    // write one (with no report variable the session names a file itself).
    const char* miss_frag = std::getenv("TARNWICK_MISS_FRAG");
    // An unset variable and an empty one differ here: unset promises a proposal, while empty or a
    // device name means none.
    const bool proposal = miss_frag == nullptr || proposal_goes_to_a_file(miss_frag);
    std::string line = "self_heal: missing static coverage detected; ";
    line += overlay_was_enabled() ? "healing in the background"
                                  : "running that code on the interpreter (run-time compilation is off)";
    line += proposal ? " and recording a TOML proposal"
                     : "; no TOML proposal is recorded (set TARNWICK_MISS_FRAG to a file name for one)";
    return line + ". Set TARNWICK_SELFHEAL_VERBOSE=1 for per-PC diagnostics.\n";
}

// Prints the verdict, then the proposal's fate and one line per miss. FULLY_STATIC needs an empty
// miss table and no healed function. Overlays loaded from the cache at start count as healed, so a
// session without a single miss can still be NOT_STATIC.
void self_heal_write_report(const char* proposal_path) {
    OverlayCounters oc = overlay_counters();
    if (oc.healed_native == 0 && g_misses.empty()) {
        std::printf(
            "self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
        return;
    }
    std::printf(
        "self_heal_coverage=NOT_STATIC dispatch_misses=%zu interpreted_insns=%llu healed_native=%llu "
        "native_calls=%llu inflight=%llu failed=%llu\n",
        g_misses.size(), static_cast<unsigned long long>(g_interp_insns),
        static_cast<unsigned long long>(oc.healed_native), static_cast<unsigned long long>(oc.native_calls),
        static_cast<unsigned long long>(oc.inflight), static_cast<unsigned long long>(oc.failed));
    std::vector<SelfHealMiss> list = miss_list();
    std::vector<SelfHealCluster> clusters = self_heal_cluster_misses(list, kClusterMaxGap, kClusterMinRun);
    size_t candidates = candidate_count(clusters);
    if (!list.empty()) {
        const bool written = write_proposal(proposal_path, list, clusters);
        // False covers both a path that names no regular file and a failed write; for the failure,
        // write_proposal has already put a message on stderr.
        if (written) {
            std::printf(
                "  (the interpreter bridged %zu distinct PC(s) this session; see %s for [[extra_func]] / "
                "[[jump_table]] proposals \xE2\x80\x94 human-review + merge, never auto-merged)\n",
                list.size(), proposal_path);
        } else {
            std::printf(
                "  (the interpreter bridged %zu distinct PC(s) this session; no [[extra_func]] / "
                "[[jump_table]] proposal file was written \xE2\x80\x94 set TARNWICK_MISS_FRAG to a file "
                "name for one)\n",
                list.size());
        }
        if (candidates != 0) {
            std::printf(
                "  %zu jump-table candidate region(s) flagged \xE2\x80\x94 prefer a sized [[jump_table]] "
                "over "
                "the per-PC [[extra_func]] runs.\n",
                candidates);
        }
    }
    for (const SelfHealMiss& m : list) {
        uint64_t calls = 0;
        // Tells whether an overlay is installed now. A healed pc can still show a bridged count,
        // from the runs before its overlay was ready.
        bool healed = overlay_query(m.pc, m.thumb, &calls);
        int32_t offset = 0;
        const char* sym = gba_symbol_lookup(m.pc, &offset);
        std::printf("    bridged 0x%08X (%s) x%llu%s%s%s\n", m.pc, mode_text(m.thumb),
                    static_cast<unsigned long long>(m.bridged), healed ? " [HEALED->native]" : "",
                    sym != nullptr ? " near " : "", sym != nullptr ? sym : "");
    }
    std::fflush(stdout);
}

// The loader's counters and table are read without a lock, so call this on the guest thread or
// after that thread has stopped.
std::string self_heal_misses_json() {
    OverlayCounters oc = overlay_counters();
    std::vector<SelfHealMiss> list = miss_list();
    std::vector<SelfHealCluster> clusters = self_heal_cluster_misses(list, kClusterMaxGap, kClusterMinRun);
    bool not_static = !list.empty() || oc.healed_native != 0;
    // Built as a string rather than in a fixed buffer: the escaped identity
    // has no fixed bound, and a cut-off head would not parse.
    std::string out = appendf_str(
        "{\"ok\":true,\"program\":\"%s\",\"code\":\"%s\",\"sha1\":\"%s\",\"coverage\":\"%s\",\"enabled\":%s,"
        "\"distinct_misses\":%zu,\"interpreted_insns\":%llu,\"healed_native\":%llu,\"native_calls\":%llu,"
        "\"inflight\":%llu,\"failed\":%llu,\"jump_table_candidate_regions\":%zu,\"misses\":[",
        escape_text(g_prog_title).c_str(), escape_text(g_prog_code).c_str(), escape_text(g_prog_sha1).c_str(),
        not_static ? "NOT_STATIC" : "FULLY_STATIC", overlay_was_enabled() ? "true" : "false", list.size(),
        static_cast<unsigned long long>(g_interp_insns), static_cast<unsigned long long>(oc.healed_native),
        static_cast<unsigned long long>(oc.native_calls), static_cast<unsigned long long>(oc.inflight),
        static_cast<unsigned long long>(oc.failed), candidate_count(clusters));
    bool first = true;
    // Walking the runs instead of the list gives every miss the flag of its run. The runs cover
    // the list in order, so each miss still appears once and in the same place.
    for (const SelfHealCluster& c : clusters) {
        for (uint64_t k = c.begin; k < c.end; ++k) {
            const SelfHealMiss& m = list[k];
            // The loader's overlay_query leaves this untouched when it finds no overlay, so the
            // zero is what the JSON then shows.
            uint64_t calls = 0;
            bool healed = overlay_query(m.pc, m.thumb, &calls);
            out += appendf_str(
                "%s{\"pc\":\"0x%08X\",\"mode\":\"%s\",\"bridged\":%llu,\"healed\":%s,"
                "\"native_calls\":%llu,\"jump_table_candidate\":%s}",
                first ? "" : ",", m.pc, mode_text(m.thumb), static_cast<unsigned long long>(m.bridged),
                healed ? "true" : "false", static_cast<unsigned long long>(calls),
                c.jump_table_candidate ? "true" : "false");
            first = false;
        }
    }
    out += "]}";
    return out;
}

// Writes the summary with one key more than self_heal_misses_json returns: the BIOS mode, when one
// is set. A null path or one that cannot be opened gives false before any JSON is built.
bool self_heal_write_coverage_json(const char* path) {
    if (path == nullptr) return false;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        std::fprintf(stderr, "self_heal: could not open %s for the coverage summary\n", path);
        return false;
    }
    std::string json = self_heal_misses_json();
    // Inserts the key just before the closing brace, so a text ending in "]}" then ends in
    // "],"bios_mode":"..."}". The leading comma is right because the object already holds other
    // keys.
    if (!g_bios_mode.empty() && json.size() >= 1 && json.back() == '}')
        json.insert(json.size() - 1, ",\"bios_mode\":\"" + escape_text(g_bios_mode) + "\"");
    std::fputs(json.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
    return true;
}

}  // namespace tarnwick

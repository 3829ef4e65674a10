// Miss clustering, the exit verdict, the proposal fragment and the JSON
// summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "selfheal/self_heal.h"

namespace {

using tarnwick::SelfHealMiss;

// A file that can't be opened gives an empty string rather than an error, so a missing output
// shows up as a failed find or compare in the test. Binary mode keeps the bytes as written, which
// the exact comparisons need.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// TempDir() already ends in a path separator, so the name is simply appended. Files left by an
// earlier run may still be there.
std::string temp_path(const char* name) {
    return ::testing::TempDir() + name;
}

// Replaces the recorded misses without running any guest code. The reset has to come before the
// loop, or it would wipe what was just stored. Entries are keyed by pc, so a pc listed twice
// leaves one entry holding the later values.
void set_misses(std::initializer_list<SelfHealMiss> misses) {
    tarnwick::self_heal_reset();
    for (const auto& m : misses) tarnwick::g_misses[m.pc] = {m.thumb, m.bridged, false};
}

// The search resumes one character after the start of each match, not after its end, so
// overlapping matches count too: "aa" is found twice in "aaa".
size_t count_of(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// Runs are half-open index ranges into the list of misses, not addresses: {1, 3} covers the second
// and third miss.
TEST(SelfHealReport, ClusteringRuns) {
    struct Case {
        std::vector<SelfHealMiss> misses;
        std::vector<std::pair<uint64_t, uint64_t>> runs;
        std::vector<bool> candidate;
    };
    // A run breaks on a change of mode or on a gap above 128. In the 129 case 0x100 to 0x181 is
    // 129 and splits, while 0x181 to 0x201 is 128 and joins, giving {0, 1} and {1, 3}. Both have
    // fewer than three misses, so neither is a candidate; the same holds for the pair at 0x100 and
    // 0x104.
    const Case cases[] = {
        {{{0x08001000, true, 1}, {0x08001040, true, 1}, {0x08001080, true, 1}}, {{0, 3}}, {true}},
        {{{0x08001000, true, 1}, {0x08001040, false, 1}, {0x08001080, true, 1}},
         {{0, 1}, {1, 2}, {2, 3}},
         {false, false, false}},
        {{{0x100, false, 1}, {0x180, false, 1}, {0x200, false, 1}}, {{0, 3}}, {true}},  // gaps of 128
        {{{0x100, false, 1}, {0x181, false, 1}, {0x201, false, 1}}, {{0, 1}, {1, 3}}, {false, false}},  // 129
        {{{0x100, false, 1}, {0x104, false, 1}}, {{0, 2}}, {false}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        auto runs = tarnwick::self_heal_cluster_misses(c.misses, 128, 3);
        // Must stop the test on a mismatch, since the loop below indexes the expected vectors by
        // the actual count.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].begin, c.runs[k].first);
            EXPECT_EQ(runs[k].end, c.runs[k].second);
            EXPECT_EQ(runs[k].jump_table_candidate, c.candidate[k]);
        }
    }
}

TEST(SelfHealReport, FullyStaticWritesNoProposal) {
    tarnwick::self_heal_reset();
    std::string path = temp_path("fully_static.toml.frag");
    // A fragment left by an earlier run would make the check that no file exists fail.
    std::remove(path.c_str());
    testing::internal::CaptureStdout();
    tarnwick::self_heal_write_report(path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_NE(tarnwick::self_heal_misses_json().find("\"coverage\":\"FULLY_STATIC\""), std::string::npos);
    EXPECT_NE(tarnwick::self_heal_misses_json().find("\"misses\":[]}"), std::string::npos);
}

TEST(SelfHealReport, JumpTableCandidateProposal) {
    // Null identity strings are written as "(unknown)" in the fragment and as empty strings in the
    // JSON; both are checked below.
    tarnwick::self_heal_set_program_identity(nullptr, nullptr, nullptr);
    // The three Thumb misses are 0x40 apart and form one candidate run. The ARM miss differs in
    // mode and lies 0x2F80 further on, so it stands alone. The bridge counts add up to 9, but
    // dispatch_misses is 4: it counts distinct PCs.
    set_misses({{0x08001000, true, 2}, {0x08001040, true, 1}, {0x08001080, true, 1}, {0x08004000, false, 5}});
    // Set after set_misses, which begins by resetting the shared state.
    tarnwick::g_interp_insns = 77;
    std::string path = temp_path("proposal.toml.frag");
    testing::internal::CaptureStdout();
    tarnwick::self_heal_write_report(path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // Takes the first line with its newline. If there were no newline, npos + 1 wraps to 0 and the
    // comparison fails against an empty string.
    EXPECT_EQ(
        out.substr(0, out.find('\n') + 1),
        "self_heal_coverage=NOT_STATIC dispatch_misses=4 interpreted_insns=77 healed_native=0 native_calls=0 "
        "inflight=0 failed=0\n");
    EXPECT_NE(out.find("  (the interpreter bridged 4 distinct PC(s) this session; see " + path),
              std::string::npos);
    EXPECT_NE(out.find("  1 jump-table candidate region(s) flagged"), std::string::npos);
    EXPECT_NE(out.find("    bridged 0x08001000 (thumb) x2\n"), std::string::npos);
    EXPECT_NE(out.find("    bridged 0x08004000 (arm) x5\n"), std::string::npos);

    std::string text = read_file(path);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("# recomp_master_misses.toml.frag", 0), 0u);
    EXPECT_NE(text.find("#\n# game:  (unknown)\n# code:  (unknown)\n# sha1:  (unknown)\n\n"),
              std::string::npos);
    // Both bounds are miss addresses: the upper one is the last miss itself, not the end of a
    // region.
    EXPECT_NE(text.find("JUMP-TABLE CANDIDATE: 3 consecutive thumb misses in [0x08001000, 0x08001080]"),
              std::string::npos);
    EXPECT_NE(text.find("PREFER one sized [[jump_table]] over the 3\n"), std::string::npos);
    // The needle includes the addr line, so a mention of [[extra_func]] in the comments isn't
    // counted. Members of the candidate run still get entries of their own, hence 4 and not 1.
    EXPECT_EQ(count_of(text, "[[extra_func]]\naddr = "), 4u);
    EXPECT_EQ(count_of(text, "; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])\"\n"), 3u);
    // The closing quote straight after x5 shows that the lone miss carries no candidate remark.
    EXPECT_NE(text.find("[[extra_func]]\naddr = 0x08004000\nmode = \"arm\"\nnote = \"proposed from self-heal "
                        "miss-log; bridged x5\"\n\n"),
              std::string::npos);

    std::string json = tarnwick::self_heal_misses_json();
    EXPECT_EQ(
        json.rfind("{\"ok\":true,\"program\":\"\",\"code\":\"\",\"sha1\":\"\",\"coverage\":\"NOT_STATIC\","
                   "\"enabled\":false,\"distinct_misses\":4,\"interpreted_insns\":77,\"healed_native\":0,"
                   "\"native_calls\":0,\"inflight\":0,\"failed\":0,\"jump_table_candidate_regions\":1,"
                   "\"misses\":[{\"pc\":\"0x08001000\",\"mode\":\"thumb\",\"bridged\":2,\"healed\":false,"
                   "\"native_calls\":0,\"jump_table_candidate\":true},",
                   0),
        0u);
    // The leading comma and the closing brackets pin this as the last element, after the lower
    // addresses.
    EXPECT_NE(
        json.find(
            ",{\"pc\":\"0x08004000\",\"mode\":\"arm\",\"bridged\":5,\"healed\":false,\"native_calls\":0,"
            "\"jump_table_candidate\":false}]}"),
        std::string::npos);

    std::string jpath = temp_path("coverage.json");
    EXPECT_TRUE(tarnwick::self_heal_write_coverage_json(jpath.c_str()));
    EXPECT_EQ(read_file(jpath), json + "\n");
    EXPECT_FALSE(tarnwick::self_heal_write_coverage_json(nullptr));
}

TEST(SelfHealReport, NullPathAndUnwritableFiles) {
    set_misses({{0x08001000, false, 1}});
    // GoogleTest allows one active capture per stream, so each stdout capture is collected before
    // the next begins. The stderr capture further down is separate and spans both failing writes.
    testing::internal::CaptureStdout();
    tarnwick::self_heal_write_report(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string none = "no [[extra_func]] / [[jump_table]] proposal file was written";
    EXPECT_NE(out.find(none), std::string::npos) << out;
    // The null device, the default of the report variable, is no file.
    testing::internal::CaptureStdout();
    tarnwick::self_heal_write_report("/dev/null");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(none), std::string::npos) << out;
    EXPECT_EQ(out.find("see /dev/null"), std::string::npos) << out;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    tarnwick::self_heal_write_report("/nonexistent-dir/x.toml.frag");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(none), std::string::npos) << out;
    EXPECT_FALSE(tarnwick::self_heal_write_coverage_json("/nonexistent-dir/x.json"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("self_heal: could not open /nonexistent-dir/x.toml.frag for the miss proposal\n"),
              std::string::npos);
    EXPECT_NE(err.find("self_heal: could not open /nonexistent-dir/x.json for the coverage summary\n"),
              std::string::npos);
}

// The title comes straight from the cartridge header: quotes, backslashes,
// line ends and other control bytes must not break the JSON string or end the
// TOML comment early.
TEST(SelfHealReport, IdentityIsEscaped) {
    // The title holds a real line end followed by a table header, which would start a live TOML
    // line if copied raw into the comment.
    tarnwick::self_heal_set_program_identity("QUILL\"MO\\OR\n[[extra_func]]\x01\xFF", "AQ\"E", "ab\tcd");
    set_misses({{0x08001000, false, 1}});
    std::string json = tarnwick::self_heal_misses_json();
    EXPECT_NE(
        json.find("\"program\":\"QUILL\\\"MO\\\\OR\\n[[extra_func]]\\u0001\\u00ff\",\"code\":\"AQ\\\"E\","
                  "\"sha1\":\"ab\\tcd\""),
        std::string::npos);
    // The JSON is a single line; the newline in the coverage file is added when it is written.
    EXPECT_EQ(json.find('\n'), std::string::npos);

    std::string path = temp_path("escaped.toml.frag");
    testing::internal::CaptureStdout();
    tarnwick::self_heal_write_report(path.c_str());
    testing::internal::GetCapturedStdout();
    std::string text = read_file(path);
    EXPECT_NE(text.find("# game:  QUILL\\\"MO\\\\OR\\n[[extra_func]]\\u0001\\u00ff\n# code:  AQ\\\"E\n# "
                        "sha1:  ab\\tcd\n"),
              std::string::npos);
    // Only the one real miss produces a live entry.
    EXPECT_EQ(count_of(text, "\n[[extra_func]]\n"), 1u);
    tarnwick::self_heal_set_program_identity(nullptr, nullptr, nullptr);
}

// Well-formed UTF-8 passes through both outputs as it is; a byte that is part
// of no well-formed sequence (a lone continuation, a cut sequence, an
// overlong form) is escaped on its own.
TEST(SelfHealReport, Utf8TitlesPassThrough) {
    // A hex escape in a literal swallows every hex digit after it, so a new title needs a
    // character such as a space or t there. In the cut case E3 82 lacks its third byte, and each
    // of the two bytes is escaped separately. DEL is valid ASCII but is escaped as a control byte.
    const struct {
        const char* title;
        const char* escaped;
    } cases[] = {
        {"Quillmoor \xC3\xA9t\xC3\xA9", "Quillmoor \xC3\xA9t\xC3\xA9"},
        {"\xE3\x82\xAF\xE3\x82\xA4\xE3\x83\xAB", "\xE3\x82\xAF\xE3\x82\xA4\xE3\x83\xAB"},
        {"emoji \xF0\x9F\x8E\xAE", "emoji \xF0\x9F\x8E\xAE"},
        {"lone \x80 cont", "lone \\u0080 cont"},
        {"cut \xE3\x82", "cut \\u00e3\\u0082"},
        {"overlong \xC0\xAF", "overlong \\u00c0\\u00af"},
        {"surrogate \xED\xA0\x80", "surrogate \\u00ed\\u00a0\\u0080"},
        {"del \x7F", "del \\u007f"},
    };
    // One miss is needed for the report to write a fragment at all; changing the identity in the
    // loop leaves it in place.
    set_misses({{0x08001000, false, 1}});
    for (const auto& c : cases) {
        tarnwick::self_heal_set_program_identity(c.title, "AQME", "00");
        const std::string json = tarnwick::self_heal_misses_json();
        // The needle runs through the closing quote and comma, so the whole title has to match,
        // not just its beginning.
        EXPECT_NE(json.find(std::string("\"program\":\"") + c.escaped + "\","), std::string::npos)
            << c.title << "\n"
            << json.substr(0, 120);
        const std::string path = temp_path("utf8.toml.frag");
        testing::internal::CaptureStdout();
        tarnwick::self_heal_write_report(path.c_str());
        testing::internal::GetCapturedStdout();
        // All passes share one path. As the titles differ, a fragment left from the previous pass
        // can't satisfy this check.
        EXPECT_NE(read_file(path).find(std::string("# game:  ") + c.escaped + "\n"), std::string::npos)
            << c.title;
    }
    // The identity is shared by the whole process, so it is cleared for whichever test runs next.
    tarnwick::self_heal_set_program_identity(nullptr, nullptr, nullptr);
}

}  // namespace

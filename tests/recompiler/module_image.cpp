/*
 * Supports tests that generate code for a single manifest module and inspect the result. The
 * manifest is loaded on demand, narrowed to one module, and its rows are searched by address and
 * instruction set. Generated output is then cut down by plain text search, from file to function
 * to instruction, so these helpers depend on the generator's exact layout.
 */
#include "module_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qmtest {

using namespace tarnwick::recomp;
namespace fs = std::filesystem;

const Manifest& manifest() {
    static Manifest m;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        // A failed load leaves the flag false, so the next call tries again; the expectation does
        // not stop the caller.
        loaded = load_manifest(std::string(QM_SOURCE_DIR) + "/manifest", &m, &error);
        EXPECT_TRUE(loaded) << error;
    }
    return m;
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

const ManifestRow* row_at(const std::vector<const ManifestRow*>& rows, uint32_t pc, bool thumb) {
    for (const ManifestRow* r : rows) {
        if (r->pc == pc && r->thumb == thumb) return r;
    }
    return nullptr;
}

const ManifestRow* owner_of(const std::vector<const ManifestRow*>& rows, uint32_t pc, bool thumb) {
    const ManifestRow* owner = nullptr;
    for (const ManifestRow* r : rows) {
        // The last match wins, so rows must ascend by pc: with rows at 0x100 and 0x120, pc 0x11E
        // yields the first.
        if (r->pc <= pc && r->thumb == thumb) owner = r;
    }
    return owner;
}

Manifest module_only(const Manifest& all, const std::string& module) {
    Manifest m = all;
    m.facts.clear();
    m.facts[module] = all.facts.at(module);
    m.ready.clear();
    for (const auto& r : all.ready) {
        if (r.module == module) m.ready.push_back(r);
    }
    std::erase_if(m.code_copies, [&](const CodeCopy& c) { return c.module != module; });
    return m;
}

std::string file_of(const GenResult& r, const std::string& name) {
    for (const auto& f : r.files) {
        if (f.name == name) return f.text;
    }
    return {};
}

std::string function_text(const std::string& text, const std::string& symbol) {
    const size_t at = text.find("void " + symbol + "(void) {");
    if (at == std::string::npos) return "<missing " + symbol + ">";
    // Stops before the closing brace, which must stand alone at column zero.
    return text.substr(at, text.find("\n}\n", at) - at);
}

std::string site_text(const std::string& function, uint32_t pc) {
    char head[32];
    std::snprintf(head, sizeof head, "    /* %08X  ", pc);
    const size_t at = function.find(head);
    if (at == std::string::npos) return std::string("<no instruction at ") + head + ">";
    // Searching from at + 1 skips this instruction's own comment; the last instruction runs to the
    // end of the text.
    const size_t next = function.find("\n    /* ", at + 1);
    return function.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

std::string compile_errors(const std::string& tag, const std::string& name, const std::string& text) {
    const fs::path dir = fs::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // compiler starts.
    std::ofstream(path) << text;
    const std::string cmd = std::string(QM_C_COMPILER) +
                            " -fsyntax-only -Werror=implicit-function-declaration -I" + QM_SOURCE_DIR +
                            "/src -I" + QM_SOURCE_DIR + "/generated '" + path + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[1024];
    size_t n;
    while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Guarantees a non-empty result on failure, even if the compiler printed nothing.
    if (p == nullptr || pclose(p) != 0) out += "failed: " + name + "\n";
    fs::remove_all(dir);
    return out;
}

}  // namespace qmtest

#include "tcc_module.h"

#include <libtcc.h>

TccModule::~TccModule() {
    if (state_) tcc_delete(state_);
}

namespace {
void collect_error(void* opaque, const char* msg) {
    auto* out = static_cast<std::string*>(opaque);
    *out += msg;
    *out += "\n";
}
}  // namespace

bool TccModule::compile(const std::string& source, const Symbols& symbols, std::string* error) {
    if (state_) tcc_delete(state_);
    state_ = tcc_new();
    std::string messages;
    tcc_set_error_func(state_, &messages, collect_error);
    tcc_set_output_type(state_, TCC_OUTPUT_MEMORY);
    // Everything the text calls is bound below; no C library is linked.
    tcc_set_options(state_, "-nostdlib");
    tcc_add_include_path(state_, QM_SOURCE_DIR "/src");
    for (const std::string& dir : extra_includes_) tcc_add_include_path(state_, dir.c_str());
    const std::string text = prelude_ ? "#include \"runtime/overlay_runtime_arm.h\"\n" + source : source;
    bool ok = tcc_compile_string(state_, text.c_str()) == 0;
    if (ok) {
        for (const auto& [name, addr] : symbols) tcc_add_symbol(state_, name, addr);
        ok = tcc_relocate(state_, TCC_RELOCATE_AUTO) >= 0;
    }
    if (!ok && error) *error = messages;
    return ok;
}

void* TccModule::symbol(const char* name) const {
    return state_ ? tcc_get_symbol(state_, name) : nullptr;
}

// Compiles generated C text in process with libtcc, against the contract
// header of generated code, and binds its runtime names to chosen addresses.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TCCState;

class TccModule {
public:
    using Symbols = std::vector<std::pair<const char*, const void*>>;

    TccModule() = default;
    ~TccModule();
    TccModule(const TccModule&) = delete;
    TccModule& operator=(const TccModule&) = delete;

    // `source` is prefixed with the include of the contract header. On
    // failure returns false with tcc's messages in `error`.
    bool compile(const std::string& source, const Symbols& symbols, std::string* error);
    // Also searched for includes by the next compile.
    void add_include_path(const std::string& dir) { extra_includes_.push_back(dir); }
    // Without the prelude the source is compiled as given (it includes what
    // it needs itself).
    void set_prelude(bool on) { prelude_ = on; }
    void* symbol(const char* name) const;

private:
    TCCState* state_ = nullptr;
    std::vector<std::string> extra_includes_;
    bool prelude_ = true;
};

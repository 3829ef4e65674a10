// What the tests that generate one module of the project's manifest from a
// synthetic image in the module's shape share: the manifest, writing the
// image, and reading and compiling the generated text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator.h"
#include "manifest.h"
#include "project_inputs.h"

namespace qmtest {

// The project's manifest, loaded once.
const tarnwick::recomp::Manifest& manifest();

std::string hex(uint32_t v);

// The row at pc in the given instruction set, or null.
const tarnwick::recomp::ManifestRow* row_at(const std::vector<const tarnwick::recomp::ManifestRow*>& rows,
                                            uint32_t pc, bool thumb);

// The row of the instruction set that holds pc (the last one at or before
// it), or null.
const tarnwick::recomp::ManifestRow* owner_of(const std::vector<const tarnwick::recomp::ManifestRow*>& rows,
                                              uint32_t pc, bool thumb);

// The module alone: its rows, its facts, its ready stretches and its code
// copies (the other modules' facts name code an image of the module does
// not hold).
tarnwick::recomp::Manifest module_only(const tarnwick::recomp::Manifest& all, const std::string& module);

// The text of a generated file, or "" when there is none.
std::string file_of(const tarnwick::recomp::GenResult& r, const std::string& name);

// The body of one generated function.
std::string function_text(const std::string& text, const std::string& symbol);

// The statements of one instruction: from its comment to the next one.
std::string site_text(const std::string& function, uint32_t pc);

// Syntax check of one generated file with the build's C compiler, in a
// folder of its own named after `tag`; empty when it compiles.
std::string compile_errors(const std::string& tag, const std::string& name, const std::string& text);

}  // namespace qmtest

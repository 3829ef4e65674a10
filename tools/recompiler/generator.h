// Writes the C sources of the compiled-in fragments from the manifest and
// the user's image: one file per module with its fragments, the dispatch
// table, the symbol map and the identity of the image they were made from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inputs.h"
#include "manifest.h"

namespace tarnwick::recomp {

// Rows of the manifest per compilation part of a module file: fragment
// i of a module's rows lies in part i / kFragmentPartRows, between
// "#if QM_FRAGMENT_PART == part" lines, and alone in the part's compile unit
// (GenResult::units), which the build compiles. cmake/Recompile.cmake uses
// the same number; without QM_FRAGMENT_PART the whole file compiles as one
// unit.
constexpr size_t kFragmentPartRows = 256;

struct GenOptions {
    // Translate every row, not only the thunk tables and the ready ranges
    // (for timing the generator on a manifest-shaped image).
    bool all_rows = false;
    // Called once per module with (done, total, module, fragments written).
    std::function<void(size_t, size_t, const std::string&, size_t)> progress;
};

struct GeneratedFile {
    std::string name;  // file name inside the output directory
    std::string text;
};

struct GenResult {
    std::vector<GeneratedFile> files;
    // The compile units of the module files: "<module>_part<k>.c" for part k,
    // with the module's declarations and the fragments of that part alone.
    // The build compiles these rather than the module files.
    std::vector<GeneratedFile> units;
    size_t fragments = 0;             // fragments written (dispatch rows)
    size_t symbols = 0;               // rows of the symbol map
    size_t left_to_bridge = 0;        // manifest rows not translated
    size_t ram_fragments = 0;         // fragments of code the game copies into RAM
    std::vector<std::string> errors;  // a fact the generator cannot apply
};

// The names of the files generate_game writes for a manifest, in order:
// one per module, then "dispatch_table.c" and "symbol_map.c".
std::vector<std::string> game_file_names(const Manifest& m);
std::vector<std::string> bios_file_names();

GenResult generate_game(const Manifest& m, const std::vector<uint8_t>& rom, const ImageIdentity& id,
                        const GenOptions& opt);
GenResult generate_bios(const Manifest& m, const std::vector<uint8_t>& bios, const GenOptions& opt);

// Writes each file through a temporary sibling that then replaces it; a file
// whose content is unchanged is left alone so the build does not redo it.
// Every file is tried; the first one in order that could not be written is
// the error.
bool write_files(const std::string& dir, const std::vector<GeneratedFile>& files, size_t* written,
                 std::string* error);

}  // namespace tarnwick::recomp

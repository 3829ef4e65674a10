# Running the offline recompiler at build time.
#
#   qm_recompile(ROM <file> | BIOS <file>
#                OUT_DIR <dir> SOURCES_VAR <var>
#                [MANIFEST <dir>] [ALL_ROWS] [BIOS_IDENTITY sha1:<hex>:crc32:<hex>]
#                [DEPENDS <files or targets>])
# adds the step that checks the image and writes the C sources of its
# fragments into OUT_DIR, and sets <var> to the sources to compile. The files
# are rewritten only when their text changes, so a rerun that changes
# nothing recompiles nothing. A module file holds one part per 256 manifest
# rows (kFragmentPartRows of the generator); the recompiler also writes each
# part as a compile unit of its own (<module>_part<k>.c: the module's
# declarations and the part's fragments), so that every core has work and no
# unit reads the whole module. BIOS_IDENTITY accepts a stand-in BIOS in place
# of the retail one (the tests' game editions).
#
#   qm_add_generated_library(<name> SOURCES <files>)
# compiles generated sources as an object library of their own: without
# debug information and without warnings, optimised at -O1 with sibling
# calls (fragments rely on them becoming tail calls). -O2 makes code of about
# the same size and takes twice as long to compile 32,000 fragments.
# Points-to analysis and RTL dead-store elimination are left out: fragments
# reach guest state through globals, where neither finds anything (the
# machine code of the game-shaped benchmark image differs in a handful of
# inlining choices, 0.01% of its size), and in units of 256 fragments the
# two take a fifth of the compile time. A unit that size may grow by a fifth
# through inlining, not GCC's two fifths: the contract's fast paths that the
# inliner takes beyond that cost about a tenth of the compile and save the
# fragments about 3% of their host instructions. Small units (GCC's
# large-unit size and below, such as the benchmarks' own) inline as before.

set(QM_FRAGMENT_PART_ROWS 256)

# The options every compile of translated code takes (the benchmarks that
# build or time translated code use them too).
set(QM_TRANSLATED_CODE_OPTIONS -w -O1 -foptimize-sibling-calls -fno-tree-pta -fno-dse -g0 -fno-strict-aliasing
    --param=inline-unit-growth=20)

# A build configured with ThreadSanitizer (-fsanitize=thread in the flags)
# keeps it on translated code, but without the function entry and exit hooks:
# the exit hook follows every call, so no sibling call stays a tail call and a
# guest loop grows the native stack until it overflows. Memory accesses are
# still checked. The fragment sources the tests build themselves take these
# options too.
set(QM_TRANSLATED_CODE_SANITIZER_OPTIONS)
if("${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "-fsanitize=([^ ]*,)?thread")
  if(CMAKE_C_COMPILER_ID STREQUAL "GNU")
    set(QM_TRANSLATED_CODE_SANITIZER_OPTIONS --param=tsan-instrument-func-entry-exit=0)
  elseif(CMAKE_C_COMPILER_ID MATCHES "Clang")
    set(QM_TRANSLATED_CODE_SANITIZER_OPTIONS "SHELL:-mllvm -tsan-instrument-func-entry-exit=0")
  endif()
endif()
list(APPEND QM_TRANSLATED_CODE_OPTIONS ${QM_TRANSLATED_CODE_SANITIZER_OPTIONS})

# Appends to ${out_var} the compile unit of each part of the generated file
# `file` whose manifest has the rows of `csv`.
function(qm_fragment_parts out_var csv file)
  file(STRINGS ${csv} lines)
  list(FILTER lines EXCLUDE REGEX "^(#|pc,|$)")
  list(LENGTH lines rows)
  math(EXPR parts "(${rows} + ${QM_FRAGMENT_PART_ROWS} - 1) / ${QM_FRAGMENT_PART_ROWS}")
  get_filename_component(stem ${file} NAME_WE)
  get_filename_component(dir ${file} DIRECTORY)
  set(list ${${out_var}})
  if(parts GREATER 0)
    math(EXPR last "${parts} - 1")
    foreach(k RANGE ${last})
      list(APPEND list ${dir}/${stem}_part${k}.c)
    endforeach()
  endif()
  set(${out_var} ${list} PARENT_SCOPE)
endfunction()

function(qm_recompile)
  cmake_parse_arguments(R "ALL_ROWS" "ROM;BIOS;OUT_DIR;SOURCES_VAR;MANIFEST;BIOS_IDENTITY" "DEPENDS" ${ARGN})
  if(NOT R_MANIFEST)
    set(R_MANIFEST ${PROJECT_SOURCE_DIR}/manifest)
  endif()
  file(GLOB_RECURSE manifest_files CONFIGURE_DEPENDS ${R_MANIFEST}/*.csv)
  string(MD5 key "${R_OUT_DIR}")
  set(wrapper_dir ${CMAKE_CURRENT_BINARY_DIR}/recompile_${key})
  file(MAKE_DIRECTORY ${wrapper_dir})
  set(outs)
  set(compile)
  if(R_ROM)
    set(input ${R_ROM})
    set(kind --rom)
    file(GLOB module_files CONFIGURE_DEPENDS ${R_MANIFEST}/game/*.csv)
    foreach(csv ${module_files})
      get_filename_component(stem ${csv} NAME_WE)
      list(APPEND outs ${R_OUT_DIR}/${stem}.c)
      qm_fragment_parts(compile ${csv} ${R_OUT_DIR}/${stem}.c)
    endforeach()
  elseif(R_BIOS)
    set(input ${R_BIOS})
    set(kind --bios)
    list(APPEND outs ${R_OUT_DIR}/bios.c)
    qm_fragment_parts(compile ${R_MANIFEST}/bios.csv ${R_OUT_DIR}/bios.c)
  else()
    message(FATAL_ERROR "qm_recompile: expected ROM or BIOS")
  endif()
  list(APPEND outs ${compile} ${R_OUT_DIR}/dispatch_table.c ${R_OUT_DIR}/symbol_map.c)
  list(APPEND compile ${R_OUT_DIR}/dispatch_table.c ${R_OUT_DIR}/symbol_map.c)
  set(stamp ${wrapper_dir}/recompile.stamp)
  set(extra)
  if(R_ALL_ROWS)
    list(APPEND extra --all-rows)
  endif()
  if(R_BIOS AND R_BIOS_IDENTITY)
    list(APPEND extra --bios-identity ${R_BIOS_IDENTITY})
  endif()
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${outs}
    COMMAND qm_recompiler --manifest ${R_MANIFEST} ${kind} ${input} --out ${R_OUT_DIR} --stamp ${stamp} ${extra}
    DEPENDS qm_recompiler ${input} ${manifest_files} ${R_DEPENDS}
    COMMENT "Recompiling ${input}"
    USES_TERMINAL
    VERBATIM)
  # The stamp among the sources attaches the step to the target that compiles
  # them, and orders every compile after it.
  set(${R_SOURCES_VAR} ${compile} ${stamp} PARENT_SCOPE)
endfunction()

function(qm_add_generated_library name)
  cmake_parse_arguments(G "" "" "SOURCES" ${ARGN})
  add_library(${name} OBJECT ${G_SOURCES})
  target_link_libraries(${name} PUBLIC qm_machine)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/generated)
  target_compile_options(${name} PRIVATE ${QM_TRANSLATED_CODE_OPTIONS})
  target_compile_definitions(${name} PRIVATE QM_CONTRACT_FAST_PATHS=1)
endfunction()

# Running the offline recompiler at build time.
#
#   qm_recompile(ROM <file> | BIOS <file>
#                OUT_DIR <dir> SOURCES_VAR <var>
#                [MANIFEST <dir>] [ALL_ROWS] [DEPENDS <files or targets>])
# adds the step that checks the image and writes the C sources of its
# fragments into OUT_DIR, and sets <var> to those sources. The files are
# rewritten only when their text changes, so a rerun that changes nothing
# recompiles nothing.
#
#   qm_add_generated_library(<name> SOURCES <files>)
# compiles generated sources as an object library of their own: optimised
# (fragments rely on sibling calls becoming tail calls), without debug
# information and without warnings.

function(qm_recompile)
  cmake_parse_arguments(R "ALL_ROWS" "ROM;BIOS;OUT_DIR;SOURCES_VAR;MANIFEST" "DEPENDS" ${ARGN})
  if(NOT R_MANIFEST)
    set(R_MANIFEST ${PROJECT_SOURCE_DIR}/manifest)
  endif()
  file(GLOB_RECURSE manifest_files CONFIGURE_DEPENDS ${R_MANIFEST}/*.csv)
  if(R_ROM)
    set(input ${R_ROM})
    set(kind --rom)
    file(GLOB module_files CONFIGURE_DEPENDS ${R_MANIFEST}/game/*.csv)
    set(names)
    foreach(f ${module_files})
      get_filename_component(stem ${f} NAME_WE)
      list(APPEND names ${stem}.c)
    endforeach()
    list(APPEND names dispatch_table.c symbol_map.c)
  elseif(R_BIOS)
    set(input ${R_BIOS})
    set(kind --bios)
    set(names bios.c dispatch_table.c symbol_map.c)
  else()
    message(FATAL_ERROR "qm_recompile: expected ROM or BIOS")
  endif()
  set(outs)
  foreach(n ${names})
    list(APPEND outs ${R_OUT_DIR}/${n})
  endforeach()
  string(MD5 key "${R_OUT_DIR}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/recompile_${key}.stamp)
  set(extra)
  if(R_ALL_ROWS)
    set(extra --all-rows)
  endif()
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${outs}
    COMMAND qm_recompiler --manifest ${R_MANIFEST} ${kind} ${input} --out ${R_OUT_DIR} --stamp ${stamp} ${extra}
    DEPENDS qm_recompiler ${input} ${manifest_files} ${R_DEPENDS}
    COMMENT "Recompiling ${input}"
    USES_TERMINAL
    VERBATIM)
  # The stamp among the sources attaches the step to the target that compiles them.
  set(${R_SOURCES_VAR} ${outs} ${stamp} PARENT_SCOPE)
endfunction()

function(qm_add_generated_library name)
  cmake_parse_arguments(G "" "" "SOURCES" ${ARGN})
  add_library(${name} OBJECT ${G_SOURCES})
  target_link_libraries(${name} PUBLIC qm_machine)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/generated)
  target_compile_options(${name} PRIVATE -w -O2 -g0 -fno-strict-aliasing)
endfunction()

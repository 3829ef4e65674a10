# Guest programs (test ROMs, the demo ROM, the project's own BIOS) are written
# in this project and built with Debian's arm-none-eabi tools.
#
#   qm_add_guest_image(NAME <name> SOURCES <.s/.c files> LINKER_SCRIPT <ld>
#                      [CFLAGS ...] [INCLUDES <files the sources include>])
# produces ${CMAKE_BINARY_DIR}/guest/<name>.bin (raw image) and a target
# guest_<name>. The variable QM_GUEST_TOOLCHAIN tells whether the tools exist;
# callers skip what needs them when it is false.

find_program(QM_ARM_GCC arm-none-eabi-gcc)
find_program(QM_ARM_OBJCOPY arm-none-eabi-objcopy)
if(QM_ARM_GCC AND QM_ARM_OBJCOPY)
  set(QM_GUEST_TOOLCHAIN TRUE)
else()
  set(QM_GUEST_TOOLCHAIN FALSE)
  message(STATUS "arm-none-eabi tools not found: guest test programs are left out "
                 "(run scripts/install-deps.sh)")
endif()

set(QM_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)

function(qm_add_guest_image)
  cmake_parse_arguments(G "" "NAME;LINKER_SCRIPT" "SOURCES;CFLAGS;INCLUDES" ${ARGN})
  if(NOT QM_GUEST_TOOLCHAIN)
    return()
  endif()
  file(MAKE_DIRECTORY ${QM_GUEST_DIR})
  set(elf ${QM_GUEST_DIR}/${G_NAME}.elf)
  set(bin ${QM_GUEST_DIR}/${G_NAME}.bin)
  set(srcs)
  foreach(s ${G_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND srcs ${abs})
  endforeach()
  set(includes)
  set(include_flags)
  foreach(i ${G_INCLUDES})
    get_filename_component(abs ${i} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    list(APPEND includes ${abs})
    list(APPEND include_flags -Wa,-I${dir})
  endforeach()
  list(REMOVE_DUPLICATES include_flags)
  get_filename_component(ld ${G_LINKER_SCRIPT} ABSOLUTE)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${QM_ARM_GCC} -mcpu=arm7tdmi -nostdlib -nostartfiles -ffreestanding
            -O2 -Wall ${G_CFLAGS} ${include_flags} -T ${ld} -Wl,--no-warn-rwx-segments
            -o ${elf} ${srcs}
    COMMAND ${QM_ARM_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${srcs} ${includes} ${ld}
    COMMENT "Building guest image ${G_NAME}"
    VERBATIM)
  add_custom_target(guest_${G_NAME} ALL DEPENDS ${bin})
endfunction()

# A test program as a cartridge image, with the tests' linker script and
# cartridge header (tests/support/guest: rom.ld, and cart_header.inc, which
# the program includes).
function(qm_add_test_cartridge)
  cmake_parse_arguments(C "" "NAME" "SOURCES;CFLAGS" ${ARGN})
  set(support ${PROJECT_SOURCE_DIR}/tests/support/guest)
  qm_add_guest_image(NAME ${C_NAME} SOURCES ${C_SOURCES} CFLAGS ${C_CFLAGS}
                     LINKER_SCRIPT ${support}/rom.ld INCLUDES ${support}/cart_header.inc)
endfunction()

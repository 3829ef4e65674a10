# The windowed session's host side (quick-save slots, suspend sequence, host
# actions, present-in-place, the windowed loop): a library that run_game
# links and tests can drive without the program's entry.
add_library(qm_session_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/save_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug_wiring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assist_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rewind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resize_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widescreen_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/observe_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/present_in_place.cpp
  ${CMAKE_CURRENT_LIST_DIR}/touch_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windowed_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windowed_game.cpp)
target_link_libraries(qm_session_host PUBLIC qm_session qm_machine qm_host)
qm_warnings(qm_session_host)

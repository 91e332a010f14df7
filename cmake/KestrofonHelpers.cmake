# Adds every folder under ROOT that holds a CMakeLists.txt, in sorted order.
function(kestrofon_add_folders root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(file IN LISTS lists)
    get_filename_component(dir ${file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# What every test's environment holds; a test that sets its own environment adds to this list.
set(KESTROFON_TEST_ENVIRONMENT
    "KESTROFON_FIXTURES=${KESTROFON_FIXTURES_DIR};KESTROFON_BIN_DIR=${CMAKE_BINARY_DIR}/bin;FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/fonts.conf;QT_STYLE_OVERRIDE=Fusion;QT_QPA_PLATFORMTHEME=")

# kestrofon_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS sound ...])
# One GoogleTest program, run by ctest with the fixture folder in its
# environment, and with fonts of its own (tests/fonts.conf): a machine's
# fonts, style and theme must not change what a test that compares pixels
# sees. Tests labelled
# "sound" need the private sound server.
function(kestrofon_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Shared test helpers: #include "support/ScratchDir.h".
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${KESTROFON_TEST_ENVIRONMENT}"
    LABELS "${T_LABELS}"
    TIMEOUT 600)
endfunction()

# kestrofon_add_pipewire_test(NAME [RATES "44100 48000"] COMMAND [ARGS...]): a sound test's command once
# more, on a PipeWire server of its own (scripts/with-sound-server.sh) as most desktops run, inside whichever
# server the suite runs on. RATES lets the server's graph follow a stream's rate, for tests that compare the
# sink's monitor sample by sample. PipeWire's ALSA plugin, unpacked on first use, is kept in the build folder.
function(kestrofon_add_pipewire_test name)
  cmake_parse_arguments(T "" "RATES" "" ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-sound-server.sh ${T_UNPARSED_ARGUMENTS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${KESTROFON_TEST_ENVIRONMENT};KESTROFON_SOUND_SERVER=pipewire;KESTROFON_SOUND_CACHE=${CMAKE_BINARY_DIR}/sound-server-cache;KESTROFON_PIPEWIRE_RATES=${T_RATES}"
    LABELS "sound;pipewire"
    TIMEOUT 600)
endfunction()

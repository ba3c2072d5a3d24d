# Qt Test writes the absolute build and source folders of every target using it into its
# objects (for QFINDTESTDATA, which nothing here uses). They would make those objects of a
# clone in another folder miss ccache, so the build folder is "." and the source folder is
# left out, for tests, benchmarks, the gallery and the test support alike.
get_target_property(_ve_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _ve_test_defs EXCLUDE REGEX "^QT_TESTCASE_(SOURCE|BUILD)DIR=")
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS ${_ve_test_defs} [[QT_TESTCASE_BUILDDIR="."]])

# ve_add_test(NAME SOURCES src... [LIBS lib...] [LOCKS name...] [LABELS l...] [TIMEOUT s])
# VE_TEST_TIMEOUT_SCALE (the sanitizer build sets it) multiplies every TIMEOUT.
# Builds a Qt Test program into testbin/ and registers it with CTest. Every test runs
# offscreen with its own TMPDIR, so lock files, INI files and logs never collide
# under ctest -j. LOCKS names machine-wide things (a fixed port, a process name).
# Every test also gets a block of 64 loopback ports of its own (VE_TEST_PORT_BASE, read by
# tests/support/TestPorts), below the range the system picks ports from, so a port a test
# chooses for a program it starts is never handed to another test meanwhile.
function(ve_test_port_base out)
  get_property(index GLOBAL PROPERTY VE_TEST_PORT_INDEX)
  if(NOT index)
    set(index 0)
  endif()
  math(EXPR next "${index} + 1")
  set_property(GLOBAL PROPERTY VE_TEST_PORT_INDEX ${next})
  math(EXPR base "20000 + (${index} % 187) * 64")
  set(${out} ${base} PARENT_SCOPE)
endfunction()

function(ve_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LOCKS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VE_TEST_BIN_DIR})
  set(tmp ${CMAKE_BINARY_DIR}/testtmp/${name})
  file(MAKE_DIRECTORY ${tmp})
  add_test(NAME ${name} COMMAND ${name})
  ve_test_port_base(port_base)
  set(env "QT_QPA_PLATFORM=offscreen" "TMPDIR=${tmp}" "VE_BUILD_DIR=${CMAKE_BINARY_DIR}" "VE_TEST_PORT_BASE=${port_base}"
          "VE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "XDG_RUNTIME_DIR=${tmp}"
          # No test probes the machine's own serial ports; serial tests name their ptys.
          "VE_TEST_SERIAL_PORTS="
          # Nor its HID devices: an empty folder of simulated ones.
          "VE_TEST_HID_SIM_DIR=${tmp}/hid" ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" WORKING_DIRECTORY ${tmp})
  if(T_TIMEOUT)
    if(VE_TEST_TIMEOUT_SCALE)
      math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VE_TEST_TIMEOUT_SCALE}")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# ve_test_programs(TEST program...)
# The programs TEST starts as processes of their own are built before it (those this build makes).
function(ve_test_programs name)
  foreach(program ${ARGN})
    if(TARGET ${program})
      add_dependencies(${name} ${program})
    endif()
  endforeach()
endfunction()

# ve_add_fuzz_replay(CORPUS LIBS lib...)
# Replays fuzz/corpus/CORPUS through fuzz/fuzz_CORPUS.cpp as the test tst_fuzzreplay_CORPUS.
function(ve_add_fuzz_replay corpus)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  set(name tst_fuzzreplay_${corpus})
  ve_add_test(${name}
    SOURCES ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${corpus}.cpp
    LIBS ${F_LIBS} TIMEOUT 60)
  target_compile_definitions(${name} PRIVATE VE_FUZZ_CORPUS="${corpus}")
endfunction()

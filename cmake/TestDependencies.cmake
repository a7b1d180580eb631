# The tests and benchmarks are built only when what they need is found, so that
# a plain build needs nothing but a compiler and CMake. YULEGRAM_TESTS and
# YULEGRAM_BENCH are AUTO (build them when found), ON (stop when missing, as the
# presets and scripts/check.sh want) or OFF.
#
# Sets YULEGRAM_BUILD_TESTS, YULEGRAM_BUILD_BENCH and YULEGRAM_REQUIRE_TOOLS.

set(YULEGRAM_TESTS AUTO CACHE STRING
    "Build the tests: AUTO (when GoogleTest and libvterm are found), ON (required) or OFF")
set(YULEGRAM_BENCH AUTO CACHE STRING
    "Build the benchmarks: AUTO (when Google Benchmark is found), ON (required) or OFF")
set_property(CACHE YULEGRAM_TESTS PROPERTY STRINGS AUTO ON OFF)
set_property(CACHE YULEGRAM_BENCH PROPERTY STRINGS AUTO ON OFF)

# Each mode as AUTO, ON or OFF, whatever spelling of a boolean the cache holds.
foreach(what TESTS BENCH)
  string(TOUPPER "${YULEGRAM_${what}}" mode)
  if(mode STREQUAL "AUTO")
  elseif(YULEGRAM_${what})
    set(mode ON)
  else()
    set(mode OFF)
  endif()
  set(yg_${what}_mode ${mode})
endforeach()

set(yg_missing_tests "")
set(yg_missing_bench "")
set(yg_packages "")
if(NOT yg_TESTS_mode STREQUAL "OFF")
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    list(APPEND yg_missing_tests "GoogleTest")
    list(APPEND yg_packages libgtest-dev libgmock-dev)
  endif()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(YULEGRAM_PROBE_VTERM QUIET vterm)
  endif()
  if(NOT PKG_CONFIG_FOUND)
    list(APPEND yg_missing_tests "pkg-config")
    list(APPEND yg_packages pkg-config)
  endif()
  if(NOT YULEGRAM_PROBE_VTERM_FOUND)
    list(APPEND yg_missing_tests "libvterm")
    list(APPEND yg_packages libvterm-dev)
  endif()
endif()
if(NOT yg_BENCH_mode STREQUAL "OFF")
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    list(APPEND yg_missing_bench "Google Benchmark")
    list(APPEND yg_packages libbenchmark-dev)
  endif()
endif()

set(YULEGRAM_BUILD_TESTS OFF)
# Tests that drive outside tools skip when a tool is missing, but fail when the
# tests are required.
set(YULEGRAM_REQUIRE_TOOLS 0)
if(yg_TESTS_mode STREQUAL "ON")
  set(YULEGRAM_REQUIRE_TOOLS 1)
endif()
if(NOT yg_TESTS_mode STREQUAL "OFF" AND NOT yg_missing_tests)
  set(YULEGRAM_BUILD_TESTS ON)
endif()
set(YULEGRAM_BUILD_BENCH OFF)
if(NOT yg_BENCH_mode STREQUAL "OFF" AND NOT yg_missing_bench)
  set(YULEGRAM_BUILD_BENCH ON)
endif()

if(yg_missing_tests OR yg_missing_bench)
  set(yg_parts "")
  if(yg_missing_tests)
    list(JOIN yg_missing_tests ", " names)
    list(APPEND yg_parts "the tests (missing: ${names})")
  endif()
  if(yg_missing_bench)
    list(JOIN yg_missing_bench ", " names)
    list(APPEND yg_parts "the benchmarks (missing: ${names})")
  endif()
  list(JOIN yg_parts " and " parts)
  list(JOIN yg_packages " " packages)
  set(yg_message "yulegram: not building ${parts}. On Debian or Ubuntu get them with "
                 "'apt-get install ${packages}' (bash scripts/check.sh installs all it needs), "
                 "or configure with -DYULEGRAM_TESTS=OFF -DYULEGRAM_BENCH=OFF for the program alone.")
  string(JOIN "" yg_message ${yg_message})
  if((yg_missing_tests AND yg_TESTS_mode STREQUAL "ON") OR
     (yg_missing_bench AND yg_BENCH_mode STREQUAL "ON"))
    message(FATAL_ERROR "YULEGRAM_TESTS or YULEGRAM_BENCH is ON, but ${yg_message}")
  endif()
  message(STATUS "${yg_message}")
endif()

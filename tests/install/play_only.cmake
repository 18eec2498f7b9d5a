# Configures the project for playing only (no tests, no benchmarks) with GoogleTest and Google
# Benchmark made unfindable: neither may be looked for, nor cpp-httplib (the tools' and tests').
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P play_only.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DBUILD_TESTING=OFF -DGH_BUILD_BENCH=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the play-only configuration failed:\n${out}\n${err}")
endif()
file(STRINGS ${WORK_DIR}/CMakeCache.txt found REGEX "^(GTest_DIR|benchmark_DIR|GTEST_INCLUDE_DIR|HTTPLIB_[A-Z_]*|__pkg_config_checked_HTTPLIB|pkgcfg_lib_HTTPLIB[^:]*):")
file(READ ${WORK_DIR}/Makefile makefile)
file(REMOVE_RECURSE ${WORK_DIR})
if(found)
  message(FATAL_ERROR "a test library was looked for: ${found}")
endif()
# The unused-variable warnings say the two packages were never asked for.
if(NOT err MATCHES "CMAKE_DISABLE_FIND_PACKAGE_GTest" OR NOT err MATCHES "CMAKE_DISABLE_FIND_PACKAGE_benchmark")
  message(FATAL_ERROR "GoogleTest or Google Benchmark was looked for:\n${err}")
endif()
if(NOT makefile MATCHES "grindhall")
  message(FATAL_ERROR "the game is not among the targets")
endif()

# SPDX-License-Identifier: GPL-3.0-or-later
# The browser build's native half: the font maker (and the Linux programs the page's tests
# compare with) built for this machine in build/<preset>/native, before the browser build.
set(CADENZO_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
if(NOT EXISTS ${CADENZO_NATIVE_DIR}/CMakeCache.txt)
  message(STATUS "Configuring the native tools in ${CADENZO_NATIVE_DIR}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=EM_CONFIG
            ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${CADENZO_NATIVE_DIR} -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DCADENZO_TESTS=${CADENZO_TESTS} -DCADENZO_BENCH=OFF
            -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
    RESULT_VARIABLE native_status OUTPUT_QUIET)
  if(NOT native_status EQUAL 0)
    message(FATAL_ERROR "The native tools could not be configured (see above)")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${CADENZO_NATIVE_DIR} -j 8 --target psf2font
                RESULT_VARIABLE native_status OUTPUT_QUIET)
if(NOT native_status EQUAL 0)
  message(FATAL_ERROR "The native font maker could not be built")
endif()
add_executable(psf2font IMPORTED)
set_target_properties(psf2font PROPERTIES IMPORTED_LOCATION ${CADENZO_NATIVE_DIR}/tools/psf2font)

# The Linux programs and the demo disc, brought up to date on every build.
set(native_targets cadenzo trkplay trkplay_make_demo_disc trkplay_demo_disc)
if(CADENZO_TESTS)
  list(APPEND native_targets dos_host_frames web_flac_writer)
endif()
set(CADENZO_NATIVE_JOBS 8 CACHE STRING "Parallel jobs of the native build beside the browser build")
add_custom_target(native_programs ALL
  COMMAND ${CMAKE_COMMAND} --build ${CADENZO_NATIVE_DIR} -j ${CADENZO_NATIVE_JOBS} --target ${native_targets}
  COMMENT "Building the Linux programs in ${CADENZO_NATIVE_DIR}"
  USES_TERMINAL)

# Tests and benchmarks run on their own build of the platform library: the same sources and the
# same soname as the shipped one, exporting the counters and the backend seam the shipped one
# keeps inside. A program that uses it finds it first on its run path, so the callback library,
# which names the platform by soname, binds to the same copy: one message queue, one set of tables.
set(KS_TESTING_LIBDIR ${CMAKE_BINARY_DIR}/lib/testing)
ks_add_platform_library(keyshaper-platform-testing ${CMAKE_CURRENT_LIST_DIR}/platform-testing.map)
# The counters, the pump and the backend seam are compiled into this build alone.
target_compile_definitions(keyshaper-platform-testing PRIVATE KS_PLATFORM_TESTING)
set_target_properties(keyshaper-platform-testing PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KS_TESTING_LIBDIR})

function(ks_use_testing_platform target)
  # KS_TESTING_PLATFORM picks the testing build wherever the platform is linked (KS_PLATFORM).
  set_target_properties(${target} PROPERTIES KS_TESTING_PLATFORM ON SKIP_BUILD_RPATH ON)
  target_link_options(${target} PRIVATE "-Wl,-rpath,${KS_TESTING_LIBDIR}:${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
endfunction()

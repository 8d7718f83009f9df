ks_add_bench(live_path_bench SOURCES LivePathBench.cpp LIBS ks_midi ks_test_support)
add_executable(keyshaper_passthrough JackPassthrough.cpp)
target_link_libraries(keyshaper_passthrough PRIVATE ${KS_PLATFORM} ks_midi PkgConfig::JACK)
target_include_directories(keyshaper_passthrough PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
ks_use_testing_platform(keyshaper_passthrough)
add_executable(keyshaper_flood Flood.cpp)
target_link_libraries(keyshaper_flood PRIVATE PkgConfig::JACK)

add_executable(keyshaper_notecount NoteCount.cpp)
target_link_libraries(keyshaper_notecount PRIVATE PkgConfig::JACK)

add_executable(keyshaper_cyclekeeping CycleKeeping.cpp)
target_link_libraries(keyshaper_cyclekeeping PRIVATE PkgConfig::JACK)

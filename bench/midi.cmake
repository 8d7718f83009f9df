ks_add_bench(live_path_bench SOURCES LivePathBench.cpp LIBS ks_midi)
add_executable(keyshaper_passthrough JackPassthrough.cpp)
target_link_libraries(keyshaper_passthrough PRIVATE ks_midi PkgConfig::JACK)

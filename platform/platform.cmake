# The platform library stands in for the old platform's memory, posted messages, MIDI interface
# and profile files. It is shared, so that the program and the callback library see one message
# queue and one set of device tables.
add_library(keyshaper-platform SHARED
  ${CMAKE_CURRENT_LIST_DIR}/memory/GlobalMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages/PostedMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile/IniFile.cpp)
target_include_directories(keyshaper-platform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(keyshaper-platform PUBLIC ks_sysutils)
set_target_properties(keyshaper-platform PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/platform.map)
target_link_options(keyshaper-platform PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/platform.map)
include(${CMAKE_CURRENT_LIST_DIR}/midi/midi.cmake)

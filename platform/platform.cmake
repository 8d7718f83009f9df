# The platform library stands in for the old platform's memory, posted messages, MIDI interface
# and profile files. It is shared, so that the program and the callback library see one message
# queue and one set of device tables.
set(KS_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/memory/GlobalMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages/PostedMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages/MessageThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile/IniFile.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/midi/midi.cmake)

# One library from the platform's sources, exporting what the version script names.
function(ks_add_platform_library name map)
  add_library(${name} SHARED ${KS_PLATFORM_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  # The run-time library lives here once, for the program too: one catalogue hook, one copy of
  # each exception type.
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,ks_sysutils>" PkgConfig::JACK PkgConfig::ALSA)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME keyshaper-platform VERSION ${PROJECT_VERSION} SOVERSION 0
    LINK_DEPENDS ${map})
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
endfunction()

ks_add_platform_library(keyshaper-platform ${CMAKE_CURRENT_LIST_DIR}/platform.map)

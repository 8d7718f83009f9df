# The MIDI interface and its three backends, part of the platform library.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET GLOBAL jack)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
list(APPEND KS_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MidiApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiInputDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiOutputDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AbsentBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virtual/VirtualBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jack/JackBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alsa/AlsaBackend.cpp)

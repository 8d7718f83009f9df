ks_add_test(midi_interface_tests
  SOURCES MidiByteParserTest.cpp VirtualMidiInputTest.cpp VirtualMidiOutputTest.cpp
  LIBS keyshaper-platform
  PROPERTIES ENVIRONMENT KEYSHAPER_MIDI=virtual)

ks_add_test(midi_jack_tests
  SOURCES JackMidiTest.cpp
  LIBS keyshaper-platform PkgConfig::JACK
  PROPERTIES RUN_SERIAL ON TIMEOUT 300)

ks_add_test(midi_alsa_tests
  SOURCES AlsaMidiTest.cpp
  LIBS keyshaper-platform)

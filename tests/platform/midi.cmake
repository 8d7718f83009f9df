ks_add_test(midi_interface_tests
  SOURCES MidiByteParserTest.cpp MidiInterfaceInputTest.cpp MidiInterfaceOutputTest.cpp
  LIBS ks_test_support)

ks_add_test(midi_virtual_tests
  SOURCES VirtualMidiTest.cpp
  LIBS ${KS_PLATFORM})

ks_add_test(midi_jack_tests
  SOURCES JackMidiTest.cpp
  LIBS ks_test_support PkgConfig::JACK
  PROPERTIES RUN_SERIAL ON TIMEOUT 300)

ks_add_test(midi_alsa_tests
  SOURCES AlsaMidiTest.cpp
  LIBS ${KS_PLATFORM})

ks_add_test(midi_alsa_fake_sequencer_tests
  SOURCES AlsaFakeSequencerTest.cpp
  LIBS ks_test_fake_alsa_sequencer)

ks_add_test(midi_forced_backend_tests
  SOURCES ForcedBackendTest.cpp
  LIBS ${KS_PLATFORM}
  PROPERTIES ENVIRONMENT "KEYSHAPER_MIDI=jack;JACK_DEFAULT_SERVER=keyshaper-no-such-server")

# The program's thread against the process thread: also run under ThreadSanitizer.
ks_add_test(message_ring_tests
  SOURCES MessageRingTest.cpp
  LIBS ${KS_PLATFORM}
  PROPERTIES LABELS concurrency)

// KEYSHAPER_MIDI names a backend that cannot start: nothing else stands in for it.
#include "platform/midi/MidiApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ForcedBackend, AbsentJackListsOnlyOwnPortsAndOpensNothing)
{
    // Relies on KEYSHAPER_MIDI naming jack in the environment before the test starts, as nothing
    // here sets it.
    ASSERT_STREQ(MidiBackendName(), "jack");
    const std::string reason = MidiBackendReason();
    EXPECT_NE(reason.find("not available"), std::string::npos) << reason;
    ASSERT_EQ(midiInGetNumDevs(), 1u);
    ASSERT_EQ(midiOutGetNumDevs(), 1u);
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR) << "the program can still start";
    EXPECT_STREQ(caps.szPname, "keyshaper:midi_out");
    HMIDIIN in = 0;
    HMIDIOUT out = 0;
    // Being listed does not make the program's own port usable: with no server behind it, opening
    // either direction gives MMSYSERR_NODRIVER.
    EXPECT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

} // namespace

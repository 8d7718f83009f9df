// The ALSA sequencer backend, where the machine has a sequencer; skipped elsewhere.
#include "platform/midi/MidiApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

class AlsaMidi : public testing::Test {
protected:
    void SetUp() override
    {
        // A device that exists but that this user may not read and write counts as absent too. A
        // skip in SetUp keeps the test body from running.
        if (::access("/dev/snd/seq", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq)";
        ASSERT_TRUE(UseMidiBackend("alsa"));
    }
};

TEST_F(AlsaMidi, OwnPortsEndTheListsAndOpenUnconnected)
{
    // The program's own ports come last in both lists, so count minus one addresses them whatever
    // hardware the machine has.
    const unsigned inputs = midiInGetNumDevs();
    const unsigned outputs = midiOutGetNumDevs();
    ASSERT_GE(inputs, 1u);
    ASSERT_GE(outputs, 1u);
    MIDIINCAPS inCaps{};
    ASSERT_EQ(midiInGetDevCaps(inputs - 1, &inCaps, sizeof inCaps), MMSYSERR_NOERROR);
    EXPECT_STREQ(inCaps.szPname, "keyshaper:midi_in");
    MIDIOUTCAPS outCaps{};
    ASSERT_EQ(midiOutGetDevCaps(outputs - 1, &outCaps, sizeof outCaps), MMSYSERR_NOERROR);
    EXPECT_STREQ(outCaps.szPname, "keyshaper:midi_out");

    HMIDIIN in = 0;
    HMIDIOUT out = 0;
    ASSERT_EQ(midiInOpen(&in, inputs - 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, outputs - 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // 90 3C 64 packed low byte first. The send must succeed even with nothing connected to the
    // port.
    EXPECT_EQ(midiOutShortMsg(out, 0x643C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST(AlsaMidiMissing, SelectionSaysWhyAndMovesOnToVirtualCables)
{
    // This asks for existence only, unlike the fixture above, so on a machine whose device is
    // present but not accessible both tests skip.
    if (::access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    ::unsetenv("KEYSHAPER_MIDI");
    ::setenv("JACK_DEFAULT_SERVER", "keyshaper-no-such-server", 1);
    // JACK is pointed at a server name that nobody runs and the sequencer device is missing, so
    // both fail and the reason must mention each.
    EXPECT_STREQ(MidiBackendName(), "virtual");
    const std::string reason = MidiBackendReason();
    EXPECT_NE(reason.find("/dev/snd/seq"), std::string::npos) << reason;
    EXPECT_NE(reason.find("JACK"), std::string::npos) << reason;
    // An explicit request for a backend that cannot start returns false and leaves the current one
    // in use.
    EXPECT_FALSE(UseMidiBackend("alsa"));
    EXPECT_STREQ(MidiBackendName(), "virtual");
}

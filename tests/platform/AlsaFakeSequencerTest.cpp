// The ALSA backend over the stand-in sequencer: it follows the system's announcements, counts
// the overruns of its input pool, reads and sends on handles of their own, and checks what the
// sequencer answers. (The real sequencer, where the machine has one, is AlsaMidiTest's.)
#include "ChildProcess.h"
#include "DeviceByName.h"
#include "FakeAlsaSequencer.h"
#include "MessageRecorder.h"
#include "ReportRecorder.h"
#include "StderrCapture.h"
#include "platform/midi/MidiApi.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace {

constexpr unsigned Readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned Writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
// Message number handed to SetMidiDevicesChangedNotification and then looked for among the
// messages the test's window recorded.
constexpr UINT DevicesChanged = 0x8400;

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes) { return bytes; }

// Each test starts from a reset fake with one port that sends and one that receives, and ends on
// the virtual backend, so that no ALSA handle outlives the test.
class AlsaFakeSequencer : public testing::Test {
protected:
    void SetUp() override
    {
        fake_sequencer::Reset();
        ASSERT_TRUE(UseMidiBackend("alsa"));
        ASSERT_STREQ(MidiBackendName(), "alsa");
        keyboard = fake_sequencer::AddPort("Keyboard", "out", Readable);
        synth = fake_sequencer::AddPort("Synth", "in", Writable);
    }
    void TearDown() override
    {
        // A window that a test registered belongs to a recorder local to its body and is gone by
        // now, so the notification is cleared before anything else can cause a message.
        SetMidiDevicesChangedNotification(0, 0);
        UseMidiBackend("virtual");
        // Switching to another backend is what makes the ALSA one give up its handles, so the
        // count means something only after that switch.
        EXPECT_EQ(fake_sequencer::HandleUse().openHandles, 0) << "the backend left a sequencer client open";
    }

    // Opens and starts the keyboard port with the given callback. The checks are EXPECT and not
    // ASSERT because a fatal assertion can stand only in a function that returns void.
    HMIDIIN OpenKeyboard(DWORD_PTR function, DWORD_PTR instance)
    {
        HMIDIIN in = 0;
        const int device = InputNamed("Keyboard:out");
        EXPECT_GE(device, 0);
        EXPECT_EQ(midiInOpen(&in, static_cast<unsigned>(device), function, instance, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInStart(in), MMSYSERR_NOERROR);
        return in;
    }

    // Take hands over the reports that came since the last call, and the notes among them are
    // appended to seen. The result is therefore the running total of the test, which lets a wait
    // poll this until a count is reached.
    std::vector<DWORD_PTR> NotesSeen()
    {
        for (const Report& r : recorder.Take())
            if (r.msg == MIM_DATA)
                seen.push_back(r.param1);
        return seen;
    }

    fake_sequencer::Address keyboard, synth;
    ReportRecorder recorder;
    std::vector<DWORD_PTR> seen;
};

TEST_F(AlsaFakeSequencer, ListsFollowThePortsTheSystemAnnounces)
{
    MessageRecorder notices;
    SetMidiDevicesChangedNotification(notices.window, DevicesChanged);
    EXPECT_EQ(InputNamed("Pads:out"), -1);
    // Take empties the record, so the wait after RemovePort cannot be satisfied by a notice that
    // an earlier poll already looked at. Messages with other numbers are ignored.
    const auto sawNotice = [&] {
        const auto taken = notices.Take();
        return std::ranges::any_of(taken, [](const RecordedMessage& m) { return m.msg == DevicesChanged; });
    };

    const fake_sequencer::Address pads = fake_sequencer::AddPort("Pads", "out", Readable);
    ASSERT_TRUE(WaitUntil(sawNotice)) << "no notice of a port that came";
    EXPECT_GE(InputNamed("Pads:out"), 0);
    EXPECT_EQ(OutputNamed("Pads:out"), -1) << "a port that only sends is no output";

    fake_sequencer::RemovePort(pads);
    ASSERT_TRUE(WaitUntil(sawNotice)) << "no notice of a port that went";
    EXPECT_EQ(InputNamed("Pads:out"), -1);
    // The program's own port stays last in the list, so its index is the count minus one however
    // many ports come and go before it.
    EXPECT_EQ(InputNamed("keyshaper:midi_in"), static_cast<int>(midiInGetNumDevs()) - 1);
}

TEST_F(AlsaFakeSequencer, AnOverrunOfTheInputPoolIsCountedAndTheNextNotePasses)
{
    const HMIDIIN in = OpenKeyboard(recorder.Function(), recorder.Instance());
    fake_sequencer::Send(keyboard, Bytes({0x90, 0x3C, 0x40}));
    ASSERT_TRUE(WaitUntil([&] { return NotesSeen().size() == 1; }));

    // A burst past what the pool holds: the sequencer throws all of it away.
    fake_sequencer::SetInputPool(100);
    // 300 notes against a pool of 100 must count as one overrun, not as one for each lost note.
    fake_sequencer::Send(keyboard, Bytes({0x90, 0x3E, 0x40}), 300);
    std::uint64_t overruns = 0;
    // The note-off below is sent only once the overrun has been counted; sent earlier, it could be
    // thrown away with the burst.
    ASSERT_TRUE(WaitUntil([&] { return midiInGetOverruns(in, &overruns) == MMSYSERR_NOERROR && overruns == 1; }));
    fake_sequencer::Send(keyboard, Bytes({0x80, 0x3E, 0x00}));
    // NotesSeen must run first, as it is the call that refreshes seen; the && guarantees that
    // order and also keeps back() off an empty vector.
    ASSERT_TRUE(WaitUntil([&] { return !NotesSeen().empty() && seen.back() == 0x3E80; })) << seen.size() << " notes seen";
    // Short messages arrive packed with the status in the low byte: 90 3C 40 gives 0x403C90 and 80
    // 3E 00 gives 0x3E80. A 0x403E90 between them would be a note of the burst that got through.
    EXPECT_EQ(seen, (std::vector<DWORD_PTR>{0x403C90, 0x3E80}));
    EXPECT_EQ(midiInGetOverruns(in, &overruns), MMSYSERR_NOERROR);
    EXPECT_EQ(overruns, 1u);
    EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

// Closing an input while its thread waits for the program to give a receive buffer back (the
// program itself, which gives none while it closes) ends the wait at once.
TEST_F(AlsaFakeSequencer, ClosingAnInputWhileASysexWaitsForBuffersTakesMilliseconds)
{
    const HMIDIIN in = OpenKeyboard(recorder.Function(), recorder.Instance());
    std::array<char, 4> data{};
    MIDIHDR hdr{};
    hdr.lpData = data.data();
    hdr.dwBufferLength = static_cast<DWORD>(data.size());
    ASSERT_EQ(midiInPrepareHeader(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // A message the program has not handled: the input thread waits for it to give the buffer back.
    const HWND busy = AllocateHWnd([](TMessage&) {});
    ASSERT_TRUE(PostMessage(busy, 1, 0, 0));
    fake_sequencer::Send(keyboard, Bytes({0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7}));
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::uint32_t> kinds = recorder.TakeKinds();
        return std::find(kinds.begin(), kinds.end(), MIM_LONGDATA) != kinds.end();
    })) << "the first buffer came back full";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInUnprepareHeader(in, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    DispatchPostedMessages();
    DeallocateHWnd(busy);
}

// Forwards every short message to the output, from the thread that delivers it, as the program's
// filter does.
struct Forwarder {
    // Both members are atomic because the test's thread and the delivering thread use them at the
    // same time.
    std::atomic<HMIDIOUT> out{0};
    std::atomic<int> forwarded{0};
    static void Callback(HMIDI, std::uint32_t msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        // The instance value given at open is the Forwarder's address, so the object must outlive
        // the open input.
        auto* self = reinterpret_cast<Forwarder*>(instance);
        // Only sends that the output accepted are counted, so forwarded reaching the number of
        // notes means that none was refused on the way.
        if (msg == MIM_DATA && midiOutShortMsg(self->out.load(), static_cast<DWORD>(param1)) == MMSYSERR_NOERROR)
            self->forwarded.fetch_add(1);
    }
};

TEST_F(AlsaFakeSequencer, NotesAreReadAndSentOnHandlesOfTheirOwnWhileTheListsAreRead)
{
    Forwarder forwarder;
    HMIDIOUT out = 0;
    ASSERT_EQ(midiOutOpen(&out, static_cast<unsigned>(OutputNamed("Synth:in")), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Stored before the input is opened, so the callback cannot run with the initial zero handle.
    forwarder.out.store(out);
    const HMIDIIN in = OpenKeyboard(reinterpret_cast<DWORD_PTR>(&Forwarder::Callback), reinterpret_cast<DWORD_PTR>(&forwarder));

    // Notes stream while this thread reads the lists and other clients come and go (into a pool
    // that holds them all: the overrun is another case's).
    constexpr int Notes = 2000;
    fake_sequencer::SetInputPool(Notes);
    std::thread keyboardPlays([&] {
        for (int i = 0; i < Notes; ++i)
            fake_sequencer::Send(keyboard, Bytes({0x90, static_cast<std::uint8_t>(i % 128), 0x40}));
    });
    int looks = 0;
    // The cap on looks turns a lost note into a failed check below; without it the loop would
    // never end.
    while (forwarder.forwarded.load() < Notes && looks < 100000) {
        const auto other = fake_sequencer::AddPort("Other", "out", Readable);
        // Keyboard:out, Other:out and the program's own input make three.
        EXPECT_GE(midiInGetNumDevs(), 3u);
        fake_sequencer::RemovePort(other);
        ++looks;
    }
    keyboardPlays.join();
    // Counted at the synth's end, since a send that returned success may still be on its way
    // there.
    ASSERT_TRUE(WaitUntil([&] { return fake_sequencer::Received(synth).size() == Notes; }))
        << fake_sequencer::Received(synth).size() << " of " << Notes << " notes reached the synth, " << forwarder.forwarded.load()
        << " forwarded";
    const fake_sequencer::Use use = fake_sequencer::HandleUse();
    EXPECT_FALSE(use.readAndSentOnOneHandle);
    EXPECT_FALSE(use.handleSharedAtOnce);
    EXPECT_GE(use.sends, static_cast<std::uint64_t>(Notes));
    // The last note has i = 1999, and 1999 % 128 = 79, so the final message at the synth must be
    // 90 4F 40.
    EXPECT_EQ(fake_sequencer::Received(synth).back(), Bytes({0x90, (Notes - 1) % 128, 0x40}));

    EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(AlsaFakeSequencer, AnInputWithoutPollDescriptorsIsRefusedAndLeavesNoPort)
{
    // The fault hits one call only: the open right below fails, and the later one through
    // OpenKeyboard succeeds.
    fake_sequencer::FailNextPollDescriptors();
    HMIDIIN in = 0;
    EXPECT_NE(midiInOpen(&in, static_cast<unsigned>(InputNamed("Keyboard:out")), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The refusal comes from a step inside the open, so whatever was subscribed up to then has to
    // be undone; a leftover reader would keep receiving the keyboard's notes with nobody to take
    // them.
    EXPECT_TRUE(fake_sequencer::Readers(keyboard).empty()) << "the refused input stayed subscribed to the keyboard";

    // The next try opens, and notes pass.
    const HMIDIIN opened = OpenKeyboard(recorder.Function(), recorder.Instance());
    fake_sequencer::Send(keyboard, Bytes({0x90, 0x3C, 0x40}));
    EXPECT_TRUE(WaitUntil([&] { return NotesSeen().size() == 1; }));
    EXPECT_EQ(midiInClose(opened), MMSYSERR_NOERROR);
}

TEST_F(AlsaFakeSequencer, APortTheSequencerWouldNotRemoveIsSaid)
{
    const HMIDIIN in = OpenKeyboard(recorder.Function(), recorder.Instance());
    StderrCapture stderrText;
    fake_sequencer::FailNextPortDeletion(-EBUSY);
    // The failed deletion does not change the result of the close. It is reported on stderr alone,
    // which is why the text is captured from just before the fault is set.
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_NE(stderrText.Text().find("would not remove the port keyshaper:midi_in"), std::string::npos) << stderrText.Text();
}

} // namespace

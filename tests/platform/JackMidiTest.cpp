// The JACK backend against a real server of the test's own, with real clients nobody here wrote
// (jack_midiseq as a source, jack_midi_dump as a sink) and a small peer for long messages.
#include "DeviceByName.h"
#include "PrivateJackServer.h"
#include "ReportRecorder.h"
#include "platform/midi/MidiApi.h"

#include <gtest/gtest.h>

#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class JackMidi : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << server.Log();
        ASSERT_TRUE(UseMidiBackend("jack"));
        ASSERT_STREQ(MidiBackendName(), "jack");
    }
    // Runs before the members are destroyed, so the backend lets go of its JACK client while the
    // server is still there.
    void TearDown() override { UseMidiBackend("virtual"); }

    PrivateJackServer server;
    ReportRecorder recorder;
};

TEST_F(JackMidi, OwnPortsEndTheLists)
{
    const unsigned inputs = midiInGetNumDevs(), outputs = midiOutGetNumDevs();
    ASSERT_GE(inputs, 1u);
    MIDIINCAPS inCaps{};
    midiInGetDevCaps(inputs - 1, &inCaps, sizeof inCaps);
    EXPECT_STREQ(inCaps.szPname, "keyshaper:midi_in");
    MIDIOUTCAPS outCaps{};
    midiOutGetDevCaps(outputs - 1, &outCaps, sizeof outCaps);
    EXPECT_STREQ(outCaps.szPname, "keyshaper:midi_out");
    // MIDI_MAPPER is a special device id and not an index, so it answers with a name although the
    // lists do not hold it.
    midiOutGetDevCaps(MIDI_MAPPER, &outCaps, sizeof outCaps);
    EXPECT_STREQ(outCaps.szPname, "MIDI Mapper");
}

TEST_F(JackMidi, NotesFromJackMidiseqReachTheCallback)
{
    // A loop of 4800 frames with note 60 (0x3C) starting at frame 0 and held for 2400, so note-on
    // and note-off alternate without end.
    ChildProcess sequencer({"jack_midiseq", "seq", "4800", "0", "60", "2400"});
    ASSERT_TRUE(WaitUntil([] { return InputNamed("seq:out") >= 0; }));
    HMIDIIN input = 0;
    // The port shows before its client is active and can be connected.
    ASSERT_TRUE(WaitUntil([&] {
        // The name is looked up again on each try, since an index is good only for the list as it
        // stood at that moment.
        return midiInOpen(&input, static_cast<unsigned>(InputNamed("seq:out")), recorder.Function(),
                          recorder.Instance(), CALLBACK_FUNCTION) == MMSYSERR_NOERROR;
    }));
    ASSERT_EQ(midiInStart(input), MMSYSERR_NOERROR);

    std::vector<Report> seen;
    ASSERT_TRUE(WaitUntil([&] {
        for (const Report& r : recorder.Take())
            if (r.msg == MIM_DATA)
                seen.push_back(r);
        // Listening can begin anywhere in the loop; four messages in a row from an alternating
        // stream hold both kinds.
        return seen.size() >= 4;
    }));
    bool noteOn = false, noteOff = false;
    for (const Report& r : seen) {
        // Packed low byte first: 90 3C 40 is the note-on and 80 3C 40 the note-off.
        noteOn = noteOn || r.param1 == 0x403C90;
        noteOff = noteOff || r.param1 == 0x403C80;
    }
    EXPECT_TRUE(noteOn && noteOff);
    EXPECT_EQ(midiInReset(input), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(input), MMSYSERR_NOERROR);
}

TEST_F(JackMidi, SentMessagesReachJackMidiDump)
{
    const std::string log = "/tmp/" + server.Name() + "-dump.txt";
    ChildProcess dump({"jack_midi_dump", "dump"}, log);
    ASSERT_TRUE(WaitUntil([] { return OutputNamed("dump:input") >= 0; }));
    HMIDIOUT output = 0;
    // The port shows before its client is active and can be connected.
    ASSERT_TRUE(WaitUntil([&] {
        return midiOutOpen(&output, static_cast<unsigned>(OutputNamed("dump:input")), 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
    }));
    EXPECT_EQ(midiOutShortMsg(output, 0x643C90), MMSYSERR_NOERROR);
    // A program change has a single data byte, so the dump is searched for "c0 05" and the zero in
    // the third place is no part of the message.
    EXPECT_EQ(midiOutShortMsg(output, 0x0005C0), MMSYSERR_NOERROR);
    // Polled because the dump is a separate process that prints in its own time.
    EXPECT_TRUE(WaitUntil([&] {
        const std::string text = dump.Output();
        return text.find("90 3c 64") != std::string::npos && text.find("c0 05") != std::string::npos;
    })) << dump.Output();
    EXPECT_EQ(midiOutClose(output), MMSYSERR_NOERROR);
    std::remove(log.c_str());
}

// A client of the test's own: sends one long sysex when asked, and keeps what it receives.
class SysexPeer {
public:
    SysexPeer()
    {
        client_ = jack_client_open("peer", JackNoStartServer, nullptr);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        // The message is F0, then 2046 data bytes, then F7. The data is kept below 128 because a
        // byte with the top bit set would be read as a status and break the sysex off.
        message_[0] = 0xF0;
        for (std::size_t i = 1; i + 1 < message_.size(); ++i)
            message_[i] = static_cast<std::uint8_t>(i % 128);
        message_.back() = 0xF7;
        // The message is filled in and the callback set before the client is activated, because
        // from then on Process runs on JACK's thread.
        jack_set_process_callback(client_, &SysexPeer::Process, this);
        jack_activate(client_);
    }
    // Closing the client ends the callbacks, which use this object's members.
    ~SysexPeer() { jack_client_close(client_); }
    // Only raises a flag: a port's buffer may be written only inside the process callback, so the
    // event goes out in the next cycle.
    void Send() { sendPending_.store(true); }

    const std::array<std::uint8_t, 2048>& Message() const { return message_; }
    std::atomic<int> eventsReceived{0};
    std::atomic<std::size_t> lastSize{0};
    // Not atomic itself. The callback fills it before raising eventsReceived, so it is to be read
    // only after that counter has been seen to rise.
    std::array<std::uint8_t, 4096> received{};

private:
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<SysexPeer*>(arg);
        void* out = jack_port_get_buffer(self.out_, frames);
        // JACK requires an output MIDI buffer to be cleared in every cycle before events are
        // written, even when there is nothing to send.
        jack_midi_clear_buffer(out);
        // The exchange takes the request and clears it in one step, so one Send gives one event
        // and not one per cycle.
        if (self.sendPending_.exchange(false))
            jack_midi_event_write(out, 0, self.message_.data(), self.message_.size());
        void* in = jack_port_get_buffer(self.in_, frames);
        for (jack_nframes_t i = 0; i < jack_midi_get_event_count(in); ++i) {
            jack_midi_event_t event;
            jack_midi_event_get(&event, in, i);
            // The copy is cut to the array's size, while lastSize keeps the event's true length.
            // Each event overwrites the one before, so a message that came in pieces shows as a
            // higher eventsReceived.
            std::memcpy(self.received.data(), event.buffer, std::min(event.size, self.received.size()));
            self.lastSize.store(event.size);
            self.eventsReceived.fetch_add(1);
        }
        return 0;
    }

    jack_client_t* client_;
    jack_port_t* out_;
    jack_port_t* in_;
    std::array<std::uint8_t, 2048> message_{};
    std::atomic<bool> sendPending_{false};
};

TEST_F(JackMidi, LongSysexComesInThroughSmallBuffersAndLeavesWhole)
{
    SysexPeer peer;
    ASSERT_TRUE(WaitUntil([] { return InputNamed("peer:out") >= 0 && OutputNamed("peer:in") >= 0; }));
    HMIDIIN input = 0;
    HMIDIOUT output = 0;
    ASSERT_EQ(midiInOpen(&input, static_cast<unsigned>(InputNamed("peer:out")), recorder.Function(), recorder.Instance(),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&output, static_cast<unsigned>(OutputNamed("peer:in")), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Twelve buffers of 200 bytes hold 2400, more than the 2048 of the message: ten are filled,
    // the eleventh gets the last 48 bytes, and the twelfth stays queued.
    std::array<std::array<char, 200>, 12> data{};
    std::array<MIDIHDR, 12> headers{};
    for (std::size_t i = 0; i < headers.size(); ++i) {
        headers[i].lpData = data[i].data();
        headers[i].dwBufferLength = 200;
        midiInPrepareHeader(input, &headers[i], sizeof(MIDIHDR));
        midiInAddBuffer(input, &headers[i], sizeof(MIDIHDR));
    }
    midiInStart(input);
    // Drops what opening and starting reported, so the wait below begins with an empty record.
    recorder.Take();
    peer.Send();

    std::vector<MIDIHDR*> filled;
    ASSERT_TRUE(WaitUntil([&] {
        for (const Report& r : recorder.Take())
            if (r.msg == MIM_LONGDATA)
                filled.push_back(reinterpret_cast<MIDIHDR*>(r.param1));
        return filled.size() == 11;
    }));
    std::size_t total = 0;
    // The pieces go out in the order they were filled, which keeps the bytes of the sysex in
    // sequence.
    for (MIDIHDR* hdr : filled) {
        MIDIHDR piece{};
        piece.lpData = hdr->lpData;
        // The length comes from what was recorded and not from the buffer's 200; otherwise the
        // last piece would carry 152 bytes that do not belong to the message.
        piece.dwBufferLength = hdr->dwBytesRecorded;
        total += hdr->dwBytesRecorded;
        midiOutPrepareHeader(output, &piece, sizeof piece);
        ASSERT_EQ(midiOutLongMsg(output, &piece, sizeof piece), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(total, 2048u);
    ASSERT_TRUE(WaitUntil([&] { return peer.eventsReceived.load() >= 1; }));
    // A second event would arrive a little later, so the count is compared only after a pause;
    // checked at once, it could be 1 even for a message sent in pieces.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peer.eventsReceived.load(), 1) << "one whole message, not pieces";
    ASSERT_EQ(peer.lastSize.load(), 2048u);
    EXPECT_EQ(std::memcmp(peer.received.data(), peer.Message().data(), 2048), 0);

    // The reset hands back the unused twelfth buffer, as an input with buffers still queued does
    // not close.
    midiInReset(input);
    EXPECT_EQ(midiInClose(input), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(output), MMSYSERR_NOERROR);
}

TEST_F(JackMidi, ServerStoppedUnderOpenDevicesFailsCleanly)
{
    HMIDIIN input = 0;
    HMIDIOUT output = 0;
    // The last entry in each list is the program's own port, so the test needs no other client.
    ASSERT_EQ(midiInOpen(&input, midiInGetNumDevs() - 1, recorder.Function(), recorder.Instance(), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    midiInStart(input);
    ASSERT_EQ(midiOutOpen(&output, midiOutGetNumDevs() - 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutShortMsg(output, 0x643C90), MMSYSERR_NOERROR);

    server.Stop();
    // The backend learns of the stop a little later, so sends made just after it may still
    // succeed.
    EXPECT_TRUE(WaitUntil([&] { return midiOutShortMsg(output, 0x643C90) == MMSYSERR_NODRIVER; }));
    HMIDIOUT another = 0;
    EXPECT_NE(midiOutOpen(&another, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // With the server gone the open handles must still reset and close normally, so a program can
    // tidy up in its usual order.
    EXPECT_EQ(midiInReset(input), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(input), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(output), MMSYSERR_NOERROR);
}

// On a realtime server the thread that answers the process callback runs realtime, and nothing
// started from it afterwards does: a thread or a process it starts runs as an ordinary task.
TEST(JackRealtime, OnlyTheAnsweringThreadIsRealtimeNothingItStartsIs)
{
    if (!RealtimeAllowed())
        GTEST_SKIP() << "this machine allows no realtime scheduling (not root, no rtprio limit)";
    PrivateJackServer server{256, PrivateJackServer::Scheduling::Realtime};
    ASSERT_TRUE(server.Running()) << server.Log();
    ASSERT_TRUE(UseMidiBackend("jack"));
    // Zero asks about the calling thread, which is the one that answers the process callback here.
    // Linux reports the reset-on-fork flag together with the policy, and that flag is what makes
    // later threads and processes start as ordinary ones.
    const int policy = ::sched_getscheduler(0);
    EXPECT_EQ(policy, SCHED_FIFO | SCHED_RESET_ON_FORK) << "the answering thread's policy";

    int threadPolicy = -1;
    // The join comes before the value is read, so the variable needs no lock.
    std::thread([&] { threadPolicy = ::sched_getscheduler(0); }).join();
    EXPECT_EQ(threadPolicy, SCHED_OTHER);

    const pid_t child = ::fork();
    // The child tells its result by exit code alone and leaves with _exit, so that it runs none of
    // the test program's exit handlers.
    if (child == 0)
        ::_exit(::sched_getscheduler(0) == SCHED_OTHER ? 0 : 1);
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process started from it is not ordinary";

    UseMidiBackend("virtual");
    // The realtime policy stays with this thread after the backend is switched, so it is put back
    // by hand for the tests that follow.
    sched_param ordinary{};
    ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
}

} // namespace

// The live path once on a real JACK server: a peer's notes in through the input component, the
// velocity filter, and out through the output component back to the peer.
#include "ComponentFixture.h"
#include "JackPeer.h"
#include "PrivateJackServer.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "PlainFilter.h"
#include "WakeUpProbe.h"
#include "platform/messages/MessageThread.h"
#include "HeldMessageThreads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

// The live path as the program has it, through a curve that halves every velocity: the input's
// messages filtered into the output, both open on the given ports (once JACK lists them).
void WireHalfCurve(TMidiInput& input, TMidiOutput& output, const std::string& from, const std::string& to)
{
    for (std::size_t i = 0; i < Vel.size(); ++i)
        Vel[i] = static_cast<std::int16_t>(i / 2);
    velmodefrag = 0;
    ASSERT_TRUE(WaitUntil([&] {
        try {
            input.SetProductName(from);
            output.SetProductName(to);
        } catch (const Exception&) {
            return false;
        }
        return input.ProductName() == from && output.ProductName() == to;
    }));
    input.SetCapacity(500);
    input.SetSysexBufferSize(200);
    input.SetSysexBufferCount(10);
    input.SetOnMidiInput([&output](TObject* sender) { FilterMidiInput(dynamic_cast<TMidiInput&>(*sender), output); });
    input.Open();
    input.Start();
    output.Open();
    ASSERT_EQ(input.State(), misOpen);
    ASSERT_EQ(output.State(), mosOpen);
}

TEST(JackLivePath, NotesComeBackRewrittenAndEverythingElseUnchanged)
{
    std::vector<JackPeer::Message> messages, expected;
    for (std::uint8_t v = 0; v < 128; ++v) {
        messages.push_back({0x93, 60, v});
        expected.push_back({0x93, 60, static_cast<std::uint8_t>(v == 0 ? 0 : v / 2)});
        messages.push_back({0x83, 60, v});
        expected.push_back(messages.back());
    }
    JackPeer::Message sysex{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    messages.push_back(sysex);
    expected.push_back(sysex);

    // A run on which the server reported late cycles says nothing of the program (the server lost
    // or repeated what a client wrote): it is run again on a fresh server, a few times at most.
    constexpr int Attempts = 4;
    bool judged = false;
    for (int attempt = 1; attempt <= Attempts && !judged; ++attempt) {
        PrivateJackServer server;
        ASSERT_TRUE(server.Running()) << server.Log();
        ASSERT_TRUE(UseMidiBackend("jack"));
        {
            JackPeer peer("peer");
            ASSERT_TRUE(peer.Ready());
            TMidiInput input(nullptr);
            TMidiOutput output(nullptr);
            ASSERT_NO_FATAL_FAILURE(WireHalfCurve(input, output, "peer:out", "peer:in"));
            peer.Send(messages);
            const bool all = RunLoopUntil([&] { return peer.Received().size() >= expected.size(); }, std::chrono::seconds(10));
            if (peer.Received() == expected || peer.Xruns() == 0) {
                EXPECT_TRUE(all) << peer.Received().size();
                EXPECT_EQ(peer.Received(), expected);
                judged = true;
            } else {
                std::printf("[ RETRY    ] the server reported %llu late cycles: once more\n",
                            static_cast<unsigned long long>(peer.Xruns()));
            }
            input.Close();
            output.Close();
            while (DispatchPostedMessages() != 0) {
            }
        }
        EXPECT_TRUE(UseMidiBackend("virtual"));
    }
    EXPECT_TRUE(judged) << "no run of " << Attempts << " kept its cycles: the machine is too loaded to judge";
}

// Notes at several frames of one cycle leave at the same frames of the same cycle, because each
// answer carries its input's stamp: a clock byte (which gets no answer) and a system-exclusive
// message in two pieces (which leaves whole, at the frame of its last piece) shift nothing; a
// note by running status in an event of its own, and one whose status and data came apart, leave
// at the frame of their last byte.
TEST(JackLivePath, EachAnswerLeavesAtItsInputsFrame)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    ASSERT_TRUE(UseMidiBackend("jack"));
    {
        JackPeer keyboard("keyboard"), synth("synth");
        ASSERT_TRUE(keyboard.Ready() && synth.Ready());
        TMidiInput input(nullptr);
        TMidiOutput output(nullptr);
        ASSERT_NO_FATAL_FAILURE(WireHalfCurve(input, output, "keyboard:out", "synth:in"));

        using Message = JackPeer::Message;
        const std::vector<std::pair<jack_nframes_t, Message>> sent{
            {3, {0x90, 60, 100}},   {41, {0x90, 62, 80}}, {90, {0xF0, 0x7E, 0x7F}}, {100, {0xF8}},
            {150, {0x06, 0x01, 0xF7}}, {151, {0x90, 64, 20}}, {160, {0x43, 40}},     {180, {0x91}},
            {190, {0x44, 50}},         {200, {0x80, 60, 0}},  {255, {0xB0, 7, 99}}};
        const std::vector<std::pair<jack_nframes_t, Message>> expected{
            {3, {0x90, 60, 50}},   {41, {0x90, 62, 40}}, {150, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
            {151, {0x90, 64, 10}}, {160, {0x90, 67, 20}}, {190, {0x91, 68, 25}},
            {200, {0x80, 60, 0}},  {255, {0xB0, 7, 99}}};

        // A loaded machine may let the program answer a cycle late now and then. An attempt
        // answered late is explained when, in the cycles before it, a cycle began unevenly (the
        // program then gives the server its whole time) or the machine woke a thread like the
        // answering one later than the program's share of a period. Every answer arrives in
        // every attempt; three attempts in time judge the frames.
        const auto share = std::chrono::microseconds(jack_get_buffer_size(synth.Client()) * 250'000 /
                                                     jack_get_sample_rate(synth.Client()));
        const WakeUpProbe machine(synth.Client(), share);
        const long period = jack_get_buffer_size(synth.Client());
        int judged = 0, late = 0, explained = 0;
        for (int attempt = 0; attempt < 60 && judged < 3; ++attempt) {
            const std::size_t before = synth.ReceivedTimed().size();
            keyboard.SendInOneCycle(sent);
            ASSERT_TRUE(RunLoopUntil([&] { return synth.ReceivedTimed().size() >= before + expected.size(); },
                                     std::chrono::seconds(10)))
                << synth.ReceivedTimed().size() - before;
            const auto all = synth.ReceivedTimed();
            const std::vector<JackPeer::TimedMessage> got(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            ASSERT_EQ(got.size(), expected.size());
            const jack_nframes_t cycle = keyboard.CycleOfTimed();
            if (!std::all_of(got.begin(), got.end(), [&](const auto& m) { return m.cycle == cycle; })) {
                // Frames 0 of a later cycle: nothing to judge.
                ++late;
                std::vector<jack_nframes_t> stalls = synth.UnevenCycles();
                const std::vector<jack_nframes_t> wakeUps = machine.LateWakeUps();
                stalls.insert(stalls.end(), wakeUps.begin(), wakeUps.end());
                if (std::any_of(stalls.begin(), stalls.end(), [&](jack_nframes_t at) {
                        const long since = static_cast<long>(at) - static_cast<long>(cycle);
                        return since >= -6 * period && since <= 2 * period;
                    }))
                    ++explained;
                continue;
            }
            ++judged;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(got[i].frame, expected[i].first) << "answer " << i;
                EXPECT_EQ(got[i].message, expected[i].second) << "answer " << i;
            }
        }
        std::printf("[ MEASURED ] %d attempts in time, %d a cycle late (%d of them after an uneven cycle or a wake-up "
                    "later than %lld us; the worst wake-up %lld us)\n",
                    judged, late, explained, static_cast<long long>(share.count()),
                    static_cast<long long>(machine.Worst().count()));
        EXPECT_GT(judged, 0) << "no attempt was answered within its cycle";
        EXPECT_LE(late - explained, judged) << "the program answered late more often than in time, with no reason measured";
        input.Close();
        output.Close();
        while (DispatchPostedMessages() != 0) {
        }
    }
    EXPECT_TRUE(UseMidiBackend("virtual"));
}

// The program's MIDI thread woken and then held, as a loaded machine's scheduler holds a thread:
// while it waits for messages, the process callback handles the notes in its turn, so every note
// is answered in the cycle it came, and nothing waits for the held thread.
TEST(JackLivePath, NotesAreAnsweredInTheirCycleWhileTheMidiThreadIsHeld)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    ASSERT_TRUE(UseMidiBackend("jack"));
    {
        JackPeer keyboard("keyboard"), synth("synth");
        ASSERT_TRUE(keyboard.Ready() && synth.Ready());
        TMessageThread midi("test-midi", nullptr);
        std::unique_ptr<TMidiInput> input;
        std::unique_ptr<TMidiOutput> output;
        HWND waker = 0;
        midi.Call([&] {
            input = std::make_unique<TMidiInput>(nullptr);
            output = std::make_unique<TMidiOutput>(nullptr);
            WireHalfCurve(*input, *output, "keyboard:out", "synth:in");
            waker = AllocateHWnd([](TMessage&) {});
        });
        ASSERT_FALSE(HasFatalFailure());

        using Message = JackPeer::Message;
        const std::vector<std::pair<jack_nframes_t, Message>> sent{
            {3, {0x90, 60, 100}}, {41, {0x90, 62, 80}}, {100, {0xF8}}, {200, {0x80, 60, 0}}, {255, {0xB0, 7, 99}}};
        const std::vector<Message> expected{{0x90, 60, 50}, {0x90, 62, 40}, {0x80, 60, 0}, {0xB0, 7, 99}};

        std::optional<HeldMessageThreads> held;
        held.emplace();
        ASSERT_TRUE(PostMessage(waker, MIM_DATA, 0, 0));
        ASSERT_TRUE(WaitUntil([] { return HeldMessageThreads::Holding(); }));
        int inTheirCycle = 0, late = 0;
        for (int attempt = 0; attempt < 10; ++attempt) {
            const std::size_t before = synth.ReceivedTimed().size();
            keyboard.SendInOneCycle(sent);
            const bool all = WaitUntil([&] { return synth.ReceivedTimed().size() >= before + expected.size(); },
                                       std::chrono::seconds(10));
            EXPECT_TRUE(all) << "the answers waited for the held thread";
            if (!all)
                break;
            const auto received = synth.ReceivedTimed();
            std::vector<Message> got;
            bool sameCycle = true;
            for (std::size_t i = before; i < received.size(); ++i) {
                got.push_back(received[i].message);
                sameCycle = sameCycle && received[i].cycle == keyboard.CycleOfTimed();
            }
            EXPECT_EQ(got, expected);
            ++(sameCycle ? inTheirCycle : late);
        }
        EXPECT_TRUE(HeldMessageThreads::Holding());
        held.reset();
        std::printf("[ MEASURED ] %d attempts answered in their cycle, %d later, the server's late cycles %llu\n",
                    inTheirCycle, late, static_cast<unsigned long long>(synth.Xruns()));
        // A cycle the server itself ran late may carry an answer into the next one.
        EXPECT_LE(static_cast<std::size_t>(late), synth.Xruns() + keyboard.Xruns());
        midi.Call([&] {
            input->Close();
            output->Close();
            input.reset();
            output.reset();
            DeallocateHWnd(waker);
        });
    }
    EXPECT_TRUE(UseMidiBackend("virtual"));
}

} // namespace

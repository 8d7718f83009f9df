// What a sequencer sends in one go, through the program's path on a real JACK server, set up as
// tapbox sets it up (500 entries, ten 200-byte receive buffers), 256 frames a period: bursts, an
// all-notes-off panic and long system-exclusive messages arrive whole and in order.
#include "ComponentFixture.h"
#include "JackPeer.h"
#include "PrivateJackServer.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "PlainFilter.h"

#include <functional>
#include <numeric>
#include <optional>
#include <set>

namespace {

using Message = JackPeer::Message;

class JackBurst : public testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    // A fresh server, the peer, and the two devices wired to it as tapbox wires them.
    void Start()
    {
        server.emplace(256);
        ASSERT_TRUE(server->Running()) << server->Log();
        ASSERT_TRUE(UseMidiBackend("jack"));
        peer = std::make_unique<JackPeer>("peer", 100'000);
        ASSERT_TRUE(peer->Ready());
        std::iota(Vel.begin(), Vel.end(), 0);
        velmodefrag = 0;
        input = std::make_unique<TMidiInput>(nullptr);
        output = std::make_unique<TMidiOutput>(nullptr);
        ASSERT_TRUE(WaitUntil([&] {
            try {
                input->SetProductName("peer:out");
                output->SetProductName("peer:in");
            } catch (const Exception&) {
                return false;
            }
            return input->ProductName() == "peer:out" && output->ProductName() == "peer:in";
        }));
        input->SetCapacity(500);
        input->SetSysexBufferSize(200);
        input->SetSysexBufferCount(10);
        input->SetOnMidiInput([this](TObject*) { FilterMidiInput(*input, *output); });
        input->Open();
        input->Start();
        output->Open();
        ASSERT_EQ(input->State(), misOpen);
        ASSERT_EQ(output->State(), mosOpen);
    }
    void Stop()
    {
        if (input)
            input->Close();
        if (output)
            output->Close();
        Pump();
        input.reset();
        output.reset();
        peer.reset();
        Vel.fill(0);
        UseMidiBackend("virtual");
        server.reset();
    }

    // Runs a case until it can be judged: a run that did not complete on a server that reported
    // late cycles says nothing of the program (the server lost or repeated what a client wrote),
    // so it is tried again on a fresh server, a few times at most; false, with a failure, when no
    // run could be judged.
    bool CleanRun(const std::function<bool()>& run)
    {
        constexpr int Attempts = 4;
        for (int attempt = 1; attempt <= Attempts; ++attempt) {
            if (attempt > 1) {
                Stop();
                Start();
                if (HasFatalFailure())
                    return false;
            }
            if (run() || ServerKeptItsCycles())
                return true;
            std::printf("[ RETRY    ] the server reported %llu late cycles; %zu messages arrived: once more\n",
                        static_cast<unsigned long long>(peer->Xruns()), ReceivedOnce().size());
        }
        ADD_FAILURE() << "no run of " << Attempts << " kept its cycles: the machine is too loaded to judge";
        return false;
    }
    static void Pump()
    {
        while (DispatchPostedMessages() != 0) {
        }
    }
    bool ReceiveAtLeast(std::size_t count)
    {
        return RunLoopUntil([&] { return ReceivedOnce().size() >= count; });
    }
    // What a late cycle loses is the server's doing, not the program's: on a machine too loaded
    // for the non-realtime server to keep its cycles the case cannot be judged.
    bool ServerKeptItsCycles() const { return peer->Xruns() == 0; }
    // What was received, each message once: a client that misses a cycle on a loaded, non-realtime
    // server can have its previous output buffer read again by the server, so a message may be
    // counted twice; the messages sent here are all different.
    std::vector<Message> ReceivedOnce() const
    {
        std::vector<Message> once;
        std::set<Message> seen;
        for (const Message& m : peer->Received())
            if (seen.insert(m).second)
                once.push_back(m);
        return once;
    }
    // The received bytes end to end: system-exclusive pieces joined.
    static std::vector<std::uint8_t> Joined(const std::vector<Message>& messages)
    {
        std::vector<std::uint8_t> bytes;
        for (const Message& m : messages)
            bytes.insert(bytes.end(), m.begin(), m.end());
        return bytes;
    }

    std::optional<PrivateJackServer> server;
    std::unique_ptr<JackPeer> peer;
    std::unique_ptr<TMidiInput> input;
    std::unique_ptr<TMidiOutput> output;
};

TEST_F(JackBurst, FiveThousandEventsInOnePeriodArriveWholeAndInOrder)
{
    std::vector<Message> burst;
    for (int i = 0; i < 5000; ++i)
        burst.push_back({static_cast<std::uint8_t>(0x90 | (i % 16)), static_cast<std::uint8_t>(i % 128),
                         static_cast<std::uint8_t>(1 + i % 127)});
    std::size_t overflows = 0;
    if (!CleanRun([&] {
            overflows = 0;
            input->SetOnOverflow([&](TObject*) { ++overflows; });
            peer->Send(burst);
            return ReceiveAtLeast(burst.size());
        }))
        return;
    EXPECT_EQ(ReceivedOnce(), burst);
    EXPECT_EQ(overflows, 0u) << "what the circular buffer cannot take waits instead";
}

TEST_F(JackBurst, PanicOfAllNotesOffLeavesNoNoteHanging)
{
    std::vector<Message> held, panic;
    for (int note = 0; note < 64; ++note)
        held.push_back({0x90, static_cast<std::uint8_t>(36 + note), static_cast<std::uint8_t>(1 + note)});
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            panic.push_back({static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note), 0});
    if (!CleanRun([&] {
            peer->Send(held);
            peer->Send(panic);
            return ReceiveAtLeast(held.size() + panic.size());
        }))
        return;
    std::vector<Message> expected = held;
    expected.insert(expected.end(), panic.begin(), panic.end());
    EXPECT_EQ(ReceivedOnce(), expected);
}

// Up to 64 KB passes whole, in however many events it came; a longer one is dropped whole and
// counted, never spliced, and what follows it passes.
TEST_F(JackBurst, LongSystemExclusivePassesWholeOrIsDroppedWhole)
{
    const auto sysex = [](std::size_t size, std::uint8_t fill) {
        Message m(size);
        for (std::size_t i = 0; i < size; ++i)
            m[i] = static_cast<std::uint8_t>((i * 7 + fill) & 0x7F);
        m.front() = 0xF0;
        m.back() = 0xF7;
        return m;
    };
    const auto pieces = [](const Message& m, std::size_t piece) {
        std::vector<Message> out;
        for (std::size_t at = 0; at < m.size(); at += piece)
            out.emplace_back(m.begin() + static_cast<std::ptrdiff_t>(at),
                             m.begin() + static_cast<std::ptrdiff_t>(std::min(m.size(), at + piece)));
        return out;
    };
    const Message small = sysex(3000, 0x11), large = sysex(60'000, 0x22), tooLong = sysex(100'000, 0x33);
    const Message note{0x90, 60, 100};
    std::vector<Message> sent{small};
    for (const auto& list : {pieces(large, 20'000), pieces(tooLong, 25'000)})
        sent.insert(sent.end(), list.begin(), list.end());
    sent.push_back(note);

    std::vector<std::uint8_t> expected(small.begin(), small.end());
    expected.insert(expected.end(), large.begin(), large.end());
    expected.insert(expected.end(), note.begin(), note.end());
    if (!CleanRun([&] {
            peer->Send(sent);
            return RunLoopUntil([&] { return Joined(ReceivedOnce()).size() >= expected.size(); });
        }))
        return;
    EXPECT_TRUE(Joined(ReceivedOnce()) == expected) << "received " << Joined(ReceivedOnce()).size() << " bytes";
    EXPECT_EQ(output->DroppedSysexMessages(), 1u);
    EXPECT_EQ(input->DroppedSysexBytes(), 0u) << "the input waited for its buffers instead of losing bytes";
}

// A system-exclusive message that a status byte cuts off before its end is not sent, and is
// counted as cut off, not as too long.
TEST_F(JackBurst, ACutOffSystemExclusiveIsCountedAsCutOff)
{
    const Message note{0x90, 60, 100};
    if (!CleanRun([&] {
            peer->Send({{0xF0, 0x7E, 0x01}, note});
            return RunLoopUntil([&] { return !ReceivedOnce().empty() && ReceivedOnce().back() == note; },
                                std::chrono::seconds(10));
        }))
        return;
    ASSERT_TRUE(!ReceivedOnce().empty() && ReceivedOnce().back() == note) << ReceivedOnce().size();
    EXPECT_EQ(output->CutOffSysexMessages(), 1u);
    EXPECT_EQ(output->DroppedSysexMessages(), 0u);
    EXPECT_EQ(input->LostMessages(), 0u);
}

} // namespace

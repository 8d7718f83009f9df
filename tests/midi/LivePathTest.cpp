// Virtual input, the velocity filter and virtual output, with a driver thread pouring messages in.
#include "AllocationCounter.h"
#include "ComponentFixture.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "PlainFilter.h"

#include <array>
#include <atomic>
#include <thread>

namespace {

// Even numbers are pitch bends that carry the sequence, odd ones note-ons with varied velocity.
// Writes into a message that already has room for three bytes, so the driver allocates nothing.
void WriteMessage(std::uint32_t seq, Bytes& m)
{
    const std::uint32_t n = seq / 2;
    m.resize(3);
    m[0] = static_cast<std::uint8_t>((seq % 2 == 0 ? 0xE0 : 0x90) | (n & 0x0F));
    m[1] = static_cast<std::uint8_t>(n & 0x7F);
    m[2] = static_cast<std::uint8_t>(seq % 2 == 0 ? (n >> 7) & 0x7F : n % 128);
}

Bytes MessageFor(std::uint32_t seq)
{
    Bytes m(3);
    WriteMessage(seq, m);
    return m;
}

Bytes Expected(std::uint32_t seq)
{
    Bytes m = MessageFor(seq);
    if ((m[0] & 0xF0) == 0x90 && m[2] > 0) {
        const std::uint8_t v = velmodefrag == 1 && m[2] < 2 ? 0 : m[2];
        m[2] = v == 0 ? 0 : static_cast<std::uint8_t>(std::clamp<int>(Vel[v], 0, 127));
    }
    return m;
}

class LivePath : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        for (std::size_t i = 0; i < Vel.size(); ++i)
            Vel[i] = static_cast<std::int16_t>(127 - i);
        velmodefrag = 1;
    }
    void TearDown() override
    {
        Vel.fill(0);
        ComponentTest::TearDown();
    }
};

TEST_F(LivePath, MillionMessagesInBurstsRewrittenInOrderAndAccountedFor)
{
    constexpr std::uint32_t Messages = 1'000'000;
    constexpr std::uint32_t Burst = 2000;  // four times the buffer
    TMidiInput input(nullptr);
    TMidiOutput output(nullptr);
    input.SetCapacity(500);
    input.SetProductName("Virtual 1");
    output.SetProductName("Virtual 2");

    std::atomic<std::uint64_t> handled{0};  // messages the program's loop has sent on or lost
    std::uint64_t overflows = 0;
    struct CountingOutput {
        TMidiOutput& output;
        std::atomic<std::uint64_t>& handled;
        void PutMidiEvent(const TMidiEvent& event)
        {
            output.PutMidiEvent(event);
            handled.fetch_add(1, std::memory_order_release);
        }
    } sink{output, handled};
    input.SetOnMidiInput([&](TObject* sender) { FilterMidiInput(dynamic_cast<TMidiInput&>(*sender), sink); });
    input.SetOnOverflow([&](TObject*) {
        ++overflows;
        handled.fetch_add(1, std::memory_order_release);
    });
    input.Open();
    input.Start();
    output.Open();
    ASSERT_EQ(input.State(), misOpen);
    ASSERT_EQ(output.State(), mosOpen);

    std::atomic<bool> done{false};
    std::size_t driverAllocations = 1;
    std::thread driver([&] {
        std::array<Bytes, 64> prepared;  // the messages exist before the driver "receives" them
        for (Bytes& m : prepared)
            m.resize(3);
        const CountAllocationsOnThisThread allocations;
        for (std::uint32_t seq = 0; seq < Messages;) {
            const std::uint32_t end = std::min(Messages, seq + Burst);
            for (; seq < end; ++seq) {
                Bytes& message = prepared[seq % prepared.size()];
                WriteMessage(seq, message);
                TestMidi().Inject(0, message);
            }
            // Keep the posted-message queue from filling, so that no overflow report is lost:
            // wait for the loop to catch up.
            while (handled.load(std::memory_order_acquire) + 600 < seq || PostedMessagesPending() > 4000)
                std::this_thread::yield();
        }
        driverAllocations = allocations.count();
        done.store(true);
    });

    std::vector<Bytes> received;
    received.reserve(Messages);
    while (!done.load() || input.GetEventCount() > 0) {
        WaitForPostedMessage(1);
        Pump();
        for (auto& m : TestMidi().TakeSent(1))
            received.push_back(std::move(m));
    }
    driver.join();
    Pump();
    for (auto& m : TestMidi().TakeSent(1))
        received.push_back(std::move(m));

    // What arrived is the sent stream, in order, with only the overflowed messages missing.
    std::uint32_t seq = 0;
    std::uint64_t lost = 0;
    bool inOrder = true;
    for (const Bytes& m : received) {
        while (seq < Messages && Expected(seq) != m) {
            ++seq;
            ++lost;
        }
        inOrder = inOrder && seq < Messages;
        ++seq;
    }
    lost += Messages - seq;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received.size() + overflows, Messages);
    EXPECT_EQ(lost, overflows);
    EXPECT_EQ(PostedMessagesLost(), 0u);
    EXPECT_EQ(driverAllocations, 0u) << "the delivery path (parse, handler, put, post) allocated";

    input.Close();
    output.Close();
}

} // namespace

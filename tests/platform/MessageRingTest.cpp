// The ring between the program's thread and the JACK process thread: whole messages, in order,
// across the wrap, and with one writer and one reader running at once.
#include "platform/midi/MessageRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds each message from its number alone, so a reader can rebuild message n and compare it
// without sharing anything but the ring. The first test writes and reads in turn on one thread,
// then fills the ring to its last byte. The second lets a writer thread retry each refused write
// while the reader polls. Both ask PeekLength first and then Read exactly that many bytes.
Bytes MessageFor(std::uint32_t n)
{
    // Lengths run from 1 to 7: n = 9 gives three bytes, 9, 10 and 11.
    Bytes m(1 + n % 7);
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<std::uint8_t>(n + i);
    return m;
}

TEST(MessageRing, MessagesComeOutWholeAndInOrderAcrossTheWrapAndAFullRingRefuses)
{
    MessageRing<64> ring;
    Bytes out(16);
    for (std::uint32_t n = 0; n < 1000; ++n) {
        ASSERT_TRUE(ring.Write(MessageFor(n)));
        ASSERT_EQ(ring.Count(), 1u);
        const Bytes expected = MessageFor(n);
        ASSERT_EQ(ring.PeekLength(), static_cast<long>(expected.size()));
        ring.Read(std::span(out.data(), expected.size()));
        ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected) << n;
    }
    EXPECT_EQ(ring.PeekLength(), -1);
    // The stored length takes 4 bytes: 61 + 4 = 65 is one too many, 60 + 4 = 64 just fits.
    EXPECT_FALSE(ring.Write(Bytes(61, 1))) << "61 bytes and the length do not fit 64";
    EXPECT_TRUE(ring.Write(Bytes(60, 2))) << "60 and the length fill it exactly";
    EXPECT_FALSE(ring.Write(Bytes(1, 3)));
    ring.Skip();
    EXPECT_EQ(ring.Count(), 0u);
}

TEST(MessageRingConcurrency, OneWriterOneReaderLoseAndTearNothing)
{
    // Static, so the writer's lambda can use it without a capture.
    static MessageRing<1024> ring;
    constexpr std::uint32_t Messages = 200'000;
    std::thread writer([] {
        for (std::uint32_t n = 0; n < Messages;)
            if (ring.Write(MessageFor(n)))
                ++n;
    });
    Bytes out(16);
    std::uint32_t wrong = 0;
    for (std::uint32_t n = 0; n < Messages;) {
        const long length = ring.PeekLength();
        if (length < 0)
            continue;
        ring.Read(std::span(out.data(), static_cast<std::size_t>(length)));
        // A mismatch adds 1 and the loop goes on; leaving early would stop draining the ring, and
        // join() would wait for a writer that can never finish.
        wrong += Bytes(out.begin(), out.begin() + length) != MessageFor(n);
        ++n;
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
}

} // namespace

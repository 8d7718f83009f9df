// Posts from several threads reach the program's thread complete and in each poster's order.
#include "platform/messages/PostedMessages.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <poll.h>

// Each poster sends its own rising count, so a lost, repeated or swapped message shows up as a
// wrong number in the handler.
TEST(PostedMessagesConcurrency, PostersKeepTheirOrderAndNothingIsLost)
{
    constexpr WPARAM PerPoster = 200'000;
    constexpr std::size_t Posters = 3;
    std::array<WPARAM, Posters> nextExpected{};
    bool ordered = true;
    std::size_t received = 0;
    const HWND window = AllocateHWnd([&](TMessage& m) {
        // The message number is the poster's index and WParam its count: after 0, 1 and 2 from
        // poster 1, only 3 keeps ordered true, and one miss clears it for good.
        const auto poster = static_cast<std::size_t>(m.Msg);
        ordered = ordered && m.WParam == nextExpected[poster];
        nextExpected[poster] = m.WParam + 1;
        ++received;
    });

    std::vector<std::thread> posters;
    for (std::size_t p = 0; p < Posters; ++p)
        posters.emplace_back([=] {
            for (WPARAM i = 0; i < PerPoster; ++i)
                while (!PostMessage(window, static_cast<UINT>(p), i, 0))
                    std::this_thread::yield();  // full: the loop below is catching up
        });
    // Dispatching has to go on while the posters run. They spin on a full queue, so joining them
    // first could wait for ever.
    while (received < Posters * PerPoster) {
        WaitForPostedMessage(10);
        DispatchPostedMessages();
    }
    for (auto& t : posters)
        t.join();

    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, Posters * PerPoster);
    DeallocateHWnd(window);
}

// A post from one thread while another thread's batch ends is announced all the same, also when
// no batch follows (the input's last cycle): the loop never sleeps with a message waiting. The
// two threads go in step, one batch and one post a round, each a little later than the other now
// and then, so that the post meets the batch's end.
TEST(PostedMessagesConcurrency, APostThatMeetsTheEndOfABatchStillWakesItsLoop)
{
    constexpr int Rounds = 100'000;
    std::atomic<int> started{0}, batched{0};
    const auto dawdle = [](unsigned round) {
        volatile unsigned spin = 0;
        for (unsigned n = (round * 7919u) % 512u; spin < n;)
            spin = spin + 1;
    };
    std::thread delivery([&] {
        for (int round = 1; round <= Rounds; ++round) {
            // A busy wait keeps the two threads close in time; on a machine without a core to
            // spare it gives way.
            for (int spins = 0; started.load() < round;)
                if (++spins > 1000)
                    std::this_thread::yield();
            BeginPostBatch();
            dawdle(static_cast<unsigned>(round));
            EndPostBatch();
            batched.store(round);
        }
    });
    std::size_t received = 0;
    const HWND window = AllocateHWnd([&](TMessage&) { ++received; });
    int unannounced = 0;
    for (int round = 1; round <= Rounds; ++round) {
        started.store(round);
        dawdle(static_cast<unsigned>(round) * 3u);
        ASSERT_TRUE(PostMessage(window, 1, 0, 0));
        while (batched.load() < round)
            std::this_thread::yield();
        if (!WaitForPostedMessage(unannounced == 0 ? 1000 : 0) && unannounced == 0)
            unannounced = round;
        DispatchPostedMessages();
    }
    delivery.join();
    EXPECT_EQ(unannounced, 0) << "the post of round " << unannounced << " was never announced";
    EXPECT_EQ(received, static_cast<std::size_t>(Rounds));
    DeallocateHWnd(window);
}

namespace {
std::atomic<bool> holdingReserved{false};
std::atomic<bool> letGoReserved{false};
void HoldWhileReserved()
{
    holdingReserved.store(true);
    while (!letGoReserved.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

// A poster held between reserving its cell and writing it costs the loop no rounds: it waits
// for the poster's own announcement instead of spinning, and what was posted behind the cell
// comes with it.
TEST(PostedMessagesConcurrency, APosterHeldAfterReservingCostsTheLoopNoRounds)
{
    std::vector<WPARAM> received;
    const HWND window = AllocateHWnd([&](TMessage& m) { received.push_back(m.WParam); });
    std::thread poster([&] {
        HoldPostsAfterReserving(HoldWhileReserved);
        PostMessage(window, 1, 1, 0);
        HoldPostsAfterReserving(nullptr);
    });
    while (!holdingReserved.load())
        std::this_thread::yield();
    ASSERT_TRUE(PostMessage(window, 1, 2, 0));  // behind the held cell, and it wakes the loop
    std::size_t rounds = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) {
        pollfd fd{PostedMessageFd(), POLLIN, 0};
        if (::poll(&fd, 1, 10) > 0) {
            ++rounds;
            DispatchPostedMessages();
        }
    }
    EXPECT_LE(rounds, 2u) << "the loop ran while it had nothing it could dispatch";
    EXPECT_TRUE(received.empty());
    letGoReserved.store(true);
    poster.join();
    ASSERT_TRUE(WaitForPostedMessage(2000)) << "the held poster announced its message";
    DispatchPostedMessages();
    EXPECT_EQ(received, (std::vector<WPARAM>{1, 2}));
    DeallocateHWnd(window);
}

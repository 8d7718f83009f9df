// Posts from several threads reach the program's thread complete and in each poster's order.
#include "platform/messages/PostedMessages.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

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

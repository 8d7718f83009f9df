#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

TEST(PostedMessages, DispatchesInOrderToEachWindow)
{
    MessageRecorder a, b;
    EXPECT_TRUE(PostMessage(a.window, 1, 10, -1));
    EXPECT_TRUE(PostMessage(b.window, 2, 20, -2));
    EXPECT_TRUE(PostMessage(a.window, 3, 30, -3));
    EXPECT_TRUE(WaitForPostedMessage(0)) << "the eventfd wakes the loop";
    EXPECT_EQ(a.Take(), (std::vector<RecordedMessage>{{1, 10, -1}, {3, 30, -3}}));
    EXPECT_EQ(b.received, (std::vector<RecordedMessage>{{2, 20, -2}}));
    EXPECT_FALSE(WaitForPostedMessage(0)) << "nothing left to wake for";
}

TEST(PostedMessages, MessagesForAReleasedWindowAreDropped)
{
    MessageRecorder kept;
    auto released = std::make_unique<MessageRecorder>();
    PostMessage(released->window, 1, 0, 0);
    PostMessage(kept.window, 2, 0, 0);
    released.reset();
    EXPECT_EQ(kept.Take(), (std::vector<RecordedMessage>{{2, 0, 0}}));
}

TEST(PostedMessages, FullQueueRefusesThePost)
{
    MessageRecorder recorder;
    std::size_t posted = 0;
    while (PostMessage(recorder.window, 1, posted, 0))
        ++posted;
    EXPECT_GE(posted, 1000u);
    EXPECT_GE(PostedMessagesLost(), 1u);
    EXPECT_EQ(recorder.Take().size(), posted);
    EXPECT_TRUE(PostMessage(recorder.window, 1, 0, 0)) << "room again once dispatched";
    recorder.Take();
}

TEST(PostedMessages, ThrowingHandlerLeavesTheRestQueuedAndTheLoopAwake)
{
    MessageRecorder recorder;
    const HWND thrower = AllocateHWnd([](TMessage&) { throw std::runtime_error("boom"); });
    PostMessage(thrower, 1, 0, 0);
    PostMessage(recorder.window, 2, 0, 0);
    EXPECT_THROW(DispatchPostedMessages(), std::runtime_error);
    EXPECT_TRUE(WaitForPostedMessage(0));
    EXPECT_EQ(recorder.Take(), (std::vector<RecordedMessage>{{2, 0, 0}}));
    DeallocateHWnd(thrower);
}

TEST(PostedMessages, HandlerMayDispatchAgainAndReleaseItsWindow)
{
    MessageRecorder recorder;
    HWND self = 0;
    self = AllocateHWnd([&](TMessage&) {
        DeallocateHWnd(self);
        DispatchPostedMessages();  // as a modal loop inside a handler does
    });
    PostMessage(self, 1, 0, 0);
    PostMessage(recorder.window, 2, 0, 0);
    PostMessage(self, 3, 0, 0);
    DispatchPostedMessages();
    EXPECT_EQ(recorder.Take(), (std::vector<RecordedMessage>{{2, 0, 0}}));
}

// A handler that opens a message box waits in the box's loop: what it has done so far, and what the
// box's loop handles, counts as handled at once, so that a delivery thread waiting for the program
// is not held back until the box closes.
TEST(PostedMessages, AHandlerInAModalLoopDoesNotHoldBackTheHandledCount)
{
    MessageRecorder recorder;
    bool handledWhileBoxOpen = false;
    bool handledBeforeTheBox = true;
    HWND boxOpener = 0;
    boxOpener = AllocateHWnd([&](TMessage&) {
        PostMessage(recorder.window, 2, 0, 0);  // a note that arrives while the box is open
        const std::uint64_t mark = PostedMessageMark();
        handledBeforeTheBox = WaitForPostedMessagesHandled(mark, std::chrono::nanoseconds::zero());
        DispatchPostedMessages();  // the box's own loop
        handledWhileBoxOpen = WaitForPostedMessagesHandled(mark, std::chrono::nanoseconds::zero());
    });
    PostMessage(boxOpener, 1, 0, 0);
    const std::uint64_t all = PostedMessageMark();
    DispatchPostedMessages();
    EXPECT_FALSE(handledBeforeTheBox) << "the note had not been handled yet";
    EXPECT_TRUE(handledWhileBoxOpen);
    EXPECT_EQ(recorder.Take(), (std::vector<RecordedMessage>{{2, 0, 0}}));
    EXPECT_TRUE(WaitForPostedMessagesHandled(all, std::chrono::nanoseconds::zero()));
    // Counted once: nothing posted later is taken as handled.
    PostMessage(recorder.window, 3, 0, 0);
    EXPECT_FALSE(WaitForPostedMessagesHandled(PostedMessageMark(), std::chrono::nanoseconds::zero()));
    DispatchPostedMessages();
    recorder.Take();
    DeallocateHWnd(boxOpener);
}

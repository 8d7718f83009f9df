// A thread with a message loop of its own: its windows' messages are dispatched there and only
// there, work handed to it runs there, its handlers' errors are told on the thread that made it,
// and a transport waiting for its loop does not wait for the default one.
#include "platform/messages/MessageThread.h"

#include "BusyInCall.h"
#include "HeldMessageThreads.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pumps the default loop (this test's thread) until the condition holds or ten seconds pass.
template <class Condition>
bool PumpUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        WaitForPostedMessage(10);
        DispatchPostedMessages();
    }
    return true;
}

TEST(MessageThread, WindowsBelongToTheThreadThatMadeThem)
{
    TMessageThread midi("test-midi", nullptr);
    std::atomic<int> handledThere{0};
    std::thread::id handledOn;
    HWND theirs = 0;
    midi.Call([&] {
        theirs = AllocateHWnd([&](TMessage&) {
            handledOn = std::this_thread::get_id();
            handledThere.fetch_add(1);
        });
    });
    int handledHere = 0;
    const HWND ours = AllocateHWnd([&](TMessage&) { ++handledHere; });
    EXPECT_EQ(LoopOfWindow(theirs), midi.Loop());
    EXPECT_EQ(LoopOfWindow(ours), DefaultMessageLoop);

    ASSERT_TRUE(PostMessage(theirs, 1, 0, 0));
    ASSERT_TRUE(PostMessage(ours, 1, 0, 0));
    EXPECT_EQ(DispatchPostedMessages(), 1u) << "this thread dispatches only its own loop";
    EXPECT_EQ(handledHere, 1);
    EXPECT_TRUE(WaitForPostedMessagesHandled(midi.Loop(), PostedMessageMark(midi.Loop()), std::chrono::seconds(10)));
    EXPECT_EQ(handledThere.load(), 1);
    std::thread::id threadId;
    midi.Call([&] { threadId = std::this_thread::get_id(); });
    EXPECT_EQ(handledOn, threadId);
    EXPECT_NE(threadId, std::this_thread::get_id());
    midi.Call([&] { DeallocateHWnd(theirs); });
    DeallocateHWnd(ours);
}

TEST(MessageThread, WorkHandedOverRunsThereAndItsErrorComesBack)
{
    TMessageThread midi("test-midi", nullptr);
    bool onThread = false;
    midi.Call([&] { onThread = midi.OnThread(); });
    EXPECT_TRUE(onThread);
    EXPECT_FALSE(midi.OnThread());
    EXPECT_THROW(midi.Call([] { throw std::runtime_error("refused"); }), std::runtime_error);
    // Work that hands over more work, from the thread itself, runs at once instead of waiting.
    int nested = 0;
    midi.Call([&] { midi.Call([&] { ++nested; }); });
    EXPECT_EQ(nested, 1);
}

TEST(MessageThread, AHandlersErrorIsToldOnTheMakersThreadAndTheLoopGoesOn)
{
    std::vector<std::string> told;
    std::thread::id toldOn;
    TMessageThread midi("test-midi", [&](const std::string& error) {
        told.push_back(error);
        toldOn = std::this_thread::get_id();
    });
    std::atomic<int> after{0};
    HWND thrower = 0, counter = 0;
    midi.Call([&] {
        thrower = AllocateHWnd([](TMessage&) { throw std::runtime_error("the output refused a note"); });
        counter = AllocateHWnd([&](TMessage&) { after.fetch_add(1); });
    });
    ASSERT_TRUE(PostMessage(thrower, 1, 0, 0));
    ASSERT_TRUE(PostMessage(counter, 1, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<std::string>{"the output refused a note"});
    EXPECT_EQ(toldOn, std::this_thread::get_id());
    EXPECT_TRUE(WaitForPostedMessagesHandled(midi.Loop(), PostedMessageMark(midi.Loop()), std::chrono::seconds(10)));
    EXPECT_EQ(after.load(), 1) << "the message after the error is still handled";
    midi.Call([&] {
        DeallocateHWnd(thrower);
        DeallocateHWnd(counter);
    });
}

// A flood of errors while the maker is busy with the first: the rest are counted once, let go,
// and never told one by one after it.
TEST(MessageThread, ErrorsThatCameWhileOneWasToldAreCountedAndLetGo)
{
    std::vector<std::string> told;
    std::uint64_t forgotten = 0;
    TMessageThread* self = nullptr;
    TMessageThread midi("test-midi", [&](const std::string& error) {
        told.push_back(error);
        forgotten += self->ForgetUntold();
    });
    self = &midi;
    HWND thrower = 0;
    midi.Call([&] { thrower = AllocateHWnd([](TMessage&) { throw std::runtime_error("the output refused a note"); }); });
    constexpr int Flood = 100;  // more than the ring keeps
    for (int i = 0; i < Flood; ++i)
        ASSERT_TRUE(PostMessage(thrower, 1, 0, 0));
    // The flood is all in before the maker looks (the last error may land just after its message
    // counts as handled, and is then told in its turn): each is told or counted once, and the
    // flood is not told one by one.
    ASSERT_TRUE(WaitForPostedMessagesHandled(midi.Loop(), PostedMessageMark(midi.Loop()), std::chrono::seconds(10)));
    EXPECT_TRUE(PumpUntil([&] { return told.size() + forgotten >= Flood; }))
        << told.size() << " told, " << forgotten << " counted";
    DispatchPostedMessages();
    EXPECT_EQ(told.size() + forgotten, static_cast<std::uint64_t>(Flood)) << "each error is told or counted, once";
    EXPECT_LE(told.size(), 2u);
    midi.Call([&] { DeallocateHWnd(thrower); });
}

TEST(MessageThread, AWaitForItsLoopDoesNotWaitForTheDefaultLoop)
{
    TMessageThread midi("test-midi", nullptr);
    HWND theirs = 0;
    midi.Call([&] { theirs = AllocateHWnd([](TMessage&) {}); });
    const HWND ours = AllocateHWnd([](TMessage&) {});
    ASSERT_TRUE(PostMessage(ours, 1, 0, 0));  // nobody dispatches it while the test waits
    const std::uint64_t defaultMark = PostedMessageMark(DefaultMessageLoop);
    ASSERT_TRUE(PostMessage(theirs, 1, 0, 0));
    EXPECT_TRUE(WaitForPostedMessagesHandled(midi.Loop(), PostedMessageMark(midi.Loop()), std::chrono::seconds(10)));
    EXPECT_FALSE(WaitForPostedMessagesHandled(DefaultMessageLoop, defaultMark, std::chrono::milliseconds(1)));
    DispatchPostedMessages();
    EXPECT_TRUE(WaitForPostedMessagesHandled(DefaultMessageLoop, defaultMark, std::chrono::nanoseconds::zero()));
    midi.Call([&] { DeallocateHWnd(theirs); });
    DeallocateHWnd(ours);
}

// Work handed over while the thread ends still runs, there or on its caller's thread: no call
// waits for ever.
TEST(MessageThread, CallsThatRaceItsEndReturnWithTheirWorkDone)
{
    for (int round = 0; round < 50; ++round) {
        TMessageThread midi("test-midi", nullptr);
        std::atomic<int> done{0};
        std::atomic<bool> started{false};
        constexpr int Calls = 200;
        std::thread caller([&] {
            for (int i = 0; i < Calls; ++i) {
                midi.Call([&] { done.fetch_add(1); });
                started.store(true);
            }
        });
        while (!started.load())
            std::this_thread::yield();
        midi.Stop();
        caller.join();  // hangs on a call whose work was never run
        EXPECT_EQ(done.load(), Calls) << "round " << round;
    }
}

// A bounded call gives up on a thread that does not come to it, and its work never runs; work the
// thread has begun is waited for.
TEST(MessageThread, ABoundedCallIsWithdrawnFromAThreadHeldElsewhere)
{
    TMessageThread midi("test-midi", nullptr);
    BusyInCall busy(midi);
    bool ran = false;
    EXPECT_FALSE(midi.CallWithin([&] { ran = true; }, std::chrono::milliseconds(50)));
    busy.Finish();
    midi.Call([] {});  // the withdrawn message has come up by now
    EXPECT_FALSE(ran);
    bool slow = false;
    EXPECT_TRUE(midi.CallWithin(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            slow = true;
        },
        std::chrono::milliseconds(50)));
    EXPECT_TRUE(slow);
}

// While the thread waits for messages, a delivery thread that takes its turn handles the kinds it
// was given itself, in order, up to the first other kind; the rest, and everything while the
// thread is busy, is the thread's own. The thread is held after it wakes, as a loaded machine's
// scheduler would hold it: the turn does not wait for it.
TEST(MessageThread, ADeliveryThreadHandlesItsMessagesInItsTurnWhileTheThreadWaits)
{
    constexpr UINT Note = 0x3C3, Other = 1;
    static constexpr std::array<UINT, 1> Notes{Note};
    std::vector<std::string> told;
    TMessageThread midi("test-midi", [&](const std::string& error) { told.push_back(error); });
    std::thread::id midiId;
    midi.Call([&] { midiId = std::this_thread::get_id(); });
    std::mutex seenLock;
    std::vector<std::pair<int, std::thread::id>> seen;  // which message, on which thread
    HWND window = 0, thrower = 0;
    midi.Call([&] {
        window = AllocateHWnd([&](TMessage& message) {
            std::lock_guard lock(seenLock);
            seen.emplace_back(static_cast<int>(message.LParam), std::this_thread::get_id());
        });
        thrower = AllocateHWnd([](TMessage&) { throw std::runtime_error("the output refused a note"); });
    });
    const auto seenNow = [&] {
        std::lock_guard lock(seenLock);
        return seen;
    };
    std::optional<HeldMessageThreads> held;
    held.emplace();
    ASSERT_TRUE(PostMessage(window, Note, 0, 1));  // wakes the thread, which the scheduler holds
    ASSERT_TRUE(PumpUntil([] { return HeldMessageThreads::Holding(); }));
    ASSERT_TRUE(PostMessage(window, Note, 0, 2));
    ASSERT_TRUE(PostMessage(window, Other, 0, 3));
    ASSERT_TRUE(PostMessage(window, Note, 0, 4));
    EXPECT_FALSE(DispatchInLoopsTurn(midi.Loop(), Notes)) << "another kind is left to the thread";
    const auto here = std::this_thread::get_id();
    EXPECT_EQ(seenNow(), (std::vector<std::pair<int, std::thread::id>>{{1, here}, {2, here}}));
    EXPECT_TRUE(HeldMessageThreads::Holding()) << "the turn waited for the held thread";
    held.reset();
    ASSERT_TRUE(WaitForPostedMessagesHandled(midi.Loop(), PostedMessageMark(midi.Loop()), std::chrono::seconds(10)));
    EXPECT_EQ(seenNow(), (std::vector<std::pair<int, std::thread::id>>{{1, here}, {2, here}, {3, midiId}, {4, midiId}}));

    // A handler's error ends the turn; it is told on the maker's thread, as the thread's own are.
    held.emplace();
    ASSERT_TRUE(PostMessage(thrower, Note, 0, 0));
    ASSERT_TRUE(PumpUntil([] { return HeldMessageThreads::Holding(); }));
    ASSERT_TRUE(PostMessage(window, Note, 0, 5));
    EXPECT_FALSE(DispatchInLoopsTurn(midi.Loop(), Notes)) << "the messages after the error are the thread's";
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<std::string>{"the output refused a note"});
    held.reset();
    ASSERT_TRUE(WaitForPostedMessagesHandled(midi.Loop(), PostedMessageMark(midi.Loop()), std::chrono::seconds(10)));
    EXPECT_EQ(seenNow().back(), std::make_pair(5, midiId));

    // Held inside its work, the thread keeps its turn: the message waits for it.
    {
        const BusyInCall busy(midi);
        ASSERT_TRUE(PostMessage(window, Note, 0, 6));
        EXPECT_FALSE(DispatchInLoopsTurn(midi.Loop(), Notes));
    }
    ASSERT_TRUE(WaitForPostedMessagesHandled(midi.Loop(), PostedMessageMark(midi.Loop()), std::chrono::seconds(10)));
    EXPECT_EQ(seenNow().back(), std::make_pair(6, midiId));

    // Waiting again, it lends its turn once more: a message posted in a batch is handled here.
    bool handledHere = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!handledHere && std::chrono::steady_clock::now() < giveUp) {
        BeginPostBatch();
        ASSERT_TRUE(PostMessage(window, Note, 0, 7));
        handledHere = DispatchInLoopsTurn(midi.Loop(), Notes);
        EndPostBatch();
        if (!handledHere)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // it was still coming back to wait
    }
    EXPECT_TRUE(handledHere);
    EXPECT_EQ(seenNow().back(), std::make_pair(7, here));
    midi.Call([&] {
        DeallocateHWnd(window);
        DeallocateHWnd(thrower);
    });
}

} // namespace

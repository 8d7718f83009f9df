#include "platform/messages/PostedMessages.h"

#include "platform/memory/Resident.h"
#include "platform/messages/Futex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <utility>
#include <unordered_map>

#include <climits>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

inline namespace keyshaper_platform {

namespace {

struct PostedMessage {
    HWND window;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

#ifdef KS_PLATFORM_TESTING
using HoldFunction = void (*)();
constinit thread_local HoldFunction holdAfterReserving = nullptr;
#endif

// A bounded multi-producer queue (sequence-numbered cells). Each cell stores its sequence number
// minus its index, so the all-zero state is the empty queue and the queue needs no construction
// at run time: the first post from a delivery thread never meets a static-initialisation guard.
class PostedMessageQueue {
public:
    static constexpr std::size_t Capacity = 1 << 14;

    bool Push(const PostedMessage& message) noexcept
    {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & (Capacity - 1)];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire) + (pos & (Capacity - 1));
            const auto diff = static_cast<std::ptrdiff_t>(seq - pos);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
#ifdef KS_PLATFORM_TESTING
                    if (holdAfterReserving)
                        holdAfterReserving();
#endif
                    cell.message = message;
                    cell.sequence.store(pos + 1 - (pos & (Capacity - 1)), std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Where the next post will go: a round dispatches what was posted before it began.
    std::size_t End() const noexcept { return tail_.load(std::memory_order_acquire); }

    // Only the thread that has the loop's turn pops; nothing at or past `end`.
    bool Pop(PostedMessage& message, std::size_t end) noexcept
    {
        const PostedMessage* oldest = Oldest(end);
        if (!oldest)
            return false;
        message = *oldest;
        const std::size_t pos = head_.load(std::memory_order_relaxed);
        head_.store(pos + 1, std::memory_order_relaxed);
        cells_[pos & (Capacity - 1)].sequence.store(pos + Capacity - (pos & (Capacity - 1)), std::memory_order_release);
        return true;
    }

    // The oldest message, if it was posted before `end` and is written; it stays queued.
    const PostedMessage* Oldest(std::size_t end) const noexcept
    {
        const std::size_t pos = head_.load(std::memory_order_relaxed);
        if (static_cast<std::ptrdiff_t>(end - pos) <= 0)
            return nullptr;
        const Cell& cell = cells_[pos & (Capacity - 1)];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire) + (pos & (Capacity - 1));
        if (static_cast<std::ptrdiff_t>(seq - (pos + 1)) < 0)
            return nullptr;
        return &cell.message;
    }

    bool Empty(std::size_t end) const noexcept
    {
        return static_cast<std::ptrdiff_t>(end - head_.load(std::memory_order_relaxed)) <= 0;
    }

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        PostedMessage message;
    };
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::atomic<std::size_t> head_{0};
    std::array<Cell, Capacity> cells_{};
};

// A window's handle names its loop in the top bits, so that a post finds the loop's queue
// without looking anything up.
constexpr unsigned LoopShift = 24;
constexpr HWND SerialMask = (HWND{1} << LoopShift) - 1;

// Who dispatches a loop: its own thread while it runs (Busy, also before it first waits and after
// it ended), a delivery thread while the loop's thread waits for messages (Lent, then Taken; Awaited
// when the loop's thread woke meanwhile and sleeps until the turn comes back).
enum LoopTurn : std::uint32_t { TurnBusy, TurnLent, TurnTaken, TurnAwaited };

// One loop: its queue, its wake-up, the count of what its handlers have finished, its turn.
struct MessageLoop {
    PostedMessageQueue queue;
    std::atomic<bool> wakePending{false};
    // Messages dispatched, their handlers returned; the low half is the futex word waiters sleep on.
    std::atomic<std::uint64_t> handled{0};
    std::atomic<std::uint32_t> handledWord{0};
    std::atomic<std::uint64_t> awaitedMark{0};  // 0: nobody waits
    std::atomic<bool> taken{false};
    std::atomic<std::uint32_t> turn{TurnBusy};
    // Where a handler's error goes when a delivery thread ran it.
    std::atomic<LoopTurnErrors> turnErrors{nullptr};
    std::atomic<void*> turnErrorsContext{nullptr};
};

constinit std::array<MessageLoop, MaxMessageLoops> loops{};
constinit std::atomic<std::uint64_t> lostPosts{0};

// A delivery thread's batch: its own posts wake their loops once, when the batch ends. Kept per
// thread, so that no other thread's post can meet the end of a batch and be left unannounced.
// Initial-exec: the library is loaded with the program, and a delivery thread's first post must
// not reach the dynamic loader.
constinit thread_local int batchDepth __attribute__((tls_model("initial-exec"))) = 0;
constinit thread_local unsigned deferredWakes __attribute__((tls_model("initial-exec"))) = 0;  // a bit per loop
static_assert(MaxMessageLoops <= sizeof(unsigned) * CHAR_BIT);

void CountHandled(MessageLoop& loop) noexcept
{
    const std::uint64_t now = loop.handled.fetch_add(1) + 1;
    loop.handledWord.store(static_cast<std::uint32_t>(now));
    if (const std::uint64_t mark = loop.awaitedMark.load(); mark != 0 && now >= mark)
        FutexWakeAll(loop.handledWord);
}

// The eventfds exist from library load on, before any thread can post. The queues are made
// resident then too: a realtime thread that posts or dispatches must not meet a page's first
// touch (a fault, which waits for the process's memory map) in the middle of a cycle.
const std::array<int, MaxMessageLoops> wakeFds = [] {
    std::array<int, MaxMessageLoops> fds{};
    for (int& fd : fds)
        fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    KeepResident(&loops, sizeof loops);
    return fds;
}();

void Wake(TMessageLoop loop) noexcept
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[loop], &one, sizeof one);
}

class WindowTable {
public:
    HWND Add(TMessageLoop loop, TWndMethod handler)
    {
        std::lock_guard lock(mutex_);
        const HWND window = loop << LoopShift | (next_++ & SerialMask);
        handlers_.emplace(window, std::make_shared<TWndMethod>(std::move(handler)));
        return window;
    }
    void Remove(HWND window)
    {
        std::lock_guard lock(mutex_);
        handlers_.erase(window);
    }
    // A copy, so that a handler may release its own window or dispatch again from a modal loop.
    std::shared_ptr<TWndMethod> Find(HWND window)
    {
        std::lock_guard lock(mutex_);
        const auto it = handlers_.find(window);
        return it == handlers_.end() ? nullptr : it->second;
    }

    // For a delivery thread in the loop's turn, which never waits for the lock: while it holds
    // it, no window comes or goes, so the handler it finds stays.
    bool TryHold() noexcept { return mutex_.try_lock(); }
    void LetGo() noexcept { mutex_.unlock(); }
    const TWndMethod* FindWhileHeld(HWND window) const noexcept
    {
        const auto it = handlers_.find(window);
        return it == handlers_.end() ? nullptr : it->second.get();
    }

private:
    std::mutex mutex_;
    std::unordered_map<HWND, std::shared_ptr<TWndMethod>> handlers_;
    HWND next_ = 1;
};

// A table per loop: a loop's dispatch never meets another loop's thread making windows.
WindowTable& Windows(TMessageLoop loop)
{
    static std::array<WindowTable, MaxMessageLoops> windows;
    return windows[loop];
}

// Initial-exec, as above: a delivery thread that takes a loop's turn reads and sets them.
constinit thread_local TMessageLoop currentLoop __attribute__((tls_model("initial-exec"))) = DefaultMessageLoop;
// The message whose handler is running on this thread, if it is not counted yet.
constinit thread_local bool* runningUncounted __attribute__((tls_model("initial-exec"))) = nullptr;
constinit thread_local MessageLoop* runningLoop __attribute__((tls_model("initial-exec"))) = nullptr;

// Runs one message's handler and counts it handled, even when the handler throws: it will not be
// called again for it.
void Dispatch(MessageLoop& loop, const PostedMessage& posted, const TWndMethod* handler)
{
    struct Handled {
        MessageLoop& loop;
        bool counted = false;
        bool* outer = std::exchange(runningUncounted, &counted);
        MessageLoop* outerLoop = std::exchange(runningLoop, &loop);
        ~Handled()
        {
            runningUncounted = outer;
            runningLoop = outerLoop;
            if (!counted)
                CountHandled(loop);
        }
    } handled{loop};
    if (handler) {
        TMessage message{posted.msg, posted.wParam, posted.lParam, 0};
        (*handler)(message);
    }
}

// The start of a round: the loop's wake-up is taken, so that every post from now on announces
// itself; the round ends at what was posted before.
std::size_t BeginRound(TMessageLoop index) noexcept
{
    MessageLoop& loop = loops[index];
    std::uint64_t ignored;
    [[maybe_unused]] const ssize_t n = ::read(wakeFds[index], &ignored, sizeof ignored);
    loop.wakePending.exchange(false, std::memory_order_acq_rel);
    return loop.queue.End();
}

} // namespace

TMessageLoop OpenMessageLoop()
{
    for (TMessageLoop loop = 1; loop < MaxMessageLoops; ++loop)
        if (!loops[loop].taken.exchange(true))
            return loop;
    throw std::runtime_error("no message loop is free");
}

void EnterMessageLoop(TMessageLoop loop) noexcept { currentLoop = loop < MaxMessageLoops ? loop : DefaultMessageLoop; }

void CloseMessageLoop(TMessageLoop loop) noexcept
{
    if (loop != DefaultMessageLoop && loop < MaxMessageLoops)
        loops[loop].taken.store(false);
}

TMessageLoop CurrentMessageLoop() noexcept { return currentLoop; }

TMessageLoop LoopOfWindow(HWND window) noexcept
{
    const TMessageLoop loop = window >> LoopShift;
    return loop < MaxMessageLoops ? loop : DefaultMessageLoop;
}

HWND AllocateHWnd(TWndMethod handler) { return Windows(currentLoop).Add(currentLoop, std::move(handler)); }

void DeallocateHWnd(HWND window) { Windows(LoopOfWindow(window)).Remove(window); }

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    const TMessageLoop index = LoopOfWindow(window);
    MessageLoop& loop = loops[index];
    if (!loop.queue.Push(PostedMessage{window, msg, wParam, lParam})) {
        lostPosts.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // One wake-up per round: the loop clears the flag before it drains, so the post that finds it
    // clear is the one that announces itself (at the end of its own batch, if it is in one).
    if (!loop.wakePending.exchange(true, std::memory_order_acq_rel)) {
        if (batchDepth > 0)
            deferredWakes |= 1u << index;
        else
            Wake(index);
    }
    return true;
}

void PostedMessageHandlerWaits() noexcept
{
    if (runningUncounted && !std::exchange(*runningUncounted, true))
        CountHandled(*runningLoop);
}

std::size_t DispatchPostedMessages()
{
    // Called again from inside a handler, that handler is in a modal loop (a message box): it
    // gets no further until the box closes, so the delivery thread is not held back by it.
    PostedMessageHandlerWaits();

    const TMessageLoop index = currentLoop;
    MessageLoop& loop = loops[index];
    const std::size_t end = BeginRound(index);

    // Messages posted while we dispatch wait for the next round, so one round always ends; their
    // posters found the flag clear and announce them. A cell reserved but not yet written is
    // announced by its poster once written: the round does not wait or spin for it. Only a
    // handler that threw leaves messages nobody will announce.
    struct WakeAgainIfThrown {
        TMessageLoop index;
        bool finished = false;
        ~WakeAgainIfThrown()
        {
            if (!finished)
                Wake(index);
        }
    } guard{index};

    std::size_t dispatched = 0;
    PostedMessage posted;
    while (loop.queue.Pop(posted, end)) {
        ++dispatched;
        Dispatch(loop, posted, Windows(index).Find(posted.window).get());
    }
    guard.finished = true;
    return dispatched;
}

void LendLoopTurn(TMessageLoop index, LoopTurnErrors errors, void* context) noexcept
{
    MessageLoop& loop = loops[index % MaxMessageLoops];
    loop.turnErrors.store(errors, std::memory_order_relaxed);
    loop.turnErrorsContext.store(context, std::memory_order_relaxed);
    loop.turn.store(TurnLent, std::memory_order_release);
}

void HoldLoopTurn(TMessageLoop index) noexcept
{
    std::atomic<std::uint32_t>& turn = loops[index % MaxMessageLoops].turn;
    for (;;) {
        std::uint32_t state = turn.load(std::memory_order_acquire);
        if (state == TurnBusy)
            return;
        if (state == TurnLent) {
            if (turn.compare_exchange_weak(state, TurnBusy, std::memory_order_acq_rel))
                return;
            continue;
        }
        if (state == TurnTaken && !turn.compare_exchange_weak(state, TurnAwaited, std::memory_order_acq_rel))
            continue;
        FutexWait(turn, TurnAwaited, std::nullopt);
    }
}

bool DispatchInLoopsTurn(TMessageLoop index, std::span<const UINT> kinds) noexcept
{
    if (index >= MaxMessageLoops)
        return false;
    MessageLoop& loop = loops[index];
    std::uint32_t lent = TurnLent;
    if (!loop.turn.compare_exchange_strong(lent, TurnTaken, std::memory_order_acq_rel))
        return false;
    WindowTable& windows = Windows(index);
    bool all = false;
    if (windows.TryHold()) {
        const TMessageLoop outerLoop = std::exchange(currentLoop, index);
        // This thread's own posts to the loop are the round's now: it owes the loop no wake-up.
        deferredWakes &= ~(1u << index);
        const std::size_t end = BeginRound(index);
        try {
            while (const PostedMessage* oldest = loop.queue.Oldest(end)) {
                if (std::find(kinds.begin(), kinds.end(), oldest->msg) == kinds.end())
                    break;
                PostedMessage posted;
                loop.queue.Pop(posted, end);
                Dispatch(loop, posted, windows.FindWhileHeld(posted.window));
            }
        } catch (const std::exception& e) {
            if (const LoopTurnErrors tell = loop.turnErrors.load(std::memory_order_relaxed))
                tell(loop.turnErrorsContext.load(std::memory_order_relaxed), e.what());
        } catch (...) {
            if (const LoopTurnErrors tell = loop.turnErrors.load(std::memory_order_relaxed))
                tell(loop.turnErrorsContext.load(std::memory_order_relaxed), nullptr);
        }
        all = loop.queue.Empty(end);
        // What the turn left (another kind, a handler that threw, a cell not yet written) is the
        // loop's own thread's to dispatch: it is woken for it.
        if (!all)
            Wake(index);
        currentLoop = outerLoop;
        windows.LetGo();
    }
    if (loop.turn.exchange(TurnLent, std::memory_order_acq_rel) == TurnAwaited)
        FutexWakeAll(loop.turn);
    return all;
}

int PostedMessageFd() { return wakeFds[currentLoop]; }

int PostedMessageFd(TMessageLoop loop) { return loop < MaxMessageLoops ? wakeFds[loop] : -1; }

void BeginPostBatch() noexcept { ++batchDepth; }

void EndPostBatch() noexcept
{
    if (batchDepth == 0 || --batchDepth != 0)
        return;
    for (TMessageLoop index = 0; index < MaxMessageLoops; ++index)
        if (deferredWakes & (1u << index))
            Wake(index);
    deferredWakes = 0;
}

std::uint64_t PostedMessageMark(TMessageLoop loop) noexcept { return loops[loop % MaxMessageLoops].queue.End(); }

std::uint64_t PostedMessageMark() noexcept { return PostedMessageMark(currentLoop); }

bool WaitForPostedMessagesHandled(TMessageLoop index, std::uint64_t mark, std::chrono::nanoseconds limit) noexcept
{
    MessageLoop& loop = loops[index % MaxMessageLoops];
    if (loop.handled.load() >= mark)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A short spin first: a program that answers at once is faster than a sleep and a wake.
    for (int i = 0; i < 200; ++i) {
        if (loop.handled.load() >= mark)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    loop.awaitedMark.store(mark);
    bool done = false;
    for (;;) {
        const std::uint32_t word = loop.handledWord.load();
        if ((done = loop.handled.load() >= mark))
            break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        FutexWait(loop.handledWord, word, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    }
    loop.awaitedMark.store(0);
    return done;
}

bool WaitForPostedMessagesHandled(std::uint64_t mark, std::chrono::nanoseconds limit) noexcept
{
    return WaitForPostedMessagesHandled(currentLoop, mark, limit);
}

#ifdef KS_PLATFORM_TESTING
bool WaitForPostedMessage(int timeoutMs)
{
    pollfd fd{wakeFds[currentLoop], POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs) > 0;
}

std::size_t PostedMessagesPending()
{
    std::size_t pending = 0;
    for (const MessageLoop& loop : loops) {
        const std::uint64_t posted = loop.queue.End();
        const std::uint64_t handled = loop.handled.load();
        pending += posted > handled ? static_cast<std::size_t>(posted - handled) : 0;
    }
    return pending;
}

std::uint64_t PostedMessagesLost() { return lostPosts.load(std::memory_order_relaxed); }

void HoldPostsAfterReserving(void (*hold)()) noexcept { holdAfterReserving = hold; }
#endif

} // namespace keyshaper_platform

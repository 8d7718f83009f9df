#include "platform/messages/PostedMessages.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <unordered_map>

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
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

    std::size_t Size() const noexcept
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        return tail > head ? tail - head : 0;
    }

    // Where the next post will go: a round dispatches what was posted before it began.
    std::size_t End() const noexcept { return tail_.load(std::memory_order_acquire); }

    // Only the program's thread pops; nothing at or past `end`.
    bool Pop(PostedMessage& message, std::size_t end) noexcept
    {
        const std::size_t pos = head_.load(std::memory_order_relaxed);
        if (static_cast<std::ptrdiff_t>(end - pos) <= 0)
            return false;
        Cell& cell = cells_[pos & (Capacity - 1)];
        const std::size_t seq = cell.sequence.load(std::memory_order_acquire) + (pos & (Capacity - 1));
        if (static_cast<std::ptrdiff_t>(seq - (pos + 1)) < 0)
            return false;
        message = cell.message;
        head_.store(pos + 1, std::memory_order_relaxed);
        cell.sequence.store(pos + Capacity - (pos & (Capacity - 1)), std::memory_order_release);
        return true;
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

constinit PostedMessageQueue queue;
constinit std::atomic<bool> wakePending{false};
constinit std::atomic<std::uint64_t> lostPosts{0};

// A delivery thread's batch: its posts wake the program once, when the batch ends.
constinit std::atomic<int> batches{0};
constinit std::atomic<bool> wakeDeferred{false};

// Messages dispatched, their handlers returned; the low half is the futex word waiters sleep on.
constinit std::atomic<std::uint64_t> handled{0};
constinit std::atomic<std::uint32_t> handledWord{0};
constinit std::atomic<std::uint64_t> awaitedMark{0};  // 0: nobody waits

long Futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value, const timespec* timeout) noexcept
{
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation | FUTEX_PRIVATE_FLAG, value, timeout,
                     nullptr, 0);
}

void CountHandled() noexcept
{
    const std::uint64_t now = handled.fetch_add(1) + 1;
    handledWord.store(static_cast<std::uint32_t>(now));
    if (const std::uint64_t mark = awaitedMark.load(); mark != 0 && now >= mark)
        Futex(handledWord, FUTEX_WAKE, INT32_MAX, nullptr);
}

// The eventfd exists from library load on, before any thread can post.
const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

void Wake() noexcept
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

class WindowTable {
public:
    HWND Add(TWndMethod handler)
    {
        std::lock_guard lock(mutex_);
        const HWND window = next_++;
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

private:
    std::mutex mutex_;
    std::unordered_map<HWND, std::shared_ptr<TWndMethod>> handlers_;
    HWND next_ = 1;
};

WindowTable& Windows()
{
    static WindowTable windows;
    return windows;
}

} // namespace

HWND AllocateHWnd(TWndMethod handler) { return Windows().Add(std::move(handler)); }

void DeallocateHWnd(HWND window) { Windows().Remove(window); }

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (!queue.Push(PostedMessage{window, msg, wParam, lParam})) {
        lostPosts.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // One wake-up per batch: the loop clears the flag before it drains.
    if (!wakePending.exchange(true, std::memory_order_acq_rel)) {
        if (batches.load() > 0)
            wakeDeferred.store(true);
        else
            Wake();
    }
    return true;
}

namespace {

// The message whose handler is running on the program's thread, if it is not counted yet.
bool* runningUncounted = nullptr;

} // namespace

void PostedMessageHandlerWaits() noexcept
{
    if (runningUncounted && !std::exchange(*runningUncounted, true))
        CountHandled();
}

std::size_t DispatchPostedMessages()
{
    // Called again from inside a handler, that handler is in a modal loop (a message box): it
    // gets no further until the box closes, so the delivery thread is not held back by it.
    PostedMessageHandlerWaits();

    std::uint64_t ignored;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &ignored, sizeof ignored);
    wakePending.exchange(false, std::memory_order_acq_rel);

    // Messages posted while we dispatch wait for the next round, so one round always ends.
    struct WakeAgainUnlessDrained {
        bool drained = false;
        ~WakeAgainUnlessDrained()
        {
            if (!drained)
                Wake();
        }
    } guard;

    const std::size_t end = queue.End();
    std::size_t dispatched = 0;
    PostedMessage posted;
    while (queue.Pop(posted, end)) {
        ++dispatched;
        // Counted handled even when the handler throws: it will not be called again for it.
        struct Handled {
            bool counted = false;
            bool* outer = std::exchange(runningUncounted, &counted);
            ~Handled()
            {
                runningUncounted = outer;
                if (!counted)
                    CountHandled();
            }
        } handled;
        if (const auto handler = Windows().Find(posted.window)) {
            TMessage message{posted.msg, posted.wParam, posted.lParam, 0};
            (*handler)(message);
        }
    }
    guard.drained = queue.Size() == 0;
    return dispatched;
}

int PostedMessageFd() { return wakeFd; }

void BeginPostBatch() noexcept { batches.fetch_add(1); }

void EndPostBatch() noexcept
{
    if (batches.fetch_sub(1) == 1 && wakeDeferred.exchange(false))
        Wake();
}

std::uint64_t PostedMessageMark() noexcept { return queue.End(); }

bool WaitForPostedMessagesHandled(std::uint64_t mark, std::chrono::nanoseconds limit) noexcept
{
    if (handled.load() >= mark)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A short spin first: a program that answers at once is faster than a sleep and a wake.
    for (int i = 0; i < 200; ++i) {
        if (handled.load() >= mark)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    awaitedMark.store(mark);
    bool done = false;
    for (;;) {
        const std::uint32_t word = handledWord.load();
        if ((done = handled.load() >= mark))
            break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        Futex(handledWord, FUTEX_WAIT, word, &timeout);
    }
    awaitedMark.store(0);
    return done;
}

bool WaitForPostedMessage(int timeoutMs)
{
    pollfd fd{wakeFd, POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs) > 0;
}

std::size_t PostedMessagesPending() { return queue.Size(); }

std::uint64_t PostedMessagesLost() { return lostPosts.load(std::memory_order_relaxed); }

} // namespace keyshaper_platform

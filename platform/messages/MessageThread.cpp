/*
 * Runs a thread with a message loop of its own and lets other threads have a function run on it
 * while they wait for the outcome. The function goes into one of a set of records, whose index is
 * posted to the thread's window, and the record's state word settles between caller and thread who
 * may touch it. Errors thrown while messages are dispatched travel the other way, through a ring
 * of slots emptied by a second window made in the constructor. Once the thread has ended, work
 * runs on the caller's own thread instead.
 */
#include "platform/messages/MessageThread.h"

#include "platform/messages/Futex.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

inline namespace keyshaper_platform {

namespace {

constexpr UINT RunWork = WM_USER + 1;
constexpr UINT End = WM_USER + 2;
constexpr UINT ErrorsWaiting = WM_USER + 3;

// A record goes Free, Waiting, Taken, Done and back to Free, or from Waiting to Withdrawn to Free
// when its caller gives up. Caller and thread both leave Waiting by compare-and-exchange, so just
// one of them wins.
enum WorkState : std::uint32_t { Free, Waiting, Taken, Done, Withdrawn };

#ifdef KS_PLATFORM_TESTING
std::atomic<void (*)()> holdAfterWaking{nullptr};
#endif

} // namespace

TMessageThread::TMessageThread(const char* name, std::function<void(const std::string&)> tell)
    : tell_(std::move(tell)), loop_(OpenMessageLoop())
{
    maker_ = AllocateHWnd([this](TMessage&) { TellKept(); });
    std::atomic<bool> started{false};
    thread_ = std::thread([this, name, &started] {
        EnterMessageLoop(loop_);
        ::pthread_setname_np(::pthread_self(), name);
        threadId_.store(::gettid());
        worker_ = AllocateHWnd([this](TMessage& message) {
            if (message.Msg == End) {
                ending_.store(true);
            } else if (message.Msg == RunWork) {
                Work& work = records_[static_cast<std::size_t>(message.LParam) % records_.size()];
                std::uint32_t waiting = Waiting;
                if (!work.state.compare_exchange_strong(waiting, Taken)) {
                    work.state.store(Free);  // withdrawn: its caller has gone
                    return;
                }
                try {
                    (*work.work)();
                } catch (...) {
                    work.error = std::current_exception();
                }
                // The wake comes after Done is stored, so a caller about to sleep finds the word
                // changed. By then the caller may have freed the record and another may hold it; a
                // stray wake does no harm, as waiters read the state again.
                std::atomic<std::uint32_t>& state = work.state;
                state.store(Done);
                FutexWakeAll(state);
            }
        });
        running_.store(true);
        started.store(true);
        started.notify_one();
        Run();
        // Work posted before the end, or by a caller that saw the thread running just before it
        // ended, still runs here; a caller that looks from now on runs its work itself.
        running_.store(false);
        do
            DispatchPostedMessages();
        while (posting_.load() != 0);
        DispatchPostedMessages();
        DeallocateHWnd(worker_);
    });
    // Until the thread has set worker_ and running_, a call would find no window to post to.
    started.wait(false);
}

TMessageThread::~TMessageThread()
{
    Stop();
    // A call that saw the thread end returns after running its work itself.
    while (calling_.load() != 0)
        std::this_thread::yield();
    DeallocateHWnd(maker_);
    CloseMessageLoop(loop_);
}

void TMessageThread::Stop()
{
    if (!thread_.joinable() || OnThread())
        return;
    // The join below would wait forever if End were lost, so a refused post is tried again.
    while (!PostMessage(worker_, End, 0, 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread_.join();
}

bool TMessageThread::OnThread() const noexcept { return thread_.get_id() == std::this_thread::get_id(); }

void TMessageThread::Run()
{
    const int fd = PostedMessageFd(loop_);
    // While the thread waits, a delivery thread may handle its input in its stead (its turn).
    const LoopTurnErrors keep = [](void* self, const char* error) noexcept { static_cast<TMessageThread*>(self)->Keep(error); };
    while (!ending_.load()) {
        pollfd ready{fd, POLLIN, 0};
        LendLoopTurn(loop_, keep, this);
        const int woken = ::poll(&ready, 1, -1);
#ifdef KS_PLATFORM_TESTING
        if (const auto hold = holdAfterWaking.load())
            hold();
#endif
        HoldLoopTurn(loop_);
        if (woken < 0)
            continue;  // a signal: look again
        try {
            DispatchPostedMessages();
        } catch (const std::exception& e) {
            Keep(e.what());
        } catch (...) {
            Keep(nullptr);
        }
    }
}

void TMessageThread::Call(const std::function<void()>& work)
{
    Hand(work, std::chrono::nanoseconds::max());
}

bool TMessageThread::CallWithin(const std::function<void()>& work, std::chrono::nanoseconds bound)
{
    return Hand(work, bound);
}

bool TMessageThread::Hand(const std::function<void()>& work, std::chrono::nanoseconds bound)
{
    using Clock = std::chrono::steady_clock;
    calling_.fetch_add(1);
    struct Leaving {
        std::atomic<int>& calling;
        ~Leaving() { calling.fetch_sub(1); }
    } leaving{calling_};
    const bool bounded = bound != std::chrono::nanoseconds::max();
    const auto deadline = bounded ? Clock::now() + bound : Clock::time_point::max();
    // Counted before running_ is read, while the ending thread clears running_ before it reads the
    // count. So either this call sees the thread ended, or the thread keeps dispatching until the
    // message is posted.
    posting_.fetch_add(1);
    struct Posted {
        std::atomic<int>& posting;
        bool done = false;
        void operator()() { if (!std::exchange(done, true)) posting.fetch_sub(1); }
        ~Posted() { (*this)(); }
    } posted{posting_};
    if (OnThread() || !running_.load()) {
        posted();
        work();
        return true;
    }
    // A free record; all taken (callers that gave up on a thread that does not come back): wait.
    Work* record = nullptr;
    std::size_t index = 0;
    while (!record) {
        for (index = 0; index < records_.size(); ++index) {
            std::uint32_t free = Free;
            if (records_[index].state.compare_exchange_strong(free, Waiting)) {
                record = &records_[index];
                break;
            }
        }
        if (!record) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Only the pointer is handed over: the caller's function stays alive because this call returns
    // only after Done, or after a withdrawal that keeps the thread from touching it.
    record->work = &work;
    record->error = nullptr;
    // A full queue empties as the thread works: the caller is the one that waits.
    while (!PostMessage(worker_, RunWork, 0, static_cast<LPARAM>(index)))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    posted();
    for (;;) {
        const std::uint32_t state = record->state.load();
        if (state == Done)
            break;
        std::optional<std::chrono::nanoseconds> limit;
        // The bound covers only the wait for the work to begin. Once Taken, the work may be using
        // the caller's variables, so the caller stays until Done. If the thread takes the record
        // just as the deadline passes, the exchange fails, the futex wait returns at once because
        // the word is no longer Waiting, and the next round waits without limit.
        if (bounded && state == Waiting) {
            const auto left = deadline - Clock::now();
            std::uint32_t waiting = Waiting;
            if (left <= Clock::duration::zero() && record->state.compare_exchange_strong(waiting, Withdrawn))
                return false;  // the thread lets the record go when it comes to the message
            limit = std::chrono::duration_cast<std::chrono::nanoseconds>(left);
        }
        FutexWait(record->state, state, limit);
    }
    const std::exception_ptr error = std::exchange(record->error, nullptr);
    record->state.store(Free);
    if (error)
        std::rethrow_exception(error);
    return true;
}

void TMessageThread::Keep(const char* error) noexcept
{
    const std::size_t written = errorsWritten_.load(std::memory_order_relaxed);
    // A full ring drops the new error and counts it, so a slot not yet read is never overwritten.
    if (written - errorsRead_.load(std::memory_order_acquire) >= ErrorSlots) {
        errorsNotTold_.fetch_add(1);
        return;
    }
    std::array<char, ErrorLength>& slot = errors_[written % ErrorSlots];
    const std::size_t n = error ? ::strnlen(error, ErrorLength - 1) : 0;
    if (n > 0)
        std::memcpy(slot.data(), error, n);
    slot[n] = '\0';
    errorsWritten_.store(written + 1, std::memory_order_release);
    PostMessage(maker_, ErrorsWaiting, 0, 0);
}

std::uint64_t TMessageThread::ForgetUntold() noexcept
{
    const std::size_t written = errorsWritten_.load(std::memory_order_acquire);
    const std::size_t waiting = written - errorsRead_.load(std::memory_order_relaxed);
    errorsRead_.store(written, std::memory_order_release);
    const std::uint64_t notTold = errorsNotTold_.load();
    // Only drops since the last call count: with 3 errors waiting, 5 dropped in all and 2 of those
    // reported before, the result is 3 + 3 = 6, and an immediate second call gives 0.
    const std::uint64_t lost = notTold - notToldForgotten_;
    notToldForgotten_ = notTold;
    return waiting + lost;
}

void TMessageThread::TellKept()
{
    for (;;) {
        const std::size_t read = errorsRead_.load(std::memory_order_relaxed);
        if (read == errorsWritten_.load(std::memory_order_acquire))
            return;
        const std::string error(errors_[read % ErrorSlots].data());
        // The text is copied before the slot is given back, since Keep may refill it at once.
        errorsRead_.store(read + 1, std::memory_order_release);
        if (tell_)
            tell_(error);
    }
}

#ifdef KS_PLATFORM_TESTING
void HoldMessageThreadsAfterWaking(void (*hold)()) noexcept { holdAfterWaking.store(hold); }
#endif

} // namespace keyshaper_platform

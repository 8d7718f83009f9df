/*
 * Runs a message loop on a thread of its own and carries traffic both ways between it and its
 * maker. Work goes in as a pointer posted to worker_, and the caller sleeps on the record's flag
 * until it is done. What other handlers throw comes back through a ring of fixed slots, with a
 * post to maker_ as the signal to read it. The constructor returns once worker_ exists, and the
 * destructor posts End, joins, and only then gives up the maker's window and the loop.
 */
#include "platform/messages/MessageThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

inline namespace keyshaper_platform {

namespace {

constexpr UINT RunWork = WM_USER + 1;
constexpr UINT End = WM_USER + 2;
constexpr UINT ErrorsWaiting = WM_USER + 3;

} // namespace

struct TMessageThread::Work {
    const std::function<void()>* work;
    std::exception_ptr error;
    std::atomic<bool> done{false};
};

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
                auto* work = reinterpret_cast<Work*>(message.LParam);
                try {
                    (*work->work)();
                } catch (...) {
                    // Kept for the caller to rethrow, so an error in the work does not reach Run's
                    // handlers or the ring.
                    work->error = std::current_exception();
                }
                work->done.store(true);
                work->done.notify_one();
            }
        });
        running_.store(true);
        started.store(true);
        started.notify_one();
        Run();
        DeallocateHWnd(worker_);
    });
    // The lambda holds a reference to this local flag, and Call and the destructor post to
    // worker_, so both must wait for the thread to get this far.
    started.wait(false);
}

TMessageThread::~TMessageThread()
{
    while (!PostMessage(worker_, End, 0, 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread_.join();
    DeallocateHWnd(maker_);
    CloseMessageLoop(loop_);
}

bool TMessageThread::OnThread() const noexcept { return thread_.get_id() == std::this_thread::get_id(); }

void TMessageThread::Run()
{
    const int fd = PostedMessageFd(loop_);
    while (!ending_.load()) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0)
            continue;  // a signal: look again
        try {
            DispatchPostedMessages();
        } catch (const std::exception& e) {
            Keep(e.what());
        } catch (...) {
            Keep(nullptr);
        }
    }
    running_.store(false);
}

void TMessageThread::Call(const std::function<void()>& work)
{
    // Posting from the thread itself would wait for a message that only this thread can dispatch.
    if (OnThread() || !running_.load()) {
        work();
        return;
    }
    Work record{&work, nullptr};
    // A full queue empties as the thread works: the caller is the one that waits.
    while (!PostMessage(worker_, RunWork, 0, reinterpret_cast<LPARAM>(&record)))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    record.done.wait(false);
    if (record.error)
        std::rethrow_exception(record.error);
}

void TMessageThread::Keep(const char* error) noexcept
{
    const std::size_t written = errorsWritten_.load(std::memory_order_relaxed);
    // The counters only grow, so their difference is the number waiting: with 18 written and 2
    // read, 16 wait and the new error is counted but not stored.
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
    // Skips the reader to the last error seen; with 5 written, 2 read and 1 newly lost, the result
    // is 4.
    errorsRead_.store(written, std::memory_order_release);
    const std::uint64_t notTold = errorsNotTold_.load();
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
        // The text is copied out first, because this store lets the writer reuse the slot;
        // advancing before tell_ means an error is not told twice if tell_ throws.
        errorsRead_.store(read + 1, std::memory_order_release);
        if (tell_)
            tell_(error);
    }
}

} // namespace keyshaper_platform

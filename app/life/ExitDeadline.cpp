#include "app/life/ExitDeadline.h"

#include "app/life/MountOf.h"
#include "platform/files/FileCall.h"
#include "platform/sysutils/Messages.h"
#include "platform/sysutils/ProgramLog.h"
#include "platform/sysutils/StrToInt.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <algorithm>
#include <array>
#include <thread>

#include <poll.h>
#include <time.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

enum Armed : int { None, ByProgram, BySignal };

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Shared by the program's threads and the deadline's; none of them ever waits for another here.
std::atomic<int> armed{None};
std::atomic<int> statusAtDeadline{1};
std::atomic<int> stage{static_cast<int>(ExitDeadline::Stage::StartingUp)};
std::atomic<int> signalFd{-1};
std::atomic<bool> signalled{false};
std::atomic<Clock::rep> deadline{0};  // since the clock's epoch; 0: none
std::atomic<int> wakeFd{-1};           // tells the deadline's thread that the bound moved, or a signal came
std::array<char, 4096> folderToRemove{};  // written before folderSet, read after it
std::atomic<bool> folderSet{false};
volatile std::sig_atomic_t signalPending = 0;
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t EndingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : EndingSignals)
        sigaddset(&set, signal);
    return set;
}

// Runs on the deadline's thread, where alone the signals are not blocked: it only wakes the loop.
void OnEndingSignal(int)
{
    const int saved = errno;
    signalPending = 1;
    if (const int fd = wakeFd.load(); fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    errno = saved;
}

void WakeDeadline()
{
    if (const int fd = wakeFd.load(); fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
}

void StartBound(int exitStatus, Armed by)
{
    statusAtDeadline.store(exitStatus);
    armed.store(by);
    deadline.store((Clock::now() + std::chrono::seconds(ExitDeadline::Seconds)).time_since_epoch().count());
    WakeDeadline();
}

// At the bound nothing may hold the end, stderr included (a full pipe, a stopped terminal): each
// piece waits for room a short while at most, and what finds none goes unsaid.
void Say(std::string_view text)
{
    constexpr std::size_t Piece = 512;  // below PIPE_BUF: a pipe with room takes it whole
    const auto bound = Clock::now() + std::chrono::milliseconds(300);
    while (!text.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(bound - Clock::now()).count();
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        if (left <= 0 || ::poll(&out, 1, static_cast<int>(left)) <= 0 || !(out.revents & POLLOUT))
            return;
        const ssize_t n = ::write(STDERR_FILENO, text.data(), std::min(text.size(), Piece));
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The last chance, armed while the end is told: should a write hold the thread all the same, the
// process is killed a second later. Let go before the end itself, which keeps its status.
class LastChance {
public:
    LastChance()
    {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGKILL;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
            return;  // then the bounded writes alone keep the bound
        armed_ = true;
        itimerspec once{};
        once.it_value.tv_sec = 1;
        static_cast<void>(::timer_settime(timer_, 0, &once, nullptr));
    }
    ~LastChance()
    {
        if (armed_)
            static_cast<void>(::timer_delete(timer_));
    }
    LastChance(const LastChance&) = delete;
    LastChance& operator=(const LastChance&) = delete;

private:
    timer_t timer_{};
    bool armed_ = false;
};

const char* Doing(FileCallKind kind)
{
    switch (kind) {
    case FileCallKind::Reading: return "reading";
    case FileCallKind::Listing: return "listing";
    case FileCallKind::Writing: return "writing";
    case FileCallKind::Locking: return "taking the lock in";
    }
    return "using";
}

void TellWhyItEnds();

[[noreturn]] void EndAtDeadline()
{
    static_assert(ExitDeadline::Seconds == 2, "the messages name the bound");
    TellWhyItEnds();
    if (folderSet.load(std::memory_order_acquire))
        ::rmdir(folderToRemove.data());  // empty, or it stays: nothing here may wait
    ::_exit(statusAtDeadline.load());
}

void TellWhyItEnds()
{
    const LastChance lastChance;
    // Fixed English texts: the translations may be what a stuck thread is loading.
    switch (static_cast<ExitDeadline::Stage>(stage.load())) {
    case ExitDeadline::Stage::StartingUp:
        Say("keyshaper: start-up did not finish within 2 seconds of the signal (a file or a MIDI server that does not "
            "answer); ending anyway\n");
        break;
    case ExitDeadline::Stage::WritingSettings:
        Say("keyshaper: the settings were not written within 2 seconds of the signal; ending anyway, the file as it was\n");
        break;
    case ExitDeadline::Stage::ClosingDevices:
    case ExitDeadline::Stage::Ending:
        Say("keyshaper: the MIDI system did not let go of the devices within 2 seconds; ending anyway\n");
        break;
    case ExitDeadline::Stage::Running:
        Say("keyshaper: the program did not end within 2 seconds of the signal; ending anyway\n");
        break;
    }
    if (const std::optional<FileCallInProgress> call = OldestFileCall()) {
        const std::string mount = MountHolding(call->path);
        Say("keyshaper: " +
            PrintableText(std::string("still waiting for the system to finish ") + Doing(call->kind) + " " + call->path +
                          (mount.empty() ? std::string() : " on " + mount) +
                          ": no program can end while the system holds that call, and Keyshaper ends the moment it returns") +
            "\n");
    }
}

// Takes the ending signals and keeps the bound.
void DeadlineLoop(int wake)
{
    const sigset_t ending = EndingSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    pollfd fds[1] = {{wake, POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        if (const Clock::rep due = deadline.load(); due != 0) {
            const auto left = Clock::time_point(Clock::duration(due)) - Clock::now();
            if (left <= Clock::duration::zero())
                EndAtDeadline();
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        const int ready = ::poll(fds, 1, timeout);
        if (ready > 0) {
            std::uint64_t ignored;
            [[maybe_unused]] const ssize_t n = ::read(wake, &ignored, sizeof ignored);
        }
        if (signalPending) {
            signalPending = 0;
            signalled.store(true);
            if (armed.load() != BySignal)
                StartBound(1, BySignal);
            if (const int fd = signalFd.load(); fd >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
            }
        }
    }
}

} // namespace

namespace ExitDeadline {

void SetStage(Stage now) { stage.store(static_cast<int>(now)); }

void CatchEndingSignals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        // The signals then end the program as they would without Keyshaper, at once.
        SayOnStderr(TranslatedText("ExitDeadline", "cannot keep a bound on the way out (no signal or event descriptor): a "
                                                   "signal ends the program at once"));
        return;
    }
    wakeFd.store(wake);
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal ends the program as SIGTERM does. Refused only for a bad signal number.
    for (const int signal : EndingSignals)
        sigaction(signal, &action, nullptr);
    // Blocked here, before any other thread, so that every thread made later has them blocked
    // too: only the deadline's thread takes them.
    const sigset_t ending = EndingSignalSet();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // Lives as long as the program: it may be what ends it.
    std::thread(DeadlineLoop, wake).detach();
}

void SetSignalFd(int eventFd) { signalFd.store(eventFd); }

void RemoveAtTheDeadline(const std::string& emptyFolder)
{
    folderSet.store(false, std::memory_order_release);
    if (emptyFolder.empty() || emptyFolder.size() >= folderToRemove.size())
        return;
    std::copy(emptyFolder.begin(), emptyFolder.end(), folderToRemove.begin());
    folderToRemove[emptyFolder.size()] = '\0';
    folderSet.store(true, std::memory_order_release);
}

SignalsForChildren::SignalsForChildren()
{
    const sigset_t ending = EndingSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

SignalsForChildren::~SignalsForChildren()
{
    const sigset_t ending = EndingSignalSet();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

bool SignalArrived() { return signalled.load(); }

void Arm(int exitStatus)
{
    int expected = None;
    if (!armed.compare_exchange_strong(expected, ByProgram))
        return;
    StartBound(exitStatus, ByProgram);
}

void Disarm()
{
    int expected = ByProgram;
    if (!armed.compare_exchange_strong(expected, None))
        return;
    deadline.store(0);
    WakeDeadline();
}

} // namespace ExitDeadline

#pragma once
// Posted messages and hidden windows in place of PostMessage, AllocateHWnd and DeallocateHWnd.
// Any thread may post. As on the old platform a window belongs to the thread that made it: each
// thread that runs a message loop of its own (the MIDI thread) dispatches its windows' messages,
// in order; every other thread shares the default loop (the window thread, a test's thread).
// An eventfd per loop is readable while messages wait, so an event loop can watch it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

inline namespace keyshaper_platform {

using HWND = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_USER = 0x400;

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

using TWndMethod = std::function<void(TMessage&)>;

// A message loop: 0 is the default one, shared by every thread that has none of its own.
using TMessageLoop = std::uint32_t;
inline constexpr TMessageLoop DefaultMessageLoop = 0;
inline constexpr TMessageLoop MaxMessageLoops = 4;

// A loop for a thread of its own; throws std::runtime_error when every loop is taken.
TMessageLoop OpenMessageLoop();
// The calling thread dispatches `loop` from now on, and the windows it makes belong to it.
void EnterMessageLoop(TMessageLoop loop) noexcept;
// The loop is free again; messages still queued for its windows are dropped when they come up.
void CloseMessageLoop(TMessageLoop loop) noexcept;
// The loop the calling thread dispatches.
TMessageLoop CurrentMessageLoop() noexcept;
// The loop a window belongs to.
TMessageLoop LoopOfWindow(HWND window) noexcept;

// A hidden window of the calling thread's loop whose messages go to the handler. Handles are
// never reused.
HWND AllocateHWnd(TWndMethod handler);
// Messages still queued for the window are dropped when they come up.
void DeallocateHWnd(HWND window);

// Safe on any thread, the delivery thread included: allocates nothing, takes no lock, never
// blocks. false when the queue is full; the message is then lost.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

// Dispatches the messages of the calling thread's loop waiting now, oldest first, and returns
// how many were handled.
// An exception from a handler passes out; the messages after it stay queued and the eventfd
// stays readable for them.
std::size_t DispatchPostedMessages();

// The handler running now (if a posted message's) waits in a modal loop, a message box say: what
// it has done counts as handled, so that a delivery thread waiting for the program goes on.
// Dispatching again from inside a handler does the same.
void PostedMessageHandlerWaits() noexcept;

// The eventfd to watch for the calling thread's loop: readable while messages may wait.
int PostedMessageFd();
int PostedMessageFd(TMessageLoop loop);

// Waits up to timeoutMs for a message to be posted to the calling thread's loop; true when one
// may be waiting. This and the two counts below are in the tests' build of the library only.
bool WaitForPostedMessage(int timeoutMs);

// For a delivery thread that waits, within a bound, for the program to handle what it posted
// (the JACK process callback answering in the cycle a note arrived). All four are safe on that
// thread: no allocation, no lock; the wait sleeps on a futex with a timeout.
// Between Begin and End, posts wake the program once, at End, after the whole batch.
void BeginPostBatch() noexcept;
void EndPostBatch() noexcept;
// Where the next post to the loop will go: waiting for this mark waits for everything posted to
// it before. Without a loop, the calling thread's.
std::uint64_t PostedMessageMark(TMessageLoop loop) noexcept;
std::uint64_t PostedMessageMark() noexcept;
// true once every message of the loop before mark was dispatched and its handler returned; false
// when the time ran out first.
bool WaitForPostedMessagesHandled(TMessageLoop loop, std::uint64_t mark, std::chrono::nanoseconds limit) noexcept;
bool WaitForPostedMessagesHandled(std::uint64_t mark, std::chrono::nanoseconds limit) noexcept;

// A loop's turn: its own thread dispatches it, except while it waits for messages, when it lends
// its turn to a delivery thread that would otherwise wait for it to wake (the JACK process
// callback, which answers in the cycle a note came). The loop's thread lends the turn before it
// waits and holds it again when it wakes, waiting (on a futex) while a delivery thread has it;
// `errors` hears, on that delivery thread, what a handler run there threw (nullptr: the text is
// unknown). A loop never lent is dispatched by its own thread alone.
using LoopTurnErrors = void (*)(void* context, const char* error) noexcept;
void LendLoopTurn(TMessageLoop loop, LoopTurnErrors errors, void* context) noexcept;
void HoldLoopTurn(TMessageLoop loop) noexcept;
// On a delivery thread: when the loop's thread waits for messages, dispatches here the loop's
// messages posted before now whose kinds are among `kinds`, in order, up to the first of another
// kind (left, with what follows, to the loop's own thread, which is woken for them). true when
// nothing posted before now is left; false at once when the loop's thread has its turn. Takes no
// lock it would wait for and allocates nothing; the handlers run must do the same.
bool DispatchInLoopsTurn(TMessageLoop loop, std::span<const UINT> kinds) noexcept;

// Messages posted to any loop whose handlers have not returned yet, roughly (other threads may
// be posting).
std::size_t PostedMessagesPending();

// Number of messages that could not be posted because the queue was full.
std::uint64_t PostedMessagesLost();

// The tests' build only: every post on the calling thread runs `hold` after reserving its cell
// and before writing it, as a poster that the scheduler pre-empts there would; nullptr: none.
void HoldPostsAfterReserving(void (*hold)()) noexcept;

} // namespace keyshaper_platform

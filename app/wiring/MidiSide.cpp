/*
 * Runs waiting MIDI input through the velocity filter and gathers what the window is to show.
 * Filter pushes played values into queues, raises the activity counters and posts one message to a
 * hidden window; its handler calls news_, from which TakeNews collects everything.
 */
#include "app/wiring/MidiSide.h"

#include "velocity/VelocityFilter.h"

TMidiSide::TMidiSide(std::function<void()> news) : news_(std::move(news))
{
    newsWindow_ = AllocateHWnd([this](TMessage&) { news_(); });
}

TMidiSide::~TMidiSide() { DeallocateHWnd(newsWindow_); }

void TMidiSide::Filter(TMidiInput& input, TMidiOutput& output)
{
    // The window hears of it through the hand-overs, never called from here.
    struct TellTheWindow {
        // Posting from a destructor puts the wake-up after the queues and both counters are
        // updated, and also covers leaving Filter by an exception.
        TMidiSide& side;
        ~TellTheWindow() { side.PostNews(); }
    } tell{*this};
    inputActivity_.fetch_add(1, std::memory_order_relaxed);
    struct Played {
        TMidiSide& side;
        void operator()(std::uint8_t key, std::uint8_t in, std::uint8_t out) const { side.playedNotes_.Push(key, in, out); }
        void operator()(TPlayedKind kind, std::uint8_t key, std::uint8_t in, std::uint8_t out) const
        {
            (kind == TPlayedKind::Release ? side.playedReleases_ : side.playedPressures_).Push(key, in, out);
        }
    };
    FilterMidiInput(input, output, highResolution_, keyCorrection_, Played{*this});
    if (output.State() == mosOpen)
        outputActivity_.fetch_add(1, std::memory_order_relaxed);
}

void TMidiSide::FlushPrefixes(TMidiOutput& output)
{
    for (const TShortMessage& prefix : highResolution_.Flush())
        if (output.State() == mosOpen)
            output.PutShort(prefix.Status, prefix.Data1, prefix.Data2);
    // The state is reset even when the output is not open, so an old prefix cannot join the next
    // keyboard's notes.
    highResolution_ = {};
}

void TMidiSide::PostNews() noexcept
{
    // A full queue leaves it to the next news.
    if (!newsPosted_.exchange(true) && !PostMessage(newsWindow_, WM_USER, 0, 0))
        newsPosted_.store(false);
}

TMidiSide::Activity TMidiSide::TakeNews(TPlayedVelocities& played, TPlayedVelocities& releases,
                                        TPlayedVelocities& pressures) noexcept
{
    // Cleared before anything is collected: news that arrives during the collecting posts a new
    // message instead of being left without one.
    newsPosted_.store(false);
    playedNotes_.MoveInto(played);
    playedReleases_.MoveInto(releases);
    playedPressures_.MoveInto(pressures);
    Activity seen;
    seen.status = statusChanged_.exchange(false);
    if (const std::uint64_t in = inputActivity_.load(); in != inputShown_) {
        inputShown_ = in;
        seen.input = true;
    }
    if (const std::uint64_t out = outputActivity_.load(); out != outputShown_) {
        outputShown_ = out;
        seen.output = true;
    }
    return seen;
}

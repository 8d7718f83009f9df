// The filter loop over short messages, and one load and one save of a curve file.
#include "TempFolder.h"
#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityFile.h"
#include "PlainFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <numeric>

namespace {

// Hands out a fixed number of note-ons, one new event per message as the input component does.
class ShortMessageSource {
public:
    // With `prefixed`, every note-on comes after a 14-bit velocity's prefix on its channel, as a
    // high-resolution keyboard sends them (two messages per note).
    explicit ShortMessageSource(std::size_t count, bool prefixed = false) : remaining_(count), prefixed_(prefixed) {}
    std::uint16_t GetEventCount() const { return remaining_ > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(remaining_); }
    std::unique_ptr<TMidiEvent> GetMidiEvent()
    {
        auto event = std::make_unique<TMidiEvent>();
        const bool prefix = prefixed_ && (remaining_ & 1) == 0;
        const std::size_t note = prefixed_ ? (remaining_ + 1) / 2 : remaining_;  // a pair shares its channel
        event->MidiMessage = static_cast<std::uint8_t>((prefix ? 0xB0 : 0x90) | (note & 0x0F));
        event->Data1 = prefix ? 88 : 60;
        event->Data2 = static_cast<std::uint8_t>(prefix ? (note * 37) & 0x7F : 1 + note % 127);
        --remaining_;
        return event;
    }

private:
    std::size_t remaining_;
    bool prefixed_;
};

class RingSink {
public:
    void PutMidiEvent(const TMidiEvent& event)
    {
        ring_[next_++ & 1023] = static_cast<std::uint32_t>(event.MidiMessage | event.Data1 << 8 | event.Data2 << 16);
    }
    std::uint32_t last() const { return ring_[(next_ - 1) & 1023]; }

private:
    std::array<std::uint32_t, 1024> ring_{};
    std::size_t next_ = 0;
};

void BM_FilterShortMessages(benchmark::State& state)
{
    std::iota(Vel.begin(), Vel.end(), 0);
    velmodefrag = 1;
    const auto batch = static_cast<std::size_t>(state.range(0));
    RingSink sink;
    for (auto _ : state) {
        ShortMessageSource source(batch);
        FilterMidiInput(source, sink);
        benchmark::DoNotOptimize(sink.last());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_FilterShortMessages)->Arg(500)->Arg(65535);

// The same with every note counted for the touch window, as the program filters.
void BM_FilterShortMessagesCounted(benchmark::State& state)
{
    std::iota(Vel.begin(), Vel.end(), 0);
    velmodefrag = 1;
    const auto batch = static_cast<std::size_t>(state.range(0));
    RingSink sink;
    TPlayedVelocities played;
    for (auto _ : state) {
        ShortMessageSource source(batch);
        FilterMidiInput(source, sink, [&](std::uint8_t in, std::uint8_t out) { played.Record(in, out); });
        benchmark::DoNotOptimize(sink.last());
        benchmark::DoNotOptimize(played.Count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_FilterShortMessagesCounted)->Arg(500)->Arg(65535);

// Every key evened out: by a line of its own each, or half by steps and half by lines.
TKeyCorrection EvenedOutKeys(bool linesOnly)
{
    TKeyCorrection correction{};
    for (std::size_t key = 0; key < correction.size(); ++key)
        correction[key] = key % 2 == 0 && !linesOnly ? KeySteps(static_cast<int>(key % 7) - 3)
                                                     : KeyShapeFor(static_cast<double>(key % 7) - 3);
    return correction;
}

// The filter with `correction` in use before the curve, each note counted; with `prefixed`, notes
// with 14-bit velocity (two messages each). Items are notes.
void FilterWithKeys(benchmark::State& state, bool prefixed, const TKeyCorrection& correction)
{
    std::iota(Vel.begin(), Vel.end(), 0);
    velmodefrag = 1;
    const auto notes = static_cast<std::size_t>(state.range(0));
    RingSink sink;
    TPlayedVelocities played;
    TVelocityPrefixes prefixes;
    TSharedKeyCorrection keys;
    keys.Use(correction);
    for (auto _ : state) {
        ShortMessageSource source(prefixed ? 2 * notes : notes, prefixed);
        FilterMidiInput(source, sink, prefixes, keys, [&](std::uint8_t, std::uint8_t in, std::uint8_t out) { played.Record(in, out); });
        benchmark::DoNotOptimize(sink.last());
        benchmark::DoNotOptimize(played.Count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * notes));
}

// The same as the one above with the keys evened out before the curve: set beside it, in one run.
void BM_FilterShortMessagesCountedAndCorrected(benchmark::State& state) { FilterWithKeys(state, false, EvenedOutKeys(false)); }
BENCHMARK(BM_FilterShortMessagesCountedAndCorrected)->Arg(500)->Arg(65535);

// Notes with 14-bit velocity, as the program filters them: a prefix and a note-on per note, the
// pair through the curve as one value. Items are notes, to set beside the 7-bit ones above.
void BM_FilterHighResolutionNotes(benchmark::State& state)
{
    std::iota(Vel.begin(), Vel.end(), 0);
    velmodefrag = 1;
    const auto notes = static_cast<std::size_t>(state.range(0));
    RingSink sink;
    TVelocityPrefixes prefixes;
    TPlayedVelocities played;
    for (auto _ : state) {
        ShortMessageSource source(2 * notes, true);
        FilterMidiInput(source, sink, prefixes, [&](std::uint8_t in, std::uint8_t out) { played.Record(in, out); });
        benchmark::DoNotOptimize(sink.last());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * notes));
}
BENCHMARK(BM_FilterHighResolutionNotes)->Arg(250)->Arg(32767);

// The same with every key evened out by a line of its own: set beside the one above.
void BM_FilterHighResolutionNotesCorrected(benchmark::State& state) { FilterWithKeys(state, true, EvenedOutKeys(true)); }
BENCHMARK(BM_FilterHighResolutionNotesCorrected)->Arg(250)->Arg(32767);

void BM_LoadVelfile(benchmark::State& state)
{
    TempFolder folder;
    std::iota(Vel.begin(), Vel.end(), 0);
    const std::string name = folder.file("curve.vel");
    SaveVelfile(name);
    for (auto _ : state)
        LoadVelfile(name);
}
BENCHMARK(BM_LoadVelfile);

void BM_SaveVelfile(benchmark::State& state)
{
    TempFolder folder;
    std::iota(Vel.begin(), Vel.end(), 0);
    const std::string name = folder.file("curve.vel");
    for (auto _ : state)
        SaveVelfile(name);
}
BENCHMARK(BM_SaveVelfile);

} // namespace

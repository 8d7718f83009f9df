// The filter loop over short messages, and one load and one save of a curve file.
#include "TempFolder.h"
#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityFile.h"
#include "velocity/VelocityFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <numeric>

namespace {

// Hands out a fixed number of note-ons, one new event per message as the input component does.
class ShortMessageSource {
public:
    explicit ShortMessageSource(std::size_t count) : remaining_(count) {}
    std::uint16_t GetEventCount() const { return remaining_ > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(remaining_); }
    std::unique_ptr<TMidiEvent> GetMidiEvent()
    {
        auto event = std::make_unique<TMidiEvent>();
        event->MidiMessage = static_cast<std::uint8_t>(0x90 | (remaining_ & 0x0F));
        event->Data1 = 60;
        event->Data2 = static_cast<std::uint8_t>(remaining_ & 0x7F);
        --remaining_;
        return event;
    }

private:
    std::size_t remaining_;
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

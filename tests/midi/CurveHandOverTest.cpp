// The curve crosses from the window thread to the MIDI thread without a lock: while 10,000 notes
// a second pass through the components on a MIDI thread of their own, another thread draws
// strokes into the curve entry by entry, loads whole curves and switches the keyboard (closing
// and opening the devices through the MIDI thread). Every note leaves mapped by its entry's old
// value or its new one, never anything else (and, under ThreadSanitizer, without a report).
#include "ComponentFixture.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/messages/MessageThread.h"
#include "PlainFilter.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Two curves no entry of which shares a value: a note shows which one its entry came from.
TVelocityTable Curve(int base)
{
    TVelocityTable curve{};
    for (std::size_t v = 0; v < curve.size(); ++v)
        curve[v] = static_cast<std::int16_t>(base + static_cast<int>(v) / 2);
    return curve;
}

class CurveHandOver : public ComponentTest {};

TEST_F(CurveHandOver, EveryNoteIsMappedByTheOldOrTheNewEntry)
{
    const TVelocityTable soft = Curve(0), hard = Curve(64);
    Vel = soft;
    velmodefrag = 0;
    {
        TMessageThread midi("test-midi", nullptr);
        std::unique_ptr<TMidiInput> input;
        std::unique_ptr<TMidiOutput> output;
        const auto open = [&] {
            input->Open();
            input->Start();
            output->Open();
        };
        midi.Call([&] {
            input = std::make_unique<TMidiInput>(nullptr);
            output = std::make_unique<TMidiOutput>(nullptr);
            input->SetProductName("Virtual 1");
            output->SetProductName("Virtual 2");
            input->SetCapacity(1024);
            input->SetOnMidiInput([&](TObject*) { FilterMidiInput(*input, *output); });
            open();
        });

        std::atomic<bool> playing{true};
        std::atomic<std::uint64_t> injected{0};
        std::thread keyboard([&] {  // the delivery thread: 10,000 notes a second, kept to the clock
            const auto start = std::chrono::steady_clock::now();
            for (std::uint32_t i = 0; playing.load();) {
                const auto due = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 100;
                for (; i < due; ++i) {
                    const auto v = static_cast<std::uint8_t>(1 + i % 127);
                    const std::uint8_t note[] = {0x90, v, v};  // the key names the velocity played
                    if (TestMidi().Inject(0, note))
                        injected.fetch_add(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

        // The window thread's part: strokes, loads and keyboard switches, over and over.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        int strokes = 0, loads = 0, switches = 0;
        auto nextSwitch = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < until) {
            for (std::size_t v = 0; v < Vel.size(); ++v)  // a stroke across the editor, soft to hard
                Vel[v] = hard[v];
            ++strokes;
            Vel = soft;  // a curve loaded
            ++loads;
            if (std::chrono::steady_clock::now() >= nextSwitch) {  // a few times a second
                nextSwitch += std::chrono::milliseconds(100);
                midi.Call([&] {
                    input->Close();
                    output->Close();
                    open();
                });
                ++switches;
            }
        }
        playing.store(false);
        keyboard.join();
        midi.Call([&] {
            input->Close();
            output->Close();
            input.reset();
            output.reset();
        });
        EXPECT_GT(strokes, 10);
        EXPECT_GT(switches, 2);
        std::printf("[ MEASURED ] %llu notes played during %d strokes, %d loads and %d keyboard switches\n",
                    static_cast<unsigned long long>(injected.load()), strokes, loads, switches);
    }

    const std::vector<Bytes> sent = TestMidi().TakeSent(1);
    ASSERT_GT(sent.size(), 3'000u) << "the notes passed";
    std::size_t wrong = 0, fromHard = 0;
    for (const Bytes& m : sent) {
        if (m.size() == 3 && (m[0] == 0x80 || m[0] == 0xB0))
            continue;  // a switch ends the notes the synth still sounds, and its pedal
        if (m.size() != 3 || m[0] != 0x90) {
            ++wrong;
            continue;
        }
        const std::uint8_t played = m[1];
        if (m[2] == hard[played])
            ++fromHard;
        else if (m[2] != soft[played])
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "notes mapped by neither the old nor the new entry";
    EXPECT_GT(fromHard, 0u) << "no note met a stroke";
    Vel.fill(0);
}

} // namespace

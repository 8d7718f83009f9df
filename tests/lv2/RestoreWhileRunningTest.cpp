// A host that restores while its audio thread runs (Ardour loads a preset so): the plugin says it
// may (state:threadSafeRestore), so restore and run may never touch the same memory unguarded.
// Under ThreadSanitizer this finds any such touch; in any build, every cycle's notes come out
// through one whole curve, never a mix of two.
#include "LilvHost.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <chrono>
#include <thread>

namespace {

TEST(RestoreWhileRunning, EveryCycleSeesOneWholeCurve)
{
    LilvHost host;
    ASSERT_NE(host.plugin, nullptr);
    LilvInstance* instance = host.Instantiate();
    ASSERT_NE(instance, nullptr);
    host.piano = 0.0f;

    // Two curves that differ in every entry but 0: each sends one velocity for every note.
    TempFolder folder;
    const auto flat = [&](int value) {
        std::string text = "0\r\n";
        for (int v = 1; v < 128; ++v)
            text += std::to_string(value) + "\r\n";
        return folder.write("flat-" + std::to_string(value) + ".vel", text);
    };
    std::vector<LilvState*> states;
    for (const int value : {30, 90}) {
        host.Run(instance, {}, flat(value));
        host.RunWorker(instance);
        const std::string saveDir = folder.file("state-" + std::to_string(value));
        std::filesystem::create_directories(saveDir);
        states.push_back(lilv_state_new_from_instance(host.plugin, instance, host.UridMap(), nullptr, nullptr, nullptr,
                                                      saveDir.c_str(), nullptr, nullptr, 0, host.Features()));
        ASSERT_NE(states.back(), nullptr);
    }

    std::vector<MidiAt> notes;
    for (int v = 1; v <= 127; ++v)
        notes.push_back({v, {0x90, 60, static_cast<std::uint8_t>(v)}});
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0}, mixed{0};
    std::set<int> seen;
    std::thread audio([&] {
        while (!stop.load()) {
            std::set<int> velocities;
            for (const MidiAt& m : host.Run(instance, notes))
                velocities.insert(m.bytes[2]);
            if (velocities.size() != 1)
                ++mixed;
            else
                seen.insert(*velocities.begin());
            ++cycles;
        }
    });
    // Restores only once cycles run, and for as long as it takes to have many cycles between
    // them (400 restores at least): a machine that starts the audio thread late must not leave
    // the restores alone with nothing running beside them.
    while (cycles.load() == 0)
        std::this_thread::yield();
    const int before = cycles.load();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int restores = 0;
    for (; restores < 400 || (cycles.load() - before < 50 && std::chrono::steady_clock::now() < bound); ++restores)
        lilv_state_restore(states[static_cast<std::size_t>(restores % 2)], instance, nullptr, nullptr, 0,
                           host.FeaturesWithoutWorker());
    const int during = cycles.load() - before;
    if (restores % 2 == 1)  // the last restored was the first state: the end plays the second one
        lilv_state_restore(states[1], instance, nullptr, nullptr, 0, host.FeaturesWithoutWorker());
    // The last restore reaches the audio thread within a few cycles.
    const int restoredAt = cycles.load();
    while (cycles.load() < restoredAt + 3)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ(mixed.load(), 0) << "a cycle's notes came out through two curves";
    EXPECT_GE(during, 50) << "cycles went on during the " << restores << " restores";
    EXPECT_EQ(host.Run(instance, {{0, {0x90, 60, 64}}}).front().bytes[2], 90) << "the last restored curve plays";
    for (LilvState* state : states)
        lilv_state_free(state);
}

} // namespace

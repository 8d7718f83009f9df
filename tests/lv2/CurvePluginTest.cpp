/*
 * Drives the plugin through a lilv host the way an audio program would: events go in with Run, and
 * the events that come out are compared byte by byte and often frame by frame. A curve file takes
 * two steps, Run to hand over its path and RunWorker to load it, and the next Run plays it and
 * announces the file. The host's control values and output room are shared state that carries over
 * from one Run to the next, and restoring a state can rewrite the piano control. Pictures are
 * checked through the inline display interface, and the built module itself through readelf, nm
 * and dlopen.
 */
#include "CurveFileText.h"
#include "LilvHost.h"
#include "PrefixStreams.h"
#include "TempFolder.h"

#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <numeric>
#include <set>

namespace {

using Table = std::array<int, 128>;

Table CurveFile(const std::string& path) { return ReadCurveFile(path); }

// What a note-on at each velocity is sent with: velocity 1 silent in piano mode, else the table.
std::uint8_t Expected(const Table& table, bool piano, int velocity)
{
    // In MIDI a note-on with velocity 0 is a note-off, so sending 0 is what makes the note silent.
    if (piano && velocity == 1)
        return 0;
    // The table holds plain ints, so the clamp has to come before the narrowing: an entry of 200
    // becomes 127 rather than a byte with its top bit set, which MIDI reads as a status. The index
    // is not checked, so velocity must be 0 to 127.
    return static_cast<std::uint8_t>(std::clamp(table[static_cast<std::size_t>(velocity)], 0, 127));
}

// Both bounds are inclusive and the velocity doubles as the frame, so the events come in rising
// frame order and result i belongs to velocity from + i.
std::vector<MidiAt> NoteOns(int from, int to)
{
    std::vector<MidiAt> notes;
    for (int v = from; v <= to; ++v)
        notes.push_back({v, {0x90, 60, static_cast<std::uint8_t>(v)}});
    return notes;
}

// lilv's own callbacks for the port values a state keeps.
const void* PortValue(const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type)
{
    // user is the fixture's host, passed untyped through lilv; SavedState and the restore calls
    // hand over &host for this.
    auto& host = *static_cast<LilvHost*>(user);
    // A null answer makes lilv leave the port out, so a state saved here holds the piano control
    // and no value for lowest, highest or channel.
    if (std::string(symbol) != "piano")
        return nullptr;
    *size = sizeof(float);
    *type = host.Urid(LV2_ATOM__Float);
    // This points into the host itself, so the host has to live until lilv has finished building
    // the state.
    return &host.piano;
}
// lilv calls this during lilv_state_restore for the port values in a state. Because it can change
// host.piano, tests that need a given mode set it again after the restore and before the next Run.
void SetPortValue(const char* symbol, void* user, const void* value, std::uint32_t, std::uint32_t)
{
    // The value is read as a float, the form PortValue saves it in; values for other ports are
    // ignored.
    if (std::string(symbol) == "piano")
        static_cast<LilvHost*>(user)->piano = *static_cast<const float*>(value);
}

// googletest builds a new fixture for each test, so the folder, the host with its controls and the
// instance start afresh and no loaded curve leaks from one test into another.
class CurvePlugin : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, which is why the tests use
        // host.plugin and instance without checking them again.
        ASSERT_NE(host.plugin, nullptr) << "the plugin is not found in " KS_LV2_BUNDLE;
        instance = host.Instantiate();
        ASSERT_NE(instance, nullptr);
    }
    // The velocities every note-on from 1 to 127 comes out with.
    std::vector<std::uint8_t> Mapping(LilvInstance* which)
    {
        // Index i holds what velocity i + 1 became. The notes go through a real cycle with the
        // host's current controls, so the call also lets out whatever the plugin has waiting, such
        // as the announcement of a new file. A note that got lost shortens the result and so fails
        // the comparison.
        std::vector<std::uint8_t> out;
        for (const MidiAt& m : host.Run(which, NoteOns(1, 127)))
            out.push_back(m.bytes[2]);
        return out;
    }
    // Lines up with Mapping index by index. It knows the table and the mode but not the output
    // range or the channel, so those controls must be at their defaults when the two are compared.
    std::vector<std::uint8_t> ExpectedMapping(const Table& table, bool piano)
    {
        std::vector<std::uint8_t> out;
        for (int v = 1; v <= 127; ++v)
            out.push_back(Expected(table, piano, v));
        return out;
    }
    // The identity curve: entry v is v. Tests use it when they look at something other than the
    // curve, since any change in a velocity then comes from elsewhere.
    std::string Linear()
    {
        std::string text;
        for (int v = 0; v < 128; ++v)
            text += std::to_string(v) + "\r\n";
        return folder.write("linear.vel", text);
    }
    std::string Reversed()
    {
        std::string text;
        // Entry 0 stays 0, as 128 - 0 would lie outside the range. The others mirror: 1 becomes
        // 127, 64 stays 64 and 127 becomes 1, which is easy to tell from the shipped default.
        for (int v = 0; v < 128; ++v)
            text += std::to_string(v == 0 ? 0 : 128 - v) + "\r\n";
        return folder.write("reversed.vel", text);
    }

    // The instance's state, saved into a project folder, once it plays the curve file given.
    LilvState* SavedState(const std::string& curveFile)
    {
        // The cycle hands the path over and the worker then loads it. Without the second call the
        // state would be saved with the old curve still in use.
        host.Run(instance, {}, curveFile);
        host.RunWorker(instance);
        const std::string saveDir = folder.file("project");
        std::filesystem::create_directories(saveDir);
        // The state belongs to the caller, who frees it with lilv_state_free. PortValue adds the
        // piano control as it stands at this moment, so a test sets the mode it wants kept before
        // calling.
        return lilv_state_new_from_instance(host.plugin, instance, host.UridMap(), nullptr, nullptr, nullptr,
                                            saveDir.c_str(), PortValue, &host, 0, host.Features());
    }

    // The picture a host asks for through Ardour's inline display; nothing without the interface.
    struct Surface {
        // The pointer comes from the plugin, so the order and types of these fields must match the
        // interface's own surface. stride is the length of a row in bytes.
        unsigned char* data;
        int width, height, stride;
    };
    const Surface* Draw(LilvInstance* which, std::uint32_t width, std::uint32_t height) const
    {
        // Declares just the one function used here. It has to stay the first member, because the
        // plugin's extension data is read through this layout.
        struct Interface {
            Surface* (*render)(LV2_Handle, std::uint32_t, std::uint32_t);
        };
        // The extension data is null when the plugin does not offer the interface, and Draw then
        // returns null as well.
        const auto* display = static_cast<const Interface*>(
            lilv_instance_get_extension_data(which, "http://harrisonconsoles.com/lv2/inlinedisplay#interface"));
        return display ? display->render(lilv_instance_get_handle(which), width, height) : nullptr;
    }
    // A 128-pixel picture's bytes, to compare pictures; empty without the interface.
    std::vector<unsigned char> Picture() const
    {
        // The bytes are copied out because the surface belongs to the plugin and a later render
        // may draw into it again. Two results can then be compared however often the plugin has
        // drawn since.
        const Surface* drawn = Draw(instance, 128, 128);
        return drawn ? std::vector<unsigned char>(drawn->data, drawn->data + drawn->stride * drawn->height)
                     : std::vector<unsigned char>();
    }

    // Members are destroyed in reverse order, so the host goes before the folder that holds the
    // files it was given.
    TempFolder folder;
    LilvHost host;
    LilvInstance* instance = nullptr;
    // What a new instance plays before a file is chosen. It is read from the data folder rather
    // than asked of the plugin, so it is an independent value to compare with.
    const Table shippedDefault = CurveFile(KS_DATA_DIR "/sx-p20.vel");
};

TEST_F(CurvePlugin, TheBundleDeclaresThePortsAndTheCurveParameters)
{
    EXPECT_EQ(lilv_plugin_get_num_ports(host.plugin), 6u);
    LilvNode* writable = lilv_new_uri(host.world, LV2_PATCH__writable);
    LilvNodes* parameters = lilv_plugin_get_value(host.plugin, writable);
    std::set<std::string> named;
    LILV_FOREACH (nodes, i, parameters)
        named.insert(lilv_node_as_uri(lilv_nodes_get(parameters, i)));
    // Comparing whole sets makes both a missing and an extra parameter fail, whatever order lilv
    // lists them in.
    EXPECT_EQ(named, (std::set<std::string>{"https://keyshaper.invalid/lv2/curve#file",
                                            "https://keyshaper.invalid/lv2/curve#releaseFile",
                                            "https://keyshaper.invalid/lv2/curve#pressureFile"}));
    lilv_nodes_free(parameters);
    lilv_node_free(writable);
    LilvNode* piano = lilv_new_string(host.world, "piano");
    const LilvPort* port = lilv_plugin_get_port_by_symbol(host.plugin, piano);
    ASSERT_NE(port, nullptr);
    LilvNode* defaultValue = nullptr;
    // lilv creates the node for the default and the caller frees it; the two nulls say that
    // minimum and maximum are not wanted.
    lilv_port_get_range(host.plugin, port, &defaultValue, nullptr, nullptr);
    EXPECT_EQ(lilv_node_as_float(defaultValue), 1.0f) << "piano by default";
    lilv_node_free(defaultValue);
    lilv_node_free(piano);
    // The controls beside it, whose defaults leave the mapping as the curve says.
    for (const auto& [symbol, expected] : {std::pair{"lowest", 1.0f}, {"highest", 127.0f}, {"channel", 0.0f}}) {
        LilvNode* name = lilv_new_string(host.world, symbol);
        const LilvPort* control = lilv_plugin_get_port_by_symbol(host.plugin, name);
        ASSERT_NE(control, nullptr) << symbol;
        LilvNode* value = nullptr;
        lilv_port_get_range(host.plugin, control, &value, nullptr, nullptr);
        EXPECT_EQ(lilv_node_as_float(value), expected) << symbol;
        lilv_node_free(value);
        lilv_node_free(name);
    }
    // The channel is a list in a host: omni, or 1 to 16.
    {
        LilvNode* name = lilv_new_string(host.world, "channel");
        const LilvPort* control = lilv_plugin_get_port_by_symbol(host.plugin, name);
        LilvScalePoints* points = lilv_port_get_scale_points(host.plugin, control);
        ASSERT_NE(points, nullptr);
        std::map<int, std::string> labels;
        LILV_FOREACH (scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            // Keyed by the value the port would take, so the label is checked against the number a
            // host sends. Two points with the same value would fall together and make the count
            // below 17, which is omni at 0 plus 16 channels.
            labels[static_cast<int>(lilv_node_as_float(lilv_scale_point_get_value(point)))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        EXPECT_EQ(labels.size(), 17u);
        EXPECT_EQ(labels[0], "omni");
        EXPECT_EQ(labels[16], "16");
        lilv_scale_points_free(points);
        LilvNode* enumeration = lilv_new_uri(host.world, LV2_CORE__enumeration);
        // Scale points alone are just labels on a range; this property tells a host that they are
        // the only values to offer.
        EXPECT_TRUE(lilv_port_has_property(host.plugin, control, enumeration));
        lilv_node_free(enumeration);
        lilv_node_free(name);
    }
    // What hosts read to show who makes it, and that restore may run beside run.
    LilvNode* author = lilv_plugin_get_author_name(host.plugin);
    ASSERT_NE(author, nullptr) << "the project's maintainer";
    EXPECT_STREQ(lilv_node_as_string(author), "Keyshaper team");
    lilv_node_free(author);
    for (const char* property : {"http://lv2plug.in/ns/lv2core#project", "http://lv2plug.in/ns/lv2core#minorVersion"}) {
        LilvNode* predicate = lilv_new_uri(host.world, property);
        LilvNodes* values = lilv_plugin_get_value(host.plugin, predicate);
        EXPECT_EQ(lilv_nodes_size(values), 1u) << property;
        lilv_nodes_free(values);
        lilv_node_free(predicate);
    }
    LilvNode* threadSafe = lilv_new_uri(host.world, LV2_STATE__threadSafeRestore);
    EXPECT_TRUE(lilv_plugin_has_feature(host.plugin, threadSafe));
    lilv_node_free(threadSafe);
}

// After the curve, the output range and the channel: a table of settings and what three notes
// (velocities 1, 64, 127 on channel 1, and 64 on channel 2) come out with, through the linear curve.
struct ControlCase {
    const char* name;
    float lowest, highest, channel;
    // One velocity for each event of the test, in order. The fifth is a note-on with velocity 0, a
    // note-off, and stays 0 in every row: a floor of 40 must not turn it into a sounding note.
    std::vector<std::uint8_t> sent;
};
class CurvePluginControls : public CurvePlugin, public testing::WithParamInterface<ControlCase> {};

TEST_P(CurvePluginControls, ScaleAndChannelApplyAfterTheCurve)
{
    const ControlCase& c = GetParam();
    host.Run(instance, {}, Linear());
    host.RunWorker(instance);
    // Synth mode, because piano mode would silence velocity 1 and hide what the lower end of the
    // range does to it.
    host.piano = 0.0f;
    host.lowest = c.lowest;
    host.highest = c.highest;
    host.channel = c.channel;
    std::vector<std::uint8_t> sent;
    for (const MidiAt& m : host.Run(instance, {{0, {0x90, 60, 1}}, {1, {0x90, 60, 64}}, {2, {0x90, 60, 127}},
                                               {3, {0x91, 60, 64}}, {4, {0x90, 61, 0}}}))
        sent.push_back(m.bytes[2]);
    EXPECT_EQ(sent, c.sent);
}

// The range 1 to 127 is stretched evenly onto lowest to highest, halves going up. With a floor of
// 40, velocity 64 gives 40 + 63 * 87 / 126 = 83.5, so 84; with a ceiling of 100 it gives 1 + 63 *
// 99 / 126 = 50.5, so 51. Swapped ends mean the same range. With a channel chosen, a note on
// another channel keeps its own velocity, as the 64 and the 1 in the last two rows show.
INSTANTIATE_TEST_SUITE_P(Table, CurvePluginControls,
    testing::Values(ControlCase{"DefaultsChangeNothing", 1, 127, 0, {1, 64, 127, 64, 0}},
                    ControlCase{"AFloor", 40, 127, 0, {40, 84, 127, 84, 0}},
                    ControlCase{"ACeiling", 1, 100, 0, {1, 51, 100, 51, 0}},
                    ControlCase{"ANarrowRange", 60, 80, 0, {60, 70, 80, 70, 0}},
                    ControlCase{"EitherOrder", 80, 60, 0, {60, 70, 80, 70, 0}},
                    ControlCase{"OneChannelOnly", 40, 127, 1, {40, 84, 127, 64, 0}},
                    ControlCase{"AnotherChannel", 40, 127, 2, {1, 64, 127, 84, 0}}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(CurvePlugin, RewritesNoteOnsInBothModesWithTheDefaultCurve)
{
    for (const bool piano : {true, false}) {
        host.piano = piano ? 1.0f : 0.0f;
        EXPECT_EQ(Mapping(instance), ExpectedMapping(shippedDefault, piano)) << (piano ? "piano" : "synth");
    }
}

TEST_F(CurvePlugin, PassesEverythingElseUnchangedAtItsFrame)
{
    // Covers messages of one, two and three bytes and a system exclusive of six. The whole list is
    // compared, so a changed byte, frame or order fails.
    const std::vector<MidiAt> others = {
        {0, {0x80, 60, 100}},          {3, {0x90, 60, 0}},  // note-offs, both spellings
        {7, {0xB0, 7, 100}},           {8, {0xC0, 5}},      {9, {0xE0, 0x00, 0x40}},
        {10, {0xA0, 60, 90}},          {200, {0xF8}},
        {255, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
    };
    EXPECT_EQ(host.Run(instance, others), others);
    // One note-on between two messages that must stay as they are, all on channel 2: with the
    // channel control at its default the curve applies to other channels than the first as well.
    const auto mixed = host.Run(instance, {{5, {0xB1, 64, 127}}, {6, {0x91, 70, 100}}, {7, {0x81, 70, 0}}});
    EXPECT_EQ(mixed, (std::vector<MidiAt>{{5, {0xB1, 64, 127}},
                                          {6, {0x91, 70, Expected(shippedDefault, true, 100)}},
                                          {7, {0x81, 70, 0}}}));
}

TEST_F(CurvePlugin, ACurveFileTakesEffectOnceTheWorkerHasRun)
{
    const std::string reversed = Reversed();
    host.Run(instance, {}, reversed);
    EXPECT_EQ(Mapping(instance), ExpectedMapping(shippedDefault, true)) << "nothing changes before the worker ran";
    // RunWorker returns how many pieces of work it carried out, here the one load.
    ASSERT_EQ(host.RunWorker(instance), 1u);
    EXPECT_EQ(Mapping(instance), ExpectedMapping(CurveFile(reversed), true));
    // Looked for after Mapping, since the announcement leaves with the first cycle after the
    // worker has run.
    EXPECT_NE(std::find(host.announced.begin(), host.announced.end(), reversed), host.announced.end())
        << "the host is told the file now in use";
}

TEST_F(CurvePlugin, RunAllocatesNothing)
{
    std::vector<MidiAt> busy = NoteOns(1, 100);
    // A system exclusive adds an event of another length to the note flood, so the count covers
    // more than three-byte messages.
    busy.push_back({101, {0xF0, 0x01, 0x02, 0xF7}});
    host.Run(instance, busy, Reversed());  // a note flood and a curve to load in one cycle
    EXPECT_EQ(host.allocationsInLastRun, 0u);
    // The load happens here, outside Run, so what it allocates does not enter the count of the
    // cycles before and after.
    host.RunWorker(instance);
    host.Run(instance, busy);  // the cycle that tells the host the new file
    EXPECT_EQ(host.allocationsInLastRun, 0u);
}

TEST_F(CurvePlugin, AFileThatFailsToLoadLeavesTheCurveAndIsLogged)
{
    const std::string shortFile = folder.write("short.vel", "1\r\n2\r\n");
    // A file with 2 entries in place of 128, a file that does not exist, and a path of 3000
    // characters. The long path must stay last: the log is cleared in each round, and the check
    // after the loop reads what the last round left.
    for (const std::string& bad : {shortFile, folder.file("missing.vel"), std::string(3000, 'x')}) {
        host.logged.clear();
        host.Run(instance, {}, bad);
        host.RunWorker(instance);
        EXPECT_EQ(Mapping(instance), ExpectedMapping(shippedDefault, true)) << bad.substr(0, 60);
        EXPECT_NE(host.logged.find("the curve in use stays"), std::string::npos) << host.logged;
    }
    EXPECT_NE(host.logged.find("longer than"), std::string::npos) << host.logged;
}

TEST_F(CurvePlugin, StateKeepsTheCurveAndItsFileEvenWhenTheFileHasMoved)
{
    const std::string reversed = Reversed();
    host.piano = 0.0f;
    LilvState* state = SavedState(reversed);
    ASSERT_NE(state, nullptr);
    // Read before the rename, since afterwards there is no file under this name. For the same
    // reason the restored instance can get the curve from nowhere but the state.
    const Table expected = CurveFile(reversed);
    std::filesystem::rename(reversed, folder.file("moved.vel"));

    // Set to the opposite of what was saved, so that the 0 found after the restore must have come
    // from the state.
    host.piano = 1.0f;
    LilvInstance* reopened = host.Instantiate();
    // Drops what the first instance announced, so that front() below is the reopened instance's
    // message.
    host.announced.clear();
    lilv_state_restore(state, reopened, SetPortValue, &host, 0, host.Features());
    EXPECT_EQ(host.piano, 0.0f) << "the mode came back with the state";
    EXPECT_EQ(host.RunWorker(reopened), 1u) << "the restored curve goes to the audio thread through the worker";
    EXPECT_EQ(Mapping(reopened), ExpectedMapping(expected, false));
    ASSERT_FALSE(host.announced.empty());
    // Only the file name is compared; the folder in front of it is left open.
    EXPECT_EQ(std::filesystem::path(host.announced.front()).filename(), "reversed.vel")
        << "the path is kept, for the host to show";
    lilv_state_free(state);
}

TEST_F(CurvePlugin, EveryShippedCurveIsAPreset)
{
    LilvNode* presetClass = lilv_new_uri(host.world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(host.plugin, presetClass);
    std::vector<std::string> names;
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // lilv reads a preset's own data on request. Until its resource is loaded, the label and
        // the state below cannot be had.
        lilv_world_load_resource(host.world, preset);
        LilvState* state = lilv_state_new_from_world(host.world, host.UridMap(), preset);
        ASSERT_NE(state, nullptr) << lilv_node_as_uri(preset);
        // The label doubles as a file name: it picks the curve file to compare with and the path
        // expected in the bundle, so each label has to match its file exactly.
        const std::string name = lilv_state_get_label(state);
        names.push_back(name);
        lilv_state_restore(state, instance, SetPortValue, &host, 0, host.Features());
        host.RunWorker(instance);
        // Set after the restore, which may have written the control through SetPortValue.
        host.piano = 0.0f;
        // Cleared after the worker and before Mapping, whose cycle sends the announcement. The
        // list then holds the message for this preset and none from the round before.
        host.announced.clear();
        EXPECT_EQ(Mapping(instance), ExpectedMapping(CurveFile(KS_DATA_DIR "/" + name + ".vel"), false)) << name;
        // The host's file parameter shows the preset's own file, in the bundle.
        ASSERT_EQ(host.announced.size(), 1u) << name;
        EXPECT_EQ(host.announced.front(), KS_LV2_BUNDLE "/" + name + ".vel");
        lilv_state_free(state);
    }
    // The order in which lilv lists presets carries no meaning, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fixed-100", "hard", "linear", "soft", "sx-p20"}));
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
}

// A host that gives restore no worker: the curve is handed over lock-free and taken at the start
// of the next cycle, never written while a cycle may run.
TEST_F(CurvePlugin, RestoreWithoutAWorkerTakesEffectAtTheNextCycle)
{
    // The state is made with the fixture's own instance and its worker; the instance under test is
    // another one, which has not seen the file.
    LilvState* state = SavedState(Reversed());
    ASSERT_NE(state, nullptr);
    LilvInstance* other = host.Instantiate();
    lilv_state_restore(state, other, SetPortValue, &host, 0, host.FeaturesWithoutWorker());
    host.piano = 0.0f;
    EXPECT_EQ(host.RunWorker(other), 0u) << "nothing went through the worker";
    // Mapping is a single cycle with its first note at frame 1, so the curve must be in force from
    // the beginning of that cycle for the low velocities to match.
    EXPECT_EQ(Mapping(other), ExpectedMapping(CurveFile(folder.file("reversed.vel")), false));
    // The last run is the one inside Mapping, which is the cycle that took the curve over.
    EXPECT_EQ(host.allocationsInLastRun, 0u) << "taking the curve allocates nothing";
    lilv_state_free(state);
}

// The picture a host draws in its mixer strip: the curve's pixels where the curve is, the identity
// faint beneath, the notes played marked, at the size asked for (square, within it).
TEST_F(CurvePlugin, InlineDisplayDrawsTheCurveAndThePlayedNotes)
{
    host.Run(instance, {}, Reversed());
    host.RunWorker(instance);
    host.piano = 0.0f;
    host.Run(instance, {{0, {0x90, 60, 100}}});
    const Table reversed = CurveFile(folder.file("reversed.vel"));
    // The side is the smallest of width, height and 256: these sizes give 64, 100 and 256.
    for (const auto& [width, height] : {std::pair{128u, 64u}, {100u, 300u}, {1000u, 1000u}}) {
        const Surface* picture = nullptr;
        {
            // Counts for as long as it is in scope, so the block holds the drawing alone and the
            // count is read before it ends.
            const CountAllocationsOnThisThread counting;
            picture = Draw(instance, width, height);
            EXPECT_EQ(counting.count(), 0u) << "drawing allocates nothing";
        }
        ASSERT_NE(picture, nullptr);
        const int side = std::min<int>({static_cast<int>(width), static_cast<int>(height), 256});
        ASSERT_EQ(picture->width, side);
        ASSERT_EQ(picture->height, side);
        // Copies four bytes into an integer, which works for any alignment of the picture's data.
        // Rows are found through the stride, as they may be longer than width * 4.
        const auto pixel = [&](int x, int y) {
            std::uint32_t argb;
            std::memcpy(&argb, picture->data + y * picture->stride + x * 4, 4);
            return argb;
        };
        // Scales 0 to 127 onto the pixels 0 to side - 1, rounding down: for a side of 64, velocity
        // 100 falls on 100 * 63 / 127 = 49. Rows count from the top, so heights are taken as side
        // - 1 - at(value).
        const auto at = [side](int v) { return v * (side - 1) / 127; };
        std::map<std::uint32_t, int> colours;
        for (const int v : {10, 40, 90, 120}) {
            ++colours[pixel(at(v), side - 1 - at(reversed[static_cast<std::size_t>(v)]))];
            // The diagonal is sampled where the curve is well away from it. The reversed curve
            // sends 10, 40, 90 and 120 to 118, 88, 38 and 8, so all four qualify, and at least
            // three must show the identity's colour.
            if (std::abs(v - reversed[static_cast<std::size_t>(v)]) > 8)
                ++colours[pixel(at(v), side - 1 - at(v))];  // the diagonal, where the curve is not
        }
        const std::uint32_t line = 0xFF7FD0FF, identity = 0xFF50565C, mark = 0xFFFF6040;
        EXPECT_EQ(colours[line], 4) << side;
        EXPECT_GE(colours[identity], 3) << side;
        EXPECT_EQ(pixel(at(100), side - 1 - at(reversed[100])), mark) << "the note played, where the curve sent it";
    }
}

// 14-bit velocity through the plugin, with the same code as tapbox: a pair through the curve as
// one value, a pair split across two cycles, a prefix that no note-on follows.
TEST_F(CurvePlugin, HighResolutionVelocityPairsGoThroughTheCurveAsOne)
{
    host.Run(instance, {}, Linear());
    host.RunWorker(instance);
    host.piano = 0.0f;
    // Controller 88 carries the low seven bits of the velocity for the next note-on. Here the pair
    // stands for 64 * 128 + 50 = 8242, and the prefix moves from frame 3 to frame 4 because it is
    // held until its note arrives.
    EXPECT_EQ(host.Run(instance, {{3, {0xB0, 88, 50}}, {4, {0x90, 60, 64}}}),
              (std::vector<MidiAt>{{4, {0xB0, 88, 50}}, {4, {0x90, 60, 64}}}))
        << "through the identity a pair leaves as it came, both at the note-on's frame";
    EXPECT_EQ(host.Run(instance, {{255, {0xB0, 88, 100}}}), std::vector<MidiAt>{}) << "the prefix waits";
    // The pair split over the two cycles stands for 127 * 128 + 100 = 16356. The curve's last
    // entry is 127, so it leaves as 127 * 128 + 0: the note-on keeps 127 and the prefix becomes 0.
    EXPECT_EQ(host.Run(instance, {{0, {0x90, 60, 127}}}), (std::vector<MidiAt>{{0, {0xB0, 88, 0}}, {0, {0x90, 60, 127}}}))
        << "entry 127 holds from 127 up";
    // The volume change at frame 1 shows that no note-on follows directly, so the held prefix is
    // let go just before it, at that frame.
    EXPECT_EQ(host.Run(instance, {{0, {0xB0, 88, 20}}, {1, {0xB0, 7, 90}}}),
              (std::vector<MidiAt>{{1, {0xB0, 88, 20}}, {1, {0xB0, 7, 90}}}))
        << "a prefix that no note-on follows passes unchanged";
}

// The table of prefix streams that tapbox's filter runs too (tests/velocity): the plugin gives the
// same, each message at a frame of its own.
class PrefixStreamThroughThePlugin : public CurvePlugin, public testing::WithParamInterface<PrefixStream> {};

TEST_P(PrefixStreamThroughThePlugin, LeavesAsTheTableSays)
{
    host.Run(instance, {}, Linear());
    host.RunWorker(instance);
    host.piano = 0.0f;
    std::vector<MidiAt> sent;
    // The size before the push is the frame, so the messages get frames 0, 1, 2 and so on.
    for (const auto& m : GetParam().sent)
        sent.push_back({static_cast<int>(sent.size()), m});
    // Frames are left out of the comparison: the table gives bytes, and a held prefix leaves at a
    // later frame than it came.
    std::vector<std::vector<std::uint8_t>> left;
    for (const MidiAt& m : host.Run(instance, sent))
        left.push_back(m.bytes);
    EXPECT_EQ(left, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, PrefixStreamThroughThePlugin, testing::ValuesIn(PrefixStreams()),
                         [](const testing::TestParamInfo<PrefixStream>& s) { return std::string(s.param.name); });

// And events holding more than one message, through the plugin as through tapbox (tests/e2e).
INSTANTIATE_TEST_SUITE_P(Events, PrefixStreamThroughThePlugin, testing::ValuesIn(EventStreams()),
                         [](const testing::TestParamInfo<PrefixStream>& s) { return std::string(s.param.name); });

// Both notes of one event go through the curve, and an event longer than its message cannot slip
// a note-on past the curve.
TEST_F(CurvePlugin, EveryNoteOfAnEventGoesThroughTheCurve)
{
    host.piano = 0.0f;
    const std::uint8_t mapped = Expected(shippedDefault, false, 0x40);
    // The second note has no status byte of its own but uses the first one's (running status). It
    // must leave as a complete message with its status written out, at the same frame.
    EXPECT_EQ(host.Run(instance, {{4, {0x90, 0x3C, 0x40, 0x3D, 0x40}}}),
              (std::vector<MidiAt>{{4, {0x90, 0x3C, mapped}}, {4, {0x90, 0x3D, mapped}}}));
    EXPECT_EQ(host.Run(instance, {{5, {0x90, 0x3C, 0x40, 0x01}}}), (std::vector<MidiAt>{{5, {0x90, 0x3C, mapped}}}))
        << "a data byte that makes no message is no message";
    EXPECT_EQ(host.Run(instance, {{6, {0x90, 0x3C, 0x40, 0xF8}}}), (std::vector<MidiAt>{{6, {0x90, 0x3C, mapped}}, {6, {0xF8}}}))
        << "a clock byte inside an event is a message of its own";
}

// A full output takes what fits: a message that does not fit is dropped alone (a 14-bit pair
// whole), counted, and told in the host's log once a second at most.
TEST_F(CurvePlugin, AFullOutputDropsOnlyWhatDoesNotFitAndSaysSo)
{
    host.Run(instance, {}, Linear());
    host.RunWorker(instance);
    host.piano = 0.0f;
    // Room for three three-byte events after the sequence's headers.
    host.outputRoom = static_cast<std::uint32_t>(sizeof(LV2_Atom) + sizeof(LV2_Atom_Sequence_Body) +
                                                 3 * (sizeof(LV2_Atom_Event) + 8));
    // The room left for events is 3 * 24 = 72 bytes: a 16-byte event header plus three data bytes
    // padded to 8. Notes 60 and 61 take 48. The pair needs 48 and finds 24, so both its messages
    // go; note 63 takes the last 24 and note 64 finds nothing. That makes three dropped messages,
    // the number expected in the log below.
    const auto left = host.Run(instance, {{0, {0x90, 60, 10}}, {1, {0x90, 61, 20}}, {2, {0xB0, 88, 5}}, {2, {0x90, 62, 30}},
                                          {3, {0x90, 63, 40}}, {4, {0x90, 64, 50}}});
    EXPECT_EQ(left, (std::vector<MidiAt>{{0, {0x90, 60, 10}}, {1, {0x90, 61, 20}}, {3, {0x90, 63, 40}}}))
        << "the pair found room for one of its two and is dropped whole; the next note fits";
    host.outputRoom = 0;
    host.logged.clear();
    host.Run(instance, {});
    host.RunWorker(instance);
    EXPECT_EQ(host.logged, "") << "not before a second has passed";
    // 48000 / 256 is 187 in whole numbers. At 256 frames a cycle that is 47872 frames, and the
    // cycles run before it carry the total past one second.
    for (int cycle = 0; cycle < 48000 / 256; ++cycle)
        host.Run(instance, {});
    host.RunWorker(instance);
    EXPECT_NE(host.logged.find("3 MIDI messages did not fit into the host's output buffer"), std::string::npos)
        << host.logged;
    host.logged.clear();
    // 400 cycles of 256 frames are more than two seconds at 48000, long enough for a repeated
    // message to show up. Nothing new is dropped in them.
    for (int cycle = 0; cycle < 400; ++cycle)
        host.Run(instance, {});
    host.RunWorker(instance);
    EXPECT_EQ(host.logged, "") << "told once";
}

// A prefix waiting on a channel that the Channel control then leaves out goes on at once; one
// waiting when the host starts the stream again (a stop, a relocate, a bypass) is forgotten.
TEST_F(CurvePlugin, APrefixIsNeitherStrandedByTheChannelNorKeptAcrossAStop)
{
    host.Run(instance, {}, Linear());
    host.RunWorker(instance);
    host.piano = 0.0f;
    host.channel = 1.0f;
    EXPECT_EQ(host.Run(instance, {{0, {0xB0, 88, 64}}}), std::vector<MidiAt>{}) << "waits on channel 1";
    host.channel = 2.0f;
    // The prefix leaves at frame 0, at the start of the cycle that brings the new channel, and not
    // at frame 5 with the program change.
    EXPECT_EQ(host.Run(instance, {{5, {0xC0, 3}}}), (std::vector<MidiAt>{{0, {0xB0, 88, 64}}, {5, {0xC0, 3}}}))
        << "let go as the rule left its channel";
    host.channel = 1.0f;
    // Back on channel 1, a prefix that had been sent but also kept would now come out as a pair
    // with this note.
    EXPECT_EQ(host.Run(instance, {{0, {0x90, 60, 73}}}), (std::vector<MidiAt>{{0, {0x90, 60, 73}}}))
        << "no prefix the keyboard never sent";

    EXPECT_EQ(host.Run(instance, {{0, {0xB0, 88, 64}}}), std::vector<MidiAt>{});
    // The host's stop and start. The prefix of the line before is still waiting, so the single
    // note that follows shows that it was cleared.
    lilv_instance_deactivate(instance);
    lilv_instance_activate(instance);
    EXPECT_EQ(host.Run(instance, {{0, {0x90, 60, 73}}}), (std::vector<MidiAt>{{0, {0x90, 60, 73}}})) << "forgotten at the stop";
}

// A host that drops the plugin gets its memory back: nothing in it binds it to the process for good.
TEST(CurvePluginModule, HostsCanUnloadIt)
{
    const std::string module = KS_LV2_BUNDLE "/keyshaper.so";
    // The deleter is pclose, so the pipe is closed even when an assertion leaves the test early.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("readelf --dyn-syms -W " + module).c_str(), "r"), ::pclose);
    ASSERT_NE(pipe, nullptr);
    char line[4096];
    int symbols = 0;
    while (std::fgets(line, sizeof line, pipe.get())) {
        ++symbols;
        // readelf marks symbols of GNU's unique binding this way. The loader keeps a module that
        // defines one in memory for the life of the process, and dlclose then no longer unloads
        // it.
        EXPECT_EQ(std::string(line).find(" UNIQUE "), std::string::npos) << line;
    }
    // The counter takes in each line printed, including the headings readelf puts above the table,
    // hence more than 3 rather than more than 0.
    EXPECT_GT(symbols, 3) << "readelf listed no symbols of " << module;
    // The host's business is the descriptor: nothing else is exported (no library object either).
    const std::unique_ptr<FILE, int (*)(FILE*)> defined(::popen(("nm -D --defined-only " + module).c_str(), "r"), ::pclose);
    ASSERT_NE(defined, nullptr);
    std::vector<std::string> exported;
    while (std::fgets(line, sizeof line, defined.get())) {
        std::string text(line);
        // The line end has to go first, or it would stay part of the name taken from behind the
        // last space.
        text.erase(text.find_last_not_of("\r\n") + 1);
        exported.push_back(text.substr(text.rfind(' ') + 1));
    }
    EXPECT_EQ(exported, std::vector<std::string>{"lv2_descriptor"});

    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    ASSERT_EQ(::dlclose(handle), 0);
    // RTLD_NOLOAD loads nothing and returns a handle just when the module is still in memory, so
    // null proves it is gone. Anything else in the process that still held the module would make
    // this fail too.
    EXPECT_EQ(::dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after the last dlclose";
}

} // namespace

namespace {

// The picture shows a key correction along the bottom, and a red line along the top once the
// output had to drop messages: each changes the picture, and nothing else does.
TEST_F(CurvePlugin, InlineDisplayShowsTheKeyCorrectionAndWhatWasDropped)
{
    // Without this check a missing interface would give empty pictures that all compare equal.
    ASSERT_FALSE(Picture().empty()) << "no inline display";
    const auto picture = [&] { return Picture(); };
    const auto restore = [&](const std::string& keys) {
        // The table as the state keeps it: 128 numbers from 0 to 127 separated by single spaces,
        // with none in front of the first.
        std::string identity;
        for (int v = 0; v < 128; ++v)
            identity += (v ? " " : "") + std::to_string(v);
        const std::string ttl = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                "<urn:keyshaper:test> a pset:Preset ; lv2:appliesTo <https://keyshaper.invalid/lv2/curve> ;\n"
                                "  state:state [ <https://keyshaper.invalid/lv2/curve#table> \"" + identity + "\" ; "
                                "<https://keyshaper.invalid/lv2/curve#keys> \"" + keys + "\" ] .\n";
        LilvState* state = lilv_state_new_from_string(host.world, host.UridMap(), ttl.c_str());
        // A fatal assertion returns from the lambda alone; the test itself would go on with the
        // picture it has.
        ASSERT_NE(state, nullptr);
        lilv_state_restore(state, instance, SetPortValue, &host, 0, host.Features());
        host.RunWorker(instance);
        lilv_state_free(state);
    };
    // The baseline uses the same identity table as the next restore, so a difference between the
    // two pictures comes from the keys.
    restore("");
    const auto plain = picture();
    // Each entry is a key and what is added to its velocity: keys 20 and 21 get 60 more, key 30
    // gets 40 less.
    restore("20:60 21:60 30:-40");
    const auto corrected = picture();
    EXPECT_NE(corrected, plain) << "a correction of keys 20, 21 and 30 is seen";
    const auto pixel = [](const std::vector<unsigned char>& p, int x, int y) {
        std::uint32_t argb;
        // Takes 128 pixels of four bytes for each row, which ties it to the size that Picture
        // draws.
        std::memcpy(&argb, p.data() + (y * 128 + x) * 4, 4);
        return argb;
    };
    // With 128 pixels for 128 keys the scaling changes nothing, so key 20 is at x = 20 and key 30
    // at x = 30, on the bottom row, 127.
    const int at20 = 20 * 127 / 127, at30 = 30 * 127 / 127;
    EXPECT_EQ(pixel(corrected, at20, 127), 0xFF4080FFu) << "louder: blue";
    EXPECT_EQ(pixel(corrected, at30, 127), 0xFFE04040u) << "softer: red";
    EXPECT_EQ(pixel(corrected, 64, 0), pixel(plain, 64, 0)) << "nothing dropped yet";
    // Room for the sequence's headers and not one event, so the single note that follows must be
    // dropped.
    host.outputRoom = static_cast<std::uint32_t>(sizeof(LV2_Atom) + sizeof(LV2_Atom_Sequence_Body));
    host.Run(instance, {{0, {0x90, 60, 64}}});
    host.outputRoom = 0;
    EXPECT_EQ(pixel(picture(), 64, 0), 0xFFFF2020u) << "a message was dropped";
}

// A state with evened-out keys brings them (before the curve, as in tapbox); a preset, which has
// none, leaves them as they are; Save keeps them.
TEST_F(CurvePlugin, AStatesKeyCorrectionPlaysAndAPresetLeavesItAlone)
{
    std::string identity;
    for (int v = 0; v < 128; ++v)
        identity += (v ? " " : "") + std::to_string(v);
    // With no keys the property is left out of the state altogether, rather than written as an
    // empty string. That is how a preset looks, and it is what must leave the instance's
    // correction alone. The caller owns the state returned.
    const auto state = [&](const std::string& keys) {
        const std::string ttl = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                "<urn:keyshaper:test> a pset:Preset ; lv2:appliesTo <https://keyshaper.invalid/lv2/curve> ;\n"
                                "  state:state [ <https://keyshaper.invalid/lv2/curve#table> \"" + identity + "\"" +
                                (keys.empty() ? "" : " ; <https://keyshaper.invalid/lv2/curve#keys> \"" + keys + "\"") + " ] .\n";
        return lilv_state_new_from_string(host.world, host.UridMap(), ttl.c_str());
    };
    // Three keys at the same velocity, so different results come from the keys. The note-off at
    // the end must stay 0 although key 60 has a correction.
    const auto played = [&] {
        std::vector<std::uint8_t> out;
        for (const MidiAt& m : host.Run(instance, {{0, {0x90, 60, 90}}, {1, {0x90, 61, 90}}, {2, {0x90, 62, 90}}, {3, {0x90, 60, 0}}}))
            out.push_back(m.bytes[2]);
        return out;
    };
    host.piano = 0.0f;
    // Key 62 has a line of its own: played 22 to 122 meant 1 to 127, 90 to 1 + 68 * 126 / 100.
    LilvState* withKeys = state("60:-20 61:50 62:-10/1.25");
    ASSERT_NE(withKeys, nullptr);
    lilv_state_restore(withKeys, instance, SetPortValue, &host, 0, host.Features());
    host.RunWorker(instance);
    host.piano = 0.0f;
    // Key 60 gives 90 - 20 = 70. Key 61 gives 140, held at 127. Key 62 gives 1 + 68 * 126 / 100 =
    // 86.68, so 87.
    EXPECT_EQ(played(), (std::vector<std::uint8_t>{70, 127, 87, 0}));

    LilvState* preset = state("");
    ASSERT_NE(preset, nullptr);
    lilv_state_restore(preset, instance, SetPortValue, &host, 0, host.Features());
    host.RunWorker(instance);
    host.piano = 0.0f;
    EXPECT_EQ(played(), (std::vector<std::uint8_t>{70, 127, 87, 0})) << "a preset leaves the keys as they were";

    // Loads a curve file before saving, so this also checks that choosing a new curve does not
    // throw the key correction away.
    LilvState* saved = SavedState(Linear());
    ASSERT_NE(saved, nullptr);
    char* text = lilv_state_to_string(host.world, host.UridMap(), host.UridUnmap(), saved, "urn:keyshaper:saved", nullptr);
    ASSERT_NE(text, nullptr);
    // The text must come back exactly as it was restored, including the line given for key 62.
    EXPECT_NE(std::string(text).find("60:-20 61:50 62:-10/1.25"), std::string::npos) << text;
    lilv_free(text);
    for (LilvState* s : {withKeys, preset, saved})
        lilv_state_free(s);
}

// The release and pressure curves: the identity until chosen, then loaded through their own file
// parameters (off the audio thread, as the note-on curve is), mapped by the same rule as tapbox's on
// the chosen channel, kept in the state and brought back by it; a preset leaves them alone.
TEST_F(CurvePlugin, ReleaseAndPressureHaveCurvesOfTheirOwn)
{
    host.piano = 0.0f;
    // A note-off, a channel pressure, a key pressure and a note-on with velocity 0. Release and
    // pressure are thus both present, in messages of two and three bytes.
    const std::vector<MidiAt> sent{{0, {0x80, 60, 64}}, {1, {0xD0, 10}}, {2, {0xA0, 60, 70}}, {3, {0x90, 60, 0}}};
    EXPECT_EQ(host.Run(instance, sent), sent) << "the identity until chosen";

    std::string half, doubled;
    for (int v = 0; v < 128; ++v) {
        // Halves rounding down: 64 becomes 32 and 100 becomes 50. The other curve gives v * 2 + 1
        // held at 127, so 10 becomes 21 and 70, at 141, becomes 127.
        half += std::to_string(v / 2) + "\r\n";
        doubled += std::to_string(std::min(127, v * 2 + 1)) + "\r\n";
    }
    const std::string release = folder.write("half.vel", half), pressure = folder.write("doubled.vel", doubled);
    ASSERT_FALSE(Picture().empty()) << "no inline display";
    const auto picture = [&] { return Picture(); };
    const auto noteOnPicture = picture();
    // The last argument names the file parameter to set; the runs without it set the note-on
    // curve.
    host.Run(instance, {}, release, "#releaseFile");
    EXPECT_EQ(host.Run(instance, sent), sent) << "nothing changes before the worker ran";
    ASSERT_EQ(host.RunWorker(instance), 1u);
    const auto releasePicture = picture();
    EXPECT_NE(releasePicture, noteOnPicture) << "the picture shows the curve chosen last";
    host.Run(instance, {}, pressure, "#pressureFile");
    ASSERT_EQ(host.RunWorker(instance), 1u);
    EXPECT_NE(picture(), releasePicture);
    // The release curve takes the note-off and the pressure curve takes both kinds of pressure.
    // The note-on with velocity 0 keeps its 0.
    const std::vector<MidiAt> mapped{{0, {0x80, 60, 32}}, {1, {0xD0, 21}}, {2, {0xA0, 60, 127}}, {3, {0x90, 60, 0}}};
    EXPECT_EQ(host.Run(instance, sent), mapped);
    EXPECT_NE(std::find(host.announced.begin(), host.announced.end(), release), host.announced.end());
    // The prefix keeps its value 5 and waits until frame 1, while the release velocity of the
    // note-off goes through its curve, 100 to 50.
    EXPECT_EQ(host.Run(instance, {{0, {0xB0, 88, 5}}, {1, {0x80, 61, 100}}}),
              (std::vector<MidiAt>{{1, {0xB0, 88, 5}}, {1, {0x80, 61, 50}}}))
        << "a prefix before a note-off goes unchanged, first";
    // Channel 2 has status bytes ending in 1, so the pressure 0xD1 is mapped and the note-off
    // 0x80, on channel 1, keeps its 64.
    host.channel = 2.0f;
    EXPECT_EQ(host.Run(instance, {{0, {0x80, 60, 64}}, {1, {0xD1, 10}}}),
              (std::vector<MidiAt>{{0, {0x80, 60, 64}}, {1, {0xD1, 21}}}))
        << "only the chosen channel's";
    // The control stays as set from run to run, so it has to go back to omni before the restored
    // instance is compared on channel 1.
    host.channel = 0.0f;

    // Saved, restored into a fresh instance: the same mapping, and the files named.
    LilvState* saved = lilv_state_new_from_instance(host.plugin, instance, host.UridMap(), nullptr, nullptr, nullptr,
                                                    folder.file("project").c_str(), PortValue, &host, 0, host.Features());
    // Saved directly rather than through SavedState, which would load another note-on curve first.
    ASSERT_NE(saved, nullptr);
    char* text = lilv_state_to_string(host.world, host.UridMap(), host.UridUnmap(), saved, "urn:keyshaper:saved", nullptr);
    ASSERT_NE(text, nullptr);
    // The closing bracket matters: it finds the property that holds the release curve and not the
    // one ending in releaseFile.
    EXPECT_NE(std::string(text).find("curve#release>"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("half.vel"), std::string::npos) << text;
    lilv_free(text);
    LilvInstance* fresh = host.Instantiate();
    ASSERT_NE(fresh, nullptr);
    lilv_state_restore(saved, fresh, SetPortValue, &host, 0, host.Features());
    host.RunWorker(fresh);
    host.piano = 0.0f;
    // The whole list is compared, so both curves must have come back, and the earlier choice of
    // channel must not linger.
    EXPECT_EQ(host.Run(fresh, sent), mapped);

    // A preset (a note-on curve alone) leaves them as they are.
    LilvNode* soft = lilv_new_uri(host.world, "https://keyshaper.invalid/lv2/curve#preset-soft");
    lilv_world_load_resource(host.world, soft);
    LilvState* preset = lilv_state_new_from_world(host.world, host.UridMap(), soft);
    lilv_node_free(soft);
    ASSERT_NE(preset, nullptr);
    lilv_state_restore(preset, fresh, SetPortValue, &host, 0, host.Features());
    host.RunWorker(fresh);
    host.piano = 0.0f;
    // The release velocity is still halved, 64 to 32, after a preset that brings a note-on curve
    // of its own.
    EXPECT_EQ(host.Run(fresh, {{0, {0x80, 60, 64}}}), (std::vector<MidiAt>{{0, {0x80, 60, 32}}}));
    lilv_state_free(preset);
    lilv_state_free(saved);
}

} // namespace

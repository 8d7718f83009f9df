// What run() costs per MIDI event: the Keyshaper plugin (7-bit, with a key correction, 14-bit
// pairs, both) beside x42's MIDI Velocity Adjust (x42-plugins), each instance run cycle by cycle
// by a small lilv host on the same stream, the plugins interleaved round by round so that the
// machine's moods fall on all of them. Prints the median of the rounds in ns per event, and each
// against x42's.
//
//   keyshaper_plugincost <keyshaper bundle folder> [cycles] [rounds]

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class Uris {
public:
    LV2_URID Map(const char* uri)
    {
        // Ids run from 1, as LV2 keeps 0 for no URID. The size is read before the insert, so the
        // first URI gets id 1 and its name goes to names_[0], the place Unmap finds with id - 1. A
        // URI seen before keeps its id.
        const auto [it, added] = ids_.try_emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
        if (added)
            names_.emplace_back(uri);
        return it->second;
    }
    const char* Unmap(LV2_URID id) const { return id >= 1 && id <= names_.size() ? names_[id - 1].c_str() : nullptr; }

private:
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> names_;
};

// The features point at members of this same object, so a copy would still point into the one it
// was made from. It has to outlive the instances, which were given these pointers.
struct Host {
    Uris uris;
    LV2_URID_Map map{&uris, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Uris*>(h)->Map(uri); }};
    LV2_URID_Unmap unmap{&uris, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Uris*>(h)->Unmap(id); }};
    // Work is taken and never run: nothing in these streams asks for any.
    LV2_Worker_Schedule schedule{nullptr, [](LV2_Worker_Schedule_Handle, std::uint32_t, const void*) {
                                     return LV2_WORKER_SUCCESS;
                                 }};
    LV2_Feature mapFeature{LV2_URID__map, &map}, unmapFeature{LV2_URID__unmap, &unmap},
        scheduleFeature{LV2_WORKER__schedule, &schedule};
    const LV2_Feature* features[4] = {&mapFeature, &unmapFeature, &scheduleFeature, nullptr};
    // For Restore. The schedule above answers success and drops the work, so a plugin that handed
    // it the restored curve would never see it again; given no schedule, Keyshaper keeps the curve
    // for its next cycle.
    const LV2_Feature* withoutWorker[3] = {&mapFeature, &unmapFeature, nullptr};
};

// One instance with every control port at its default, and the MIDI ports on buffers of its own.
class Instance {
public:
    Instance(LilvWorld* world, const LilvPlugin* plugin, Host& host) : host_(host)
    {
        // A failure leaves instance_ null: no port is connected, Ready() says false, and Run must
        // not be called.
        instance_ = lilv_plugin_instantiate(plugin, 48000, host.features);
        if (!instance_)
            return;
        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
        // Sized once, before any port is connected: the plugin holds the address of its control
        // values, and a later growth would move them.
        controls_.resize(ports);
        std::vector<float> defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        LilvNode* atomPort = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        for (std::uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            if (lilv_port_is_a(plugin, port, atomPort)) {
                lilv_instance_connect_port(instance_, i, lilv_port_is_a(plugin, port, input) ? in_.data() : out_.data());
            } else {
                controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            }
        }
        lilv_node_free(atomPort);
        lilv_node_free(input);
        lilv_instance_activate(instance_);
    }
    ~Instance()
    {
        if (instance_) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    bool Ready() const { return instance_ != nullptr; }
    LilvInstance* Raw() const { return instance_; }

    // The input sequence, the same every cycle.
    void Feed(const std::vector<std::vector<std::uint8_t>>& events)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &host_.map);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(in_.data()), in_.size() * 8);
        LV2_Atom_Forge_Frame frame;
        // While this frame is open, each write below also adds to the sequence's size; without it
        // the header would still describe an empty sequence. Unit 0 means the times are frames.
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        const LV2_URID midi = host_.map.map(host_.map.handle, LV2_MIDI__MidiEvent);
        std::int64_t time = 0;
        for (const auto& bytes : events) {
            // Times must not go backwards in a sequence. Counting 0, 1, 2 puts 128 events on
            // frames 0 to 127, inside the 256 frames Run asks for.
            lv2_atom_forge_frame_time(&forge, time++);
            lv2_atom_forge_atom(&forge, static_cast<std::uint32_t>(bytes.size()), midi);
            // A message of 3 bytes is padded to 8 so that the next event starts aligned; the
            // atom's size still says 3, as it comes from the line above.
            lv2_atom_forge_write(&forge, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        lv2_atom_forge_pop(&forge, &frame);
    }

    // Cycles run, as a host runs them: the output's room given back before each.
    void Run(std::size_t cycles)
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(out_.data());
        for (std::size_t c = 0; c < cycles; ++c) {
            out->atom.type = 0;
            // The plugin reads its room here and writes over it the size of what it made, so it is
            // set again before each run. With 8192 words of 8 bytes, 65536 less the 8-byte atom
            // header is 65528.
            out->atom.size = static_cast<std::uint32_t>(out_.size() * 8 - sizeof(LV2_Atom));
            lilv_instance_run(instance_, 256);
        }
    }
    std::size_t EventsOut() const
    {
        std::size_t n = 0;
        LV2_ATOM_SEQUENCE_FOREACH (reinterpret_cast<const LV2_Atom_Sequence*>(out_.data()), event)
            ++n;
        return n;
    }

private:
    Host& host_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<std::uint64_t> in_ = std::vector<std::uint64_t>(8192);
    std::vector<std::uint64_t> out_ = std::vector<std::uint64_t>(8192);
};

// Note-ons and note-offs over the keys at many velocities; with `pairs` each note-on comes with
// its 14-bit prefix.
std::vector<std::vector<std::uint8_t>> Stream(std::size_t events, bool pairs)
{
    std::vector<std::vector<std::uint8_t>> stream;
    for (std::uint32_t i = 0; stream.size() < events; ++i) {
        // Keys 36 to 95. The step 7 is odd and 60 is even, so an even i gives an even key: 0 gives
        // 36, 1 gives 43, 2 gives 50. Note-ons therefore fall on even keys, the ones Restore
        // corrects, and none escapes the correction.
        const auto key = static_cast<std::uint8_t>(36 + (i * 7) % 60);
        // From 1 to 127: a note-on with velocity 0 would count as a note-off.
        const auto velocity = static_cast<std::uint8_t>(1 + (i * 37) % 127);
        if (i % 2) {
            stream.push_back({0x80, key, 64});
            continue;
        }
        // A pair goes in only where both messages fit, so the stream has exactly `events`
        // messages. With 16, five turns of prefix, note-on and note-off make 15, and the last
        // note-on goes in without a prefix.
        if (pairs && stream.size() + 2 <= events)
            stream.push_back({0xB0, 88, static_cast<std::uint8_t>((i * 13) % 128)});
        stream.push_back({0x90, key, velocity});
    }
    return stream;
}

// A state with the identity curve, and a correction on every other key when `keys`.
void Restore(LilvWorld* world, Host& host, Instance& instance, bool keys)
{
    std::string table, correction;
    for (int v = 0; v < 128; ++v) {
        table += std::to_string(v);
        table += ' ';
    }
    for (int key = 0; key < 128; key += 2) {
        const int steps = key % 7 - 3;
        correction += std::to_string(key);
        correction += ':';
        // A correction of 0 steps would leave the key as played, so 2 is used instead: key 0 gives
        // -3, key 2 gives -1, and key 10 (10 % 7 - 3 = 0) gives 2.
        correction += std::to_string(steps == 0 ? 2 : steps);
        correction += ' ';
    }
    const std::string ttl = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                            "<urn:bench> a pset:Preset ; lv2:appliesTo <https://keyshaper.invalid/lv2/curve> ;\n"
                            "  state:state [ <https://keyshaper.invalid/lv2/curve#table> \"" + table + "\"" +
                            (keys ? " ; <https://keyshaper.invalid/lv2/curve#keys> \"" + correction + "\"" : "") + " ] .\n";
    LilvState* state = lilv_state_new_from_string(world, &host.map, ttl.c_str());
    lilv_state_restore(state, instance.Raw(), nullptr, nullptr, 0, host.withoutWorker);
    lilv_state_free(state);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <keyshaper bundle folder> [cycles] [rounds]\n", argv[0]);
        return 2;
    }
    const std::size_t cycles = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);  // x42's, where the system keeps it
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, (std::string(argv[1]) + "/").c_str());
    lilv_world_load_bundle(world, bundle);
    const LilvPlugins* all = lilv_world_get_all_plugins(world);
    const auto find = [&](const char* uri) {
        LilvNode* node = lilv_new_uri(world, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(all, node);
        lilv_node_free(node);
        return plugin;
    };
    const LilvPlugin* x42 = find("http://gareus.org/oss/lv2/midifilter#velocityscale");
    const LilvPlugin* keyshaper = find("https://keyshaper.invalid/lv2/curve");
    if (!x42 || !keyshaper) {
        std::fprintf(stderr, "%s is not installed (x42-plugins, and the bundle given)\n", x42 ? "keyshaper.lv2" : "x42's velocityscale");
        return 1;
    }

    Host host;
    std::printf("ns per event, median of %d rounds of %zu cycles\n", rounds, cycles);
    std::printf("%-8s %-24s %10s %10s\n", "events", "path", "ns/event", "vs x42");
    // What a run() costs whatever it carries is shared out over 16 events, then over 128, so the
    // two sizes help to tell it from the cost of an event.
    for (const std::size_t events : {16, 128}) {
        struct Path {
            const char* name;
            const LilvPlugin* plugin;
            bool pairs, keys;
            std::unique_ptr<Instance> instance;
            std::vector<double> times;
        };
        std::vector<Path> paths;
        paths.push_back({"x42 velocity adjust", x42, false, false, nullptr, {}});
        paths.push_back({"keyshaper 7-bit", keyshaper, false, false, nullptr, {}});
        paths.push_back({"keyshaper + keys", keyshaper, false, true, nullptr, {}});
        paths.push_back({"keyshaper 14-bit", keyshaper, true, false, nullptr, {}});
        paths.push_back({"keyshaper 14-bit + keys", keyshaper, true, true, nullptr, {}});
        for (Path& path : paths) {
            path.instance = std::make_unique<Instance>(world, path.plugin, host);
            if (!path.instance->Ready())
                return 1;
            // Before the first Run, whose first cycle takes the restored curve. The state is
            // Keyshaper's own, so x42's plugin stays at its defaults.
            if (path.plugin == keyshaper)
                Restore(world, host, *path.instance, path.keys);
            path.instance->Feed(Stream(events, path.pairs));
            path.instance->Run(1000);  // warm, and the restored state taken
            // Every path must send on as many messages as it was fed, prefixes included; a plugin
            // that dropped some would do less work, and its time per event would mislead.
            if (path.instance->EventsOut() != events) {
                std::fprintf(stderr, "%s: %zu events out of %zu\n", path.name, path.instance->EventsOut(), events);
                return 1;
            }
        }
        for (int round = 0; round < rounds; ++round)
            for (Path& path : paths) {
                const auto start = std::chrono::steady_clock::now();
                path.instance->Run(cycles);
                const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
                // Per message, not per note: a prefix counts as an event. 200000 cycles of 16
                // events are 3.2 million, so a round of 32 ms gives 10 ns.
                path.times.push_back(took.count() / static_cast<double>(cycles * events));
            }
        double base = 0;
        for (Path& path : paths) {
            std::sort(path.times.begin(), path.times.end());
            const double median = path.times[path.times.size() / 2];
            // x42's path is first in the list, so base is set before any other path divides by it.
            if (path.plugin == x42)
                base = median;
            std::printf("%-8zu %-24s %10.2f %10.2f\n", events, path.name, median, median / base);
        }
        // The instances go before the world their plugins belong to is freed.
        paths.clear();
    }
    lilv_node_free(bundle);
    lilv_world_free(world);
    return 0;
}

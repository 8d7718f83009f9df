/*
 * Drives a plugin through lilv for one test at a time, standing in for a full host. Run forges the
 * input events, runs one cycle and decodes the output, while work the plugin schedules meanwhile
 * is only queued. RunWorker later carries out that queue and delivers the answers, so a curve file
 * sent with Run needs a RunWorker call before its scheduled work is done. The URID table is shared
 * by plugin and test under a mutex, so numbers compare equal on both sides and from different
 * threads.
 */
#pragma once
// A small LV2 host on lilv for the plugin's tests: URIDs, a worker run when the test says, a log
// that records, and buffers for one MIDI input and one MIDI output.

#include "AllocationCounter.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One MIDI message and its offset in frames from the start of the cycle; the defaulted equality
// lets tests compare whole lists of events.
struct MidiAt {
    std::int64_t frame;
    std::vector<std::uint8_t> bytes;
    bool operator==(const MidiAt&) const = default;
};

// Owns the lilv world, the instances and the buffers their ports point to. The plugin keeps raw
// pointers into this object, so it must outlive each use of an instance.
class LilvHost {
public:
    static constexpr const char* PluginUri = "https://keyshaper.invalid/lv2/curve";

    LilvHost()
    {
        // The callbacks get this as their handle, which is why copying is deleted below: a copy's
        // features would still point at the first host.
        map_ = {this, &LilvHost::Map};
        unmap_ = {this, &LilvHost::Unmap};
        schedule_ = {this, &LilvHost::Schedule};
        log_ = {this, &LilvHost::Printf, &LilvHost::Vprintf};
        features_ = {{LV2_URID__map, &map_}, {LV2_URID__unmap, &unmap_}, {LV2_WORKER__schedule, &schedule_},
                     {LV2_LOG__log, &log_}};
        // These are pointers into features_, so that vector must not grow after this loop. The
        // null pushed afterwards ends the list, as LV2 requires.
        for (LV2_Feature& f : features_)
            featureList_.push_back(&f);
        featureList_.push_back(nullptr);

        world = lilv_world_new();
        // The slash is joined on at compile time, so KS_LV2_BUNDLE must be a string literal; lilv
        // expects a bundle URI to end in a slash.
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, KS_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, PluginUri);
        // Null when the bundle holds no such plugin, so check it before calling Instantiate. The
        // world owns the result.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        lv2_atom_forge_init(&forge_, &map_);
    }
    ~LilvHost()
    {
        // Instances go before the world they came from. Callers must not free what Instantiate
        // returned.
        for (LilvInstance* i : instances_)
            lilv_instance_free(i);
        lilv_world_free(world);
    }
    LilvHost(const LilvHost&) = delete;
    LilvHost& operator=(const LilvHost&) = delete;

    // A new instance with the ports connected to this host's buffers, activated.
    LilvInstance* Instantiate()
    {
        LilvInstance* instance = lilv_plugin_instantiate(plugin, 48000, featureList_.data());
        if (!instance)
            return nullptr;
        instances_.push_back(instance);
        // Ports are joined by index and by address: a test that sets piano or channel changes what
        // the next cycle reads, with no reconnecting. All instances share these same buffers.
        lilv_instance_connect_port(instance, 0, in_.data());
        lilv_instance_connect_port(instance, 1, out_.data());
        lilv_instance_connect_port(instance, 2, &piano);
        lilv_instance_connect_port(instance, 3, &lowest);
        lilv_instance_connect_port(instance, 4, &highest);
        lilv_instance_connect_port(instance, 5, &channel);
        lilv_instance_activate(instance);
        return instance;
    }

    // One cycle of 256 frames over the MIDI events and curve files given; the MIDI events that
    // came out, and the curve files the plugin announced.
    std::vector<MidiAt> Run(LilvInstance* instance, const std::vector<MidiAt>& midi, const std::string& curveFile = {},
                            const char* parameter = "#file")
    {
        // Starts again at the front of the buffer each cycle; 1024 words of 8 bytes give 8192
        // bytes.
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(in_.data()), in_.size() * 8);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge_, &sequence, 0);
        // The curve message sits at frame 0, ahead of the MIDI, so events stay in time order
        // provided the caller lists midi by rising frame; nothing here sorts them.
        if (!curveFile.empty()) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge_, 0);
            lv2_atom_forge_object(&forge_, &object, 0, Urid(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge_, Urid(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge_, Urid(std::string(PluginUri) + parameter));
            lv2_atom_forge_key(&forge_, Urid(LV2_PATCH__value));
            lv2_atom_forge_path(&forge_, curveFile.c_str(), static_cast<std::uint32_t>(curveFile.size()));
            // Closed before the MIDI is written, or the notes would count as part of this object.
            lv2_atom_forge_pop(&forge_, &object);
        }
        for (const MidiAt& m : midi) {
            lv2_atom_forge_frame_time(&forge_, m.frame);
            // Writes only the header; the next call adds the body and pads it to 8 bytes. A 3-byte
            // note takes 8 for time, 8 for header and 8 for body, so 127 notes and the 16-byte
            // sequence head use 3064 bytes.
            lv2_atom_forge_atom(&forge_, static_cast<std::uint32_t>(m.bytes.size()), Urid(LV2_MIDI__MidiEvent));
            lv2_atom_forge_write(&forge_, m.bytes.data(), static_cast<std::uint32_t>(m.bytes.size()));
        }
        lv2_atom_forge_pop(&forge_, &sequence);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(out_.data());
        out->atom.type = 0;
        // Before the run this size tells the plugin how much room it has: 8192 - 8 = 8184 bytes by
        // default. A test sets outputRoom to offer less.
        out->atom.size = outputRoom ? outputRoom : static_cast<std::uint32_t>(out_.size() * 8 - sizeof(LV2_Atom));

        {
            // The block keeps the count to the plugin's run alone, since the forging above and the
            // decoding below allocate too.
            const CountAllocationsOnThisThread counting;
            lilv_instance_run(instance, 256);
            allocationsInLastRun = counting.count();
        }

        std::vector<MidiAt> sent;
        LV2_ATOM_SEQUENCE_FOREACH (out, event) {
            if (event->body.type == Urid(LV2_MIDI__MidiEvent)) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(event + 1);
                sent.push_back({event->time.frames, {bytes, bytes + event->body.size}});
            } else if (event->body.type == Urid(LV2_ATOM__Object)) {
                // Stays null when the object has no such property. The object's own type is not
                // checked, so one with a path as its value is recorded whatever its kind.
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get(reinterpret_cast<const LV2_Atom_Object*>(&event->body), Urid(LV2_PATCH__value),
                                    &value, 0);
                if (value && value->type == Urid(LV2_ATOM__Path))
                    announced.emplace_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)));
            }
        }
        return sent;
    }

    // Runs the work the plugin scheduled, then hands the answers back, as a host does between
    // cycles; how many pieces of work there were.
    std::size_t RunWorker(LilvInstance* instance)
    {
        const auto* worker =
            static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        std::vector<std::vector<std::uint8_t>> work;
        std::size_t at = 0;
        // Cuts the flat byte queue back into pieces: sizes 4 and 12 give bytes 0 to 3 and 4 to 15.
        for (const std::size_t size : scheduledSizes_) {
            work.emplace_back(scheduledBytes_.begin() + static_cast<std::ptrdiff_t>(at),
                              scheduledBytes_.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        }
        // Emptied before the work runs, so anything scheduled during it is kept for the next
        // RunWorker call.
        scheduledBytes_.clear();
        scheduledSizes_.clear();
        for (const auto& w : work)
            worker->work(lilv_instance_get_handle(instance), &LilvHost::Respond, this,
                         static_cast<std::uint32_t>(w.size()), w.data());
        std::vector<std::vector<std::uint8_t>> answers;
        answers.swap(responses_);
        for (const auto& a : answers)
            worker->work_response(lilv_instance_get_handle(instance), static_cast<std::uint32_t>(a.size()), a.data());
        return work.size();
    }

    LV2_URID Urid(const std::string& uri) { return Map(this, uri.c_str()); }
    LV2_URID_Map* UridMap() { return &map_; }
    LV2_URID_Unmap* UridUnmap() { return &unmap_; }
    const LV2_Feature* const* Features() const { return featureList_.data(); }
    // The features without the worker's schedule, as a host that gives restore none.
    const LV2_Feature* const* FeaturesWithoutWorker()
    {
        // Built on the first call and then reused, so the pointer handed out stays valid. The null
        // test keeps the terminator in the copy and guards the URI read.
        if (withoutWorker_.empty()) {
            for (const LV2_Feature* f : featureList_)
                if (!f || std::string(f->URI) != LV2_WORKER__schedule)
                    withoutWorker_.push_back(f);
        }
        return withoutWorker_.data();
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    float piano = 1.0f;
    float lowest = 1.0f;
    float highest = 127.0f;
    float channel = 0.0f;
    std::string logged;
    std::uint32_t outputRoom = 0;  // the room the host gives the output, in bytes; 0: all of its buffer
    std::vector<std::string> announced;
    std::size_t allocationsInLastRun = 0;

private:
    // Gives capacity without elements, which the vector's size constructor cannot do.
    template <class T>
    static std::vector<T> Reserved(std::size_t n)
    {
        std::vector<T> v;
        v.reserve(n);
        return v;
    }
    // From any thread: a test may restore on one while another runs cycles.
    static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<LilvHost*>(handle);
        const std::lock_guard<std::mutex> lock(self.uridMutex_);
        // Numbers start at 1, as LV2 keeps 0 for no URID. A known name keeps its number: with two
        // names stored, a third gets 3 and Unmap finds it at index 2.
        const auto [it, added] = self.urids_.try_emplace(uri, static_cast<LV2_URID>(self.uris_.size() + 1));
        if (added)
            self.uris_.push_back(uri);
        return it->second;
    }
    static const char* Unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<LilvHost*>(handle);
        const std::lock_guard<std::mutex> lock(self.uridMutex_);
        return urid >= 1 && urid <= self.uris_.size() ? self.uris_[urid - 1].c_str() : nullptr;
    }
    // Called in the audio thread: into room made beforehand, as a host's ring is.
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data)
    {
        auto& self = *static_cast<LilvHost*>(handle);
        // Refuses rather than letting either vector grow, which would allocate in the audio thread
        // and be counted against the run. With room for 64 sizes, a 65th piece before RunWorker
        // gets the no-space error.
        if (self.scheduledBytes_.size() + size > self.scheduledBytes_.capacity() ||
            self.scheduledSizes_.size() == self.scheduledSizes_.capacity())
            return LV2_WORKER_ERR_NO_SPACE;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        self.scheduledBytes_.insert(self.scheduledBytes_.end(), bytes, bytes + size);
        self.scheduledSizes_.push_back(size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        static_cast<LilvHost*>(handle)->responses_.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    static int Vprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args)
    {
        char text[1024];
        // Text beyond 1023 characters is cut in logged, while n is still the full length.
        const int n = std::vsnprintf(text, sizeof text, format, args);
        static_cast<LilvHost*>(handle)->logged += text;
        return n;
    }
    static int Printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int n = Vprintf(handle, type, format, args);
        va_end(args);
        return n;
    }

    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    LV2_Worker_Schedule schedule_{};
    LV2_Log_Log log_{};
    std::vector<LV2_Feature> features_;
    std::vector<const LV2_Feature*> featureList_;
    std::vector<const LV2_Feature*> withoutWorker_;
    std::mutex uridMutex_;
    std::map<std::string, LV2_URID> urids_;
    std::deque<std::string> uris_;  // the names stay where they are as more come
    std::vector<std::uint8_t> scheduledBytes_ = Reserved<std::uint8_t>(1 << 16);
    std::vector<std::size_t> scheduledSizes_ = Reserved<std::size_t>(64);
    std::vector<std::vector<std::uint8_t>> responses_;
    std::vector<LilvInstance*> instances_;
    LV2_Atom_Forge forge_{};
    // 64-bit elements give the 8-byte alignment atoms need. Never resize in_ or out_: connected
    // ports hold their addresses.
    std::vector<std::uint64_t> in_ = std::vector<std::uint64_t>(1024);
    std::vector<std::uint64_t> out_ = std::vector<std::uint64_t>(1024);
};

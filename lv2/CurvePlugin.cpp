#include "lv2/CurvePlugin.h"

#include "lv2/TableText.h"
#include "platform/midi/MidiByteParser.h"
#include "velocity/OutputRange.h"
#include "velocity/VelocityFile.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2_util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace {

// The program's default curve, shipped in the bundle beside the plugin.
constexpr const char* DefaultCurveFile = "sx-p20.vel";

// A folder and a name in it, with one slash between them whether the folder ends in one or not
// (hosts give the bundle's path with its slash).
std::string InFolder(const char* folder, const char* name)
{
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

float PortValue(const float* port, float unconnected) { return port ? *port : unconnected; }

// A path through the host's state:mapPath, one way or the other (no feature: as it is), the
// host's string freed with state:freePath where given.
enum class PathDirection { ToAbstract, ToAbsolute };
std::string MappedPath(const LV2_Feature* const* features, const std::string& path, PathDirection direction)
{
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
    if (!mapPath)
        return path;
    char* mapped = direction == PathDirection::ToAbstract ? mapPath->abstract_path(mapPath->handle, path.c_str())
                                                          : mapPath->absolute_path(mapPath->handle, path.c_str());
    if (!mapped)
        return path;
    std::string result(mapped);
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(lv2_features_data(features, LV2_STATE__freePath));
    freePath ? freePath->free_path(freePath->handle, mapped) : std::free(mapped);
    return result;
}

} // namespace

TCurvePlugin::TCurvePlugin(double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
    : rate_(sampleRate >= 1.0 ? static_cast<std::uint32_t>(sampleRate) : 48000)
{
    LV2_Log_Log* log = nullptr;
    const char* missing = lv2_features_query(features, LV2_LOG__log, &log, false, LV2_URID__map, &map_, true,
                                             LV2_WORKER__schedule, &schedule_, true, KEYSHAPER_INLINEDISPLAY__queue_draw,
                                             &queueDraw_, false, nullptr);
    lv2_log_logger_init(&logger_, map_, log);
    if (missing) {
        lv2_log_error(&logger_, "keyshaper: the host lacks %s\n", missing);
        throw std::runtime_error(missing);
    }
    const auto map = [this](const char* uri) { return map_->map(map_->handle, uri); };
    uris_ = {map(LV2_ATOM__Path),      map(LV2_ATOM__String),     map(LV2_ATOM__Literal),
             map(LV2_ATOM__URID),      map(LV2_ATOM__Sequence),   map(LV2_MIDI__MidiEvent),  map(LV2_PATCH__Set),
             map(LV2_PATCH__Get),      map(LV2_PATCH__property),  map(LV2_PATCH__value),   map(KEYSHAPER_LV2_URI "#keys"),
             {map(KEYSHAPER_LV2_URI "#file"), map(KEYSHAPER_LV2_URI "#releaseFile"), map(KEYSHAPER_LV2_URI "#pressureFile")},
             {map(KEYSHAPER_LV2_URI "#table"), map(KEYSHAPER_LV2_URI "#release"), map(KEYSHAPER_LV2_URI "#pressure")}};
    lv2_atom_forge_init(&forge_, map_);

    // Release and pressure pass as played until curves are chosen for them.
    for (TVelocityTable& other : others_)
        std::iota(other.begin(), other.end(), std::int16_t{0});
    for (std::size_t c = ReleaseCurve; c < Curves; ++c)
        Keep(static_cast<Curve>(c), others_[c - 1], {});
    // Without a state the curve is the program's default; without that file, notes pass as played.
    const std::string defaultCurve = InFolder(bundlePath, DefaultCurveFile);
    try {
        table_ = LoadVelocityTable(defaultCurve);
        pathLengths_[NoteOnCurve] = static_cast<std::uint32_t>(std::min(defaultCurve.size(), MaxPath - 1));
        std::memcpy(paths_[NoteOnCurve].data(), defaultCurve.data(), pathLengths_[NoteOnCurve]);
    } catch (const std::exception& e) {
        std::iota(table_.begin(), table_.end(), std::int16_t{0});
        lv2_log_warning(&logger_, "keyshaper: %s; notes pass as played\n", e.what());
    }
    Keep(NoteOnCurve, table_, std::string(paths_[NoteOnCurve].data(), pathLengths_[NoteOnCurve]));
    Show(table_, nullptr);
}

void TCurvePlugin::Show(const TVelocityTable& table, const TKeyCorrection* keys)
{
    for (std::size_t v = 0; v < table.size(); ++v)
        shownCurve_[v].store(table[v], std::memory_order_relaxed);
    for (std::size_t key = 0; key < shownKeys_.size(); ++key)
        shownKeys_[key].store(static_cast<std::int8_t>(keys ? KeyStepsAtMiddle((*keys)[key]) : 0), std::memory_order_relaxed);
}

InlineDisplaySurface* TCurvePlugin::Render(std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    TVelocityTable curve;
    for (std::size_t v = 0; v < curve.size(); ++v)
        curve[v] = shownCurve_[v].load(std::memory_order_relaxed);
    std::array<TPlayedMark, MarkedNotes> marks{};
    std::size_t count = 0;
    for (const auto& mark : marks_)
        if (const std::uint16_t note = mark.load(std::memory_order_relaxed); note != 0)
            marks[count++] = {static_cast<std::uint8_t>(note >> 8), static_cast<std::uint8_t>(note & 0xFF)};
    TKeyCorrection keys{};
    for (std::size_t key = 0; key < keys.size(); ++key)
        keys[key] = KeySteps(shownKeys_[key].load(std::memory_order_relaxed));
    return picture_.Draw({curve, std::span(marks.data(), count), keys, shownDropped_.load(std::memory_order_relaxed) > 0},
                         maxWidth, maxHeight);
}

void TCurvePlugin::ConnectPort(std::uint32_t port, void* data)
{
    switch (port) {
    case InPort:
        in_ = static_cast<const LV2_Atom_Sequence*>(data);
        break;
    case OutPort:
        out_ = static_cast<LV2_Atom_Sequence*>(data);
        break;
    case PianoPort:
        piano_ = static_cast<const float*>(data);
        break;
    case LowestPort:
        lowest_ = static_cast<const float*>(data);
        break;
    case HighestPort:
        highest_ = static_cast<const float*>(data);
        break;
    case ChannelPort:
        channel_ = static_cast<const float*>(data);
        break;
    default:
        break;
    }
}

void TCurvePlugin::Run(std::uint32_t frames)
{
    if (!in_ || !out_)
        return;
    if (const LoadedCurve* curve = restored_.Take())
        Install(*curve);
    bool redraw = announce_[NoteOnCurve];  // a new curve since the last cycle
    if (!output_.Begin(out_, uris_.atomSequence))
        return;  // the host gave no room even for an empty sequence
    for (std::size_t c = 0; c < Curves; ++c)
        if (announce_[c] && Announce(0, static_cast<Curve>(c)))
            announce_[c] = false;  // a full buffer leaves it for the next cycle
    FoldRule();
    const std::uint64_t marked = nextMark_;
    LV2_ATOM_SEQUENCE_FOREACH (in_, event) {
        if (event->body.type == uris_.midiEvent)
            PassMidi(event->time.frames,
                     std::span(reinterpret_cast<const std::uint8_t*>(event + 1), event->body.size));
        else if (lv2_atom_forge_is_object_type(&forge_, event->body.type))
            HandlePatch(event->time.frames, *reinterpret_cast<const LV2_Atom_Object*>(&event->body));
    }
    TellDropped(frames);
    if ((redraw || nextMark_ != marked) && queueDraw_)
        queueDraw_->queue_draw(queueDraw_->handle);
}

void TCurvePlugin::FoldRule()
{
    const Controls now{PortValue(piano_, 1.0f) >= 0.5f, static_cast<int>(std::lround(PortValue(lowest_, 1.0f))),
                       static_cast<int>(std::lround(PortValue(highest_, 127.0f))),
                       static_cast<int>(std::lround(PortValue(channel_, 0.0f)))};
    if (now.channel != controls_.channel) {
        // A channel rule that changed lets go first of what waited on a channel it no longer takes.
        controls_.channel = now.channel;
        WriteAll(0, prefixes_.ChannelRuleChanged(now.channel));
    }
    if (now == controls_ && !refold_)
        return;
    controls_ = now;
    refold_ = false;
    for (std::size_t v = 0; v < folded_.size(); ++v)
        folded_[v] = ScaledIntoRange(MappedVelocity(table_, now.piano, static_cast<std::uint8_t>(v)), now.lowest, now.highest);
}

namespace {

// Hands the messages of a MIDI event to the plugin one by one; a system-exclusive byte ends the
// reading, and the rest of the event passes as it came.
template <class Pass>
struct EventMessages {
    Pass pass;
    void OnShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) { pass(TShortMessage{status, data1, data2}); }
    bool OnSysexByte(std::uint8_t) { return false; }
    void OnSysexEnd(bool) {}
};

} // namespace

void TCurvePlugin::PassMidi(std::int64_t frame, std::span<const std::uint8_t> bytes)
{
    // A system-exclusive message, or bytes with no status to read them by, pass as they came.
    if (bytes.empty() || bytes[0] == 0xF0 || bytes[0] < 0x80) {
        if (!output_.Append(frame, uris_.midiEvent, bytes.data(), static_cast<std::uint32_t>(bytes.size())))
            ++dropped_;
        return;
    }
    // The common case, one whole message: its length from its status byte, its data bytes data.
    const int data = MidiDataLength(bytes[0]);
    if (data >= 0 && bytes.size() == static_cast<std::size_t>(data) + 1 &&
        std::all_of(bytes.begin() + 1, bytes.end(), [](std::uint8_t b) { return b < 0x80; })) {
        if (!UndefinedMidiStatus(bytes[0]))  // a byte MIDI leaves undefined is no message: dropped
            PassMessage(frame, {bytes[0], data > 0 ? bytes[1] : std::uint8_t{0}, data > 1 ? bytes[2] : std::uint8_t{0}});
        return;
    }
    EventMessages read{[this, frame](const TShortMessage& m) { PassMessage(frame, m); }};
    MidiByteParser parser(read);
    const std::size_t taken = parser.Feed(bytes);
    if (taken < bytes.size() &&
        !output_.Append(frame, uris_.midiEvent, bytes.data() + taken, static_cast<std::uint32_t>(bytes.size() - taken)))
        ++dropped_;
}

void TCurvePlugin::PassMessage(std::int64_t frame, const TShortMessage& message)
{
    // A note-on that meets no 14-bit prefix: one lookup in the folded rule.
    if ((message.Status & 0xF0) == 0x90 && !prefixes_.Involves(message.Status, message.Data1) &&
        OnChosenChannel(message.Status, controls_.channel)) {
        const std::uint8_t played = keysInUse_ ? CorrectedVelocity(keys_, message.Data1, message.Data2) : message.Data2;
        const TShortMessage sent{message.Status, message.Data1, folded_[played]};
        WriteAll(frame, std::span(&sent, 1));
        if (message.Data2 > 0)
            Mark(message.Data2, sent.Data2);
        return;
    }
    // Every other message through the same rule as tapbox's filter.
    const TVelocityRule rule{table_, controls_.piano, controls_.lowest, controls_.highest, controls_.channel,
                             keysInUse_ ? &keys_[message.Data1 & 0x7F] : nullptr, &others_[ReleaseCurve - 1],
                             &others_[PressureCurve - 1]};
    const std::span<const TShortMessage> sent = prefixes_.Pass(message, rule);
    WriteAll(frame, sent);
    if ((message.Status & 0xF0) == 0x90 && message.Data2 > 0 && !sent.empty())
        Mark(message.Data2, sent.back().Data2);  // of a 14-bit pair, its high 7 bits
}

void TCurvePlugin::WriteAll(std::int64_t frame, std::span<const TShortMessage> messages)
{
    if (!output_.Fits(messages.size(), 3)) {
        dropped_ += messages.size();
        return;
    }
    for (const TShortMessage& m : messages) {
        const std::uint8_t bytes[3] = {m.Status, m.Data1, m.Data2};
        output_.Append(frame, uris_.midiEvent, bytes, static_cast<std::uint32_t>(1 + std::max(MidiDataLength(m.Status), 0)));
    }
}

void TCurvePlugin::Mark(std::uint8_t played, std::uint8_t sent)
{
    marks_[nextMark_++ % MarkedNotes].store(static_cast<std::uint16_t>(played << 8 | sent), std::memory_order_relaxed);
}

void TCurvePlugin::TellDropped(std::uint32_t frames)
{
    framesSinceTold_ += frames;
    if (dropped_ == droppedTold_)
        return;
    if (shownDropped_.exchange(dropped_, std::memory_order_relaxed) == 0 && queueDraw_)
        queueDraw_->queue_draw(queueDraw_->handle);
    if (framesSinceTold_ < rate_)
        return;
    // The worker writes the line: a host's log need not be safe to call from the audio thread.
    const DroppedNews news{WorkKind::TellDropped, dropped_ - droppedTold_, dropped_};
    if (schedule_->schedule_work(schedule_->handle, sizeof news, &news) == LV2_WORKER_SUCCESS) {
        droppedTold_ = dropped_;
        framesSinceTold_ = 0;
    }
}

void TCurvePlugin::HandlePatch(std::int64_t frame, const LV2_Atom_Object& object)
{
    if (object.body.otype == uris_.patchGet) {
        for (std::size_t c = 0; c < Curves; ++c)
            Announce(frame, static_cast<Curve>(c));
        return;
    }
    if (object.body.otype != uris_.patchSet)
        return;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(&object, uris_.patchProperty, &property, uris_.patchValue, &value, 0);
    if (!property || property->type != uris_.atomUrid || !value || value->type != uris_.atomPath || value->size == 0)
        return;
    const LV2_URID named = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    for (std::size_t c = 0; c < Curves; ++c)
        if (named == uris_.files[c])
            LoadFile(static_cast<Curve>(c), *value);
}

void TCurvePlugin::LoadFile(Curve curve, const LV2_Atom& value)
{
    // The worker loads it; the answer comes back between cycles. A worker too busy to take it (or
    // a path too long for it) leaves the curve in use, and the log says so.
    struct {
        WorkKind kind;
        std::uint32_t curve;
        std::array<char, MaxPath> path;
    } work{WorkKind::LoadFile, curve, {}};
    if (value.size > MaxPath) {
        lv2_log_error(&logger_, "keyshaper: the curve file's path is longer than %zu bytes; the curve in use stays\n",
                      MaxPath - 1);
        return;
    }
    std::memcpy(work.path.data(), &value + 1, value.size);
    if (schedule_->schedule_work(schedule_->handle, static_cast<std::uint32_t>(offsetof(decltype(work), path)) + value.size,
                                 &work) != LV2_WORKER_SUCCESS)
        lv2_log_error(&logger_, "keyshaper: the host's worker could not take the curve file to load; the curve in use stays\n");
}

void TCurvePlugin::Activate()
{
    // A stream that starts again (after a stop, a relocate, a bypass) has no prefix waiting.
    prefixes_.Reset();
}

bool TCurvePlugin::Announce(std::int64_t frame, Curve curve)
{
    if (pathLengths_[curve] == 0)
        return true;
    // The object (the file's URID and its path) made aside, then written whole as one event.
    lv2_atom_forge_set_buffer(&forge_, announcement_.data(), announcement_.size());
    LV2_Atom_Forge_Frame object;
    const LV2_Atom_Forge_Ref made = lv2_atom_forge_object(&forge_, &object, 0, uris_.patchSet);
    if (!made || !lv2_atom_forge_key(&forge_, uris_.patchProperty) || !lv2_atom_forge_urid(&forge_, uris_.files[curve]) ||
        !lv2_atom_forge_key(&forge_, uris_.patchValue) ||
        !lv2_atom_forge_path(&forge_, paths_[curve].data(), pathLengths_[curve]))
        return true;  // cannot be said: never tried again
    lv2_atom_forge_pop(&forge_, &object);
    const auto* atom = reinterpret_cast<const LV2_Atom*>(announcement_.data());
    return output_.Append(frame, atom->type, atom + 1, atom->size);
}

LV2_Worker_Status TCurvePlugin::Work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                     std::uint32_t size, const void* data)
{
    if (size < sizeof(WorkKind))
        return LV2_WORKER_ERR_UNKNOWN;
    WorkKind kind;
    std::memcpy(&kind, data, sizeof kind);
    if (kind == WorkKind::TellDropped) {
        DroppedNews tell{};
        if (size != sizeof tell)
            return LV2_WORKER_ERR_UNKNOWN;
        std::memcpy(&tell, data, sizeof tell);
        lv2_log_warning(&logger_,
                        "keyshaper: %llu MIDI messages did not fit into the host's output buffer and were dropped "
                        "(%llu since the start)\n",
                        static_cast<unsigned long long>(tell.now), static_cast<unsigned long long>(tell.all));
        return LV2_WORKER_SUCCESS;
    }
    if (kind == WorkKind::Restored)  // parsed already: only its way back to the audio thread
        return size <= sizeof(RestoredWork) ? respond(handle, size - static_cast<std::uint32_t>(sizeof(WorkKind)),
                                                      static_cast<const std::uint8_t*>(data) + sizeof(WorkKind))
                                             : LV2_WORKER_ERR_UNKNOWN;
    // A file to load: which curve, then its path.
    constexpr std::size_t head = sizeof(WorkKind) + sizeof(std::uint32_t);
    std::uint32_t which = 0;
    if (size < head)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&which, static_cast<const std::uint8_t*>(data) + sizeof(WorkKind), sizeof which);
    if (which >= Curves)
        return LV2_WORKER_ERR_UNKNOWN;
    const char* text = static_cast<const char*>(data) + head;
    size -= static_cast<std::uint32_t>(head);
    const std::string path(text, strnlen(text, size));
    if (path.size() >= MaxPath) {
        lv2_log_error(&logger_, "keyshaper: the curve file's path is longer than %zu bytes; the curve in use stays\n",
                      MaxPath - 1);
        return LV2_WORKER_ERR_UNKNOWN;
    }
    try {
        LoadedCurve loaded{};
        loaded.curve = which;
        loaded.table = LoadVelocityTable(path);
        loaded.pathLength = static_cast<std::uint32_t>(path.size());
        std::memcpy(loaded.path.data(), path.data(), path.size());
        // Only a curve the audio thread will get is the one the state keeps and the log names.
        if (const LV2_Worker_Status answered =
                respond(handle, static_cast<std::uint32_t>(offsetof(LoadedCurve, path) + path.size() + 1), &loaded);
            answered != LV2_WORKER_SUCCESS) {
            lv2_log_error(&logger_, "keyshaper: the host took no answer for curve %s (worker status %d); the curve in use stays\n",
                          path.c_str(), static_cast<int>(answered));
            return answered;
        }
        Keep(static_cast<Curve>(which), loaded.table, path);
        lv2_log_note(&logger_, "keyshaper: curve %s loaded\n", path.c_str());
        return LV2_WORKER_SUCCESS;
    } catch (const std::exception& e) {
        lv2_log_error(&logger_, "keyshaper: %s; the curve in use stays\n", e.what());
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

LV2_Worker_Status TCurvePlugin::WorkResponse(std::uint32_t size, const void* data)
{
    if (size < offsetof(LoadedCurve, path))
        return LV2_WORKER_ERR_UNKNOWN;  // never what the worker hands back
    LoadedCurve loaded{};
    std::memcpy(&loaded, data, std::min<std::size_t>(size, sizeof loaded));
    Install(loaded);
    return LV2_WORKER_SUCCESS;
}

void TCurvePlugin::Install(const LoadedCurve& curve)
{
    const Curve which = curve.curve < Curves ? static_cast<Curve>(curve.curve) : NoteOnCurve;
    if (which == NoteOnCurve)
        table_ = curve.table;
    else
        others_[which - 1] = curve.table;
    for (std::size_t c = 0; c < others_.size(); ++c)
        if (curve.othersGiven[c])
            others_[c] = curve.others[c];
    if (curve.keysGiven) {
        keysInUse_ = curve.keysInUse;
        keys_ = curve.keys;
    }
    pathLengths_[which] = std::min<std::uint32_t>(curve.pathLength, MaxPath - 1);
    std::memcpy(paths_[which].data(), curve.path.data(), pathLengths_[which]);
    announce_[which] = true;
    refold_ = true;
    // The picture shows the curve the host's user chose last.
    Show(which == NoteOnCurve ? table_ : others_[which - 1], keysInUse_ ? &keys_ : nullptr);
}

void TCurvePlugin::Keep(Curve curve, const TVelocityTable& table, const std::string& path)
{
    const std::lock_guard<std::mutex> lock(keptMutex_);
    keptTables_[curve] = table;
    keptPaths_[curve] = path;
}

void TCurvePlugin::KeepKeys(const std::optional<TKeyCorrection>& keys)
{
    const std::lock_guard<std::mutex> lock(keptMutex_);
    keptKeys_ = keys;
}

LV2_State_Status TCurvePlugin::Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                    const LV2_Feature* const* features)
{
    std::array<TVelocityTable, Curves> tables;
    std::array<std::string, Curves> paths;
    std::optional<TKeyCorrection> keys;
    {
        const std::lock_guard<std::mutex> lock(keptMutex_);
        tables = keptTables_;
        paths = keptPaths_;
        keys = keptKeys_;
    }
    if (keys) {
        const std::string line = KeyCorrectionLine(*keys);
        if (const LV2_State_Status status = store(handle, uris_.keys, line.c_str(), line.size() + 1, uris_.atomString,
                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
            status != LV2_STATE_SUCCESS)
            return status;
    }
    for (std::size_t c = 0; c < Curves; ++c) {
        // The values themselves, so that a project reopened elsewhere has the curve without the file.
        const std::string text = VelocityTableText(tables[c]);
        if (const LV2_State_Status status = store(handle, uris_.tables[c], text.c_str(), text.size() + 1, uris_.atomString,
                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
            status != LV2_STATE_SUCCESS)
            return status;
        if (paths[c].empty())
            continue;
        const std::string stored = MappedPath(features, paths[c], PathDirection::ToAbstract);
        if (const LV2_State_Status status =
                store(handle, uris_.files[c], stored.c_str(), stored.size() + 1, uris_.atomPath, LV2_STATE_IS_POD);
            status != LV2_STATE_SUCCESS)
            return status;
    }
    return LV2_STATE_SUCCESS;
}

namespace {

// A text the state keeps (as a string, or a literal as some hosts give it back); none when absent.
std::optional<std::string_view> StateText(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, LV2_URID key,
                                          LV2_URID string, LV2_URID literal)
{
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, key, &size, &type, &flags);
    if (value && type == string)
        return std::string_view(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
    if (value && type == literal && size >= sizeof(LV2_Atom_Literal_Body))
        return std::string_view(static_cast<const char*>(value) + sizeof(LV2_Atom_Literal_Body),
                                strnlen(static_cast<const char*>(value) + sizeof(LV2_Atom_Literal_Body),
                                        size - sizeof(LV2_Atom_Literal_Body)));
    return value ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
}

} // namespace

LV2_State_Status TCurvePlugin::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                       const LV2_Feature* const* features)
{
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto text = [&](LV2_URID key) { return StateText(retrieve, handle, key, uris_.atomString, uris_.atomLiteral); };
    const auto pathOf = [&](LV2_URID key) {
        const void* file = retrieve(handle, key, &size, &type, &flags);
        if (!file || type != uris_.atomPath)
            return std::string();
        return MappedPath(features, std::string(static_cast<const char*>(file), strnlen(static_cast<const char*>(file), size)),
                          PathDirection::ToAbsolute);
    };
    const std::optional<std::string_view> noteOn = text(uris_.tables[NoteOnCurve]);
    if (!noteOn)
        return LV2_STATE_ERR_NO_PROPERTY;  // a state without a curve (a host's port defaults): it stays
    const std::optional<TVelocityTable> table = VelocityTableFromText(*noteOn);
    if (!table) {
        lv2_log_error(&logger_, "keyshaper: the saved curve is not 128 numbers; the curve in use stays\n");
        return LV2_STATE_ERR_BAD_TYPE;
    }
    const std::string path = pathOf(uris_.files[NoteOnCurve]);
    // Hosts may restore while Run runs (the plugin says it may): the audio thread's curve is never
    // written here. The curve goes through the worker where the host hands one to restore, and
    // otherwise waits for the start of the next cycle.
    RestoredWork work{WorkKind::Restored, {}};
    work.curve.curve = NoteOnCurve;
    work.curve.table = *table;
    // A state with release and pressure curves brings them; one without (a preset) leaves those in
    // use, and so does one whose values cannot be read (told).
    for (std::size_t c = ReleaseCurve; c < Curves; ++c) {
        const std::optional<std::string_view> values = text(uris_.tables[c]);
        if (!values)
            continue;
        const std::optional<TVelocityTable> other = VelocityTableFromText(*values);
        if (!other) {
            lv2_log_error(&logger_, "keyshaper: the saved %s curve is not 128 numbers; the one in use stays\n",
                          c == ReleaseCurve ? "release" : "pressure");
            continue;
        }
        work.curve.othersGiven[c - 1] = true;
        work.curve.others[c - 1] = *other;
        Keep(static_cast<Curve>(c), *other, pathOf(uris_.files[c]));
    }
    // A state saved with evened-out keys brings them; one without (a preset) leaves those in use.
    if (const void* keys = retrieve(handle, uris_.keys, &size, &type, &flags); keys && type == uris_.atomString) {
        const TKeyCorrectionText read =
            ParseKeyCorrectionLine(std::string_view(static_cast<const char*>(keys), strnlen(static_cast<const char*>(keys), size)));
        const std::optional<TKeyCorrection>& correction = read.Keys;
        if (!correction)
            lv2_log_error(&logger_, "keyshaper: the saved key correction cannot be read (%s); the keys play as they come\n",
                          read.Why.c_str());
        work.curve.keysGiven = true;
        work.curve.keysInUse = correction.has_value();
        work.curve.keys = correction.value_or(TKeyCorrection{});
        KeepKeys(correction);
    }
    work.curve.pathLength = static_cast<std::uint32_t>(std::min(path.size(), MaxPath - 1));
    std::memcpy(work.curve.path.data(), path.data(), work.curve.pathLength);
    Keep(NoteOnCurve, *table, path);
    const auto* schedule = static_cast<const LV2_Worker_Schedule*>(lv2_features_data(features, LV2_WORKER__schedule));
    const auto workSize = static_cast<std::uint32_t>(offsetof(RestoredWork, curve) + offsetof(LoadedCurve, path) +
                                                 work.curve.pathLength + 1);
    if (!schedule || schedule->schedule_work(schedule->handle, workSize, &work) != LV2_WORKER_SUCCESS) {
        restored_.Back() = work.curve;
        restored_.Publish();
    }
    return LV2_STATE_SUCCESS;
}

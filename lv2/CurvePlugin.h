#pragma once
// One instance of the plugin: note-ons rewritten through the curve in the host's own cycle (then
// scaled into the output range, on the chosen channel), everything else passed through at its
// frame. A curve file named through the patch parameter is loaded by the host's worker, off the
// audio thread, and swapped in between cycles; a restored state is parsed off the audio thread
// and handed over the same way, or at the start of a cycle, so that restore never races run.

#include "lv2/CurveHandOver.h"
#include "lv2/CurvePicture.h"
#include "lv2/OutputSequence.h"
#include "velocity/HighResolutionVelocity.h"
#include "velocity/VelocityMap.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <span>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#define KEYSHAPER_LV2_URI "https://keyshaper.invalid/lv2/curve"

class TCurvePlugin {
public:
    enum Port : std::uint32_t { InPort = 0, OutPort = 1, PianoPort = 2, LowestPort = 3, HighestPort = 4, ChannelPort = 5 };
    static constexpr std::size_t MaxPath = 2048;  // longer paths are refused: the worker's ring is small

    // Nothing is left out of a successful construction; throws when a required feature is missing.
    TCurvePlugin(double sampleRate, const char* bundlePath, const LV2_Feature* const* features);

    void ConnectPort(std::uint32_t port, void* data);
    void Run(std::uint32_t frames);
    // The host starts the stream anew (activate): nothing of the last one waits.
    void Activate();

    LV2_Worker_Status Work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, std::uint32_t size,
                           const void* data);
    LV2_Worker_Status WorkResponse(std::uint32_t size, const void* data);

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);

    // The picture for the host's mixer strip, drawn outside the audio thread.
    InlineDisplaySurface* Render(std::uint32_t maxWidth, std::uint32_t maxHeight);
    static constexpr std::size_t MarkedNotes = 8;

    // The three curves: note-on velocity, a note-off's release velocity, channel and key pressure.
    enum Curve : std::uint32_t { NoteOnCurve = 0, ReleaseCurve = 1, PressureCurve = 2, Curves = 3 };

private:
    struct Uris {
        LV2_URID atomPath, atomString, atomLiteral, atomUrid, atomSequence, midiEvent, patchSet, patchGet,
            patchProperty, patchValue, keys;
        std::array<LV2_URID, Curves> files;   // each curve's file parameter
        std::array<LV2_URID, Curves> tables;  // each curve's values in the state
    };
    // What the worker hands back to the audio thread: a loaded table and the path it came from.
    struct LoadedCurve {
        std::uint32_t curve;  // which of the three the table is
        TVelocityTable table;
        // A state's release and pressure curves (one without them leaves those in use alone).
        std::array<bool, Curves - 1> othersGiven;
        std::array<TVelocityTable, Curves - 1> others;
        // A state's key correction (a file or a preset has none, and leaves the one in use alone).
        bool keysGiven;
        bool keysInUse;
        TKeyCorrection keys;
        std::uint32_t pathLength;
        std::array<char, MaxPath> path;  // last: only its used part is handed over
    };
    // What is given to the worker: a file to load (its path follows), or a restored curve to hand
    // back as it is (the curve follows).
    enum class WorkKind : std::uint32_t { LoadFile, Restored, TellDropped };
    // Messages dropped for want of room: since the last telling, and since the start.
    struct DroppedNews {
        WorkKind kind;
        std::uint64_t now, all;
    };
    struct RestoredWork {
        WorkKind kind;
        LoadedCurve curve;
    };
    // The audio thread takes a curve: from the worker's answer or from a restore.
    void Install(const LoadedCurve& curve);

    // The MIDI path: what the controls and the curve make of a 7-bit note-on, folded into one
    // table when any of them changed; each MIDI event read as tapbox reads its input (several
    // messages in one event, running status, a message's length from its status byte).
    void FoldRule();
    void PassMidi(std::int64_t frame, std::span<const std::uint8_t> bytes);
    void PassMessage(std::int64_t frame, const TShortMessage& message);
    // Messages at one frame, all or none (a 14-bit pair is never written by halves).
    void WriteAll(std::int64_t frame, std::span<const TShortMessage> messages);
    void Mark(std::uint8_t played, std::uint8_t sent);
    // What did not fit into the host's buffer, told through the host's log at most once a second.
    void TellDropped(std::uint32_t frames);

    // The patch and worker path: the curve file asked for and set, the file in use told.
    void HandlePatch(std::int64_t frame, const LV2_Atom_Object& object);
    void LoadFile(Curve curve, const LV2_Atom& value);
    // Tells the host a curve's file now in use; false when the output has no room for it.
    bool Announce(std::int64_t frame, Curve curve);
    void Keep(Curve curve, const TVelocityTable& table, const std::string& path);  // for the next Save
    void KeepKeys(const std::optional<TKeyCorrection>& keys);

    LV2_URID_Map* map_ = nullptr;
    LV2_Worker_Schedule* schedule_ = nullptr;
    LV2_Log_Logger logger_{};
    Uris uris_{};
    LV2_Atom_Forge forge_{};  // for the announcements, into announcement_
    std::array<std::uint8_t, MaxPath + 256> announcement_{};
    TOutputSequence output_;
    std::uint32_t rate_;

    const LV2_Atom_Sequence* in_ = nullptr;
    LV2_Atom_Sequence* out_ = nullptr;
    const float* piano_ = nullptr;
    const float* lowest_ = nullptr;
    const float* highest_ = nullptr;
    const float* channel_ = nullptr;

    // The audio thread's own: changed only in WorkResponse and Restore.
    struct Controls {
        bool piano = true;
        int lowest = 1, highest = 127, channel = 0;
        bool operator==(const Controls&) const = default;
    };
    Controls controls_{};
    bool refold_ = true;
    std::array<std::uint8_t, 128> folded_{};  // a 7-bit note-on's velocity, after the key correction
    std::uint64_t dropped_ = 0;                // messages the output had no room for
    std::uint64_t droppedTold_ = 0;
    std::uint64_t framesSinceTold_ = 0;
    TVelocityTable table_{};
    std::array<TVelocityTable, Curves - 1> others_{};  // release and pressure; the identity until chosen
    bool keysInUse_ = false;  // the keys evened out before the curve
    TKeyCorrection keys_{};
    std::array<std::array<char, MaxPath>, Curves> paths_{};
    std::array<std::uint32_t, Curves> pathLengths_{};
    std::array<bool, Curves> announce_{};

    // What the picture shows, written by the audio thread and read by the host's drawing thread
    // entry by entry: a picture drawn while a curve changes may show a little of both, once.
    std::array<std::atomic<std::int16_t>, 128> shownCurve_{};
    std::array<std::atomic<std::uint16_t>, MarkedNotes> marks_{};  // in << 8 | out; 0: none yet
    std::array<std::atomic<std::int8_t>, 128> shownKeys_{};          // each key's steps at 64; all 0: none
    std::atomic<std::uint64_t> shownDropped_{0};
    std::uint32_t nextMark_ = 0;
    const InlineDisplayQueueDraw* queueDraw_ = nullptr;
    TCurvePicture picture_;
    void Show(const TVelocityTable& table, const TKeyCorrection* keys);

    // A 14-bit velocity's prefix waiting for its note-on, which may come in a later cycle.
    TVelocityPrefixes prefixes_;
    int ruleChannel_ = 0;  // the Channel control as the last cycle had it

    // A restore without the host's worker hands its curve over here; Run takes it.
    TCurveHandOver<LoadedCurve> restored_;

    // What Save stores, which may run beside Run: kept by the worker and by Restore.
    std::mutex keptMutex_;
    std::array<TVelocityTable, Curves> keptTables_{};
    std::array<std::string, Curves> keptPaths_;
    std::optional<TKeyCorrection> keptKeys_;
};

#pragma once
// The plugin's output for one cycle: events appended to the host's sequence buffer as they are
// made, each whole or not at all. What does not fit is counted, never written by halves. The
// audio thread's alone: no allocation, no lock.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>

class TOutputSequence {
public:
    // Starts the cycle's sequence in the host's buffer, whose room the host gives as the atom's
    // size (taken, as the atom forge takes it, as the whole buffer with the atom's own header);
    // false when not even an empty sequence fits.
    bool Begin(LV2_Atom_Sequence* out, LV2_URID sequenceType) noexcept
    {
        capacity_ = out->atom.size;
        out_ = nullptr;
        if (capacity_ < sizeof(LV2_Atom_Sequence))
            return false;
        out_ = out;
        out->atom.type = sequenceType;
        out->atom.size = sizeof(LV2_Atom_Sequence_Body);
        out->body.unit = 0;
        out->body.pad = 0;
        return true;
    }

    // Whether `events` more events of `size` bytes each fit.
    bool Fits(std::size_t events, std::uint32_t size) const noexcept
    {
        return out_ && sizeof(LV2_Atom) + out_->atom.size + events * (sizeof(LV2_Atom_Event) + lv2_atom_pad_size(size)) <=
                           capacity_;
    }

    // One event at `frame`; false (and nothing written) when it does not fit.
    bool Append(std::int64_t frame, LV2_URID type, const void* body, std::uint32_t size) noexcept
    {
        if (!Fits(1, size))
            return false;
        auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(&out_->body) + out_->atom.size);
        event->time.frames = frame;
        event->body.type = type;
        event->body.size = size;
        std::memcpy(event + 1, body, size);
        out_->atom.size += static_cast<std::uint32_t>(sizeof(LV2_Atom_Event) + lv2_atom_pad_size(size));
        return true;
    }

private:
    LV2_Atom_Sequence* out_ = nullptr;
    std::uint32_t capacity_ = 0;
};

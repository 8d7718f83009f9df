#pragma once
// One open MIDI input: receive buffers, start and reset, and the driver reports to the callback.
// Receive runs on the backend's delivery thread; everything else on the
// thread that opened it (the program's MIDI thread).

#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MidiByteParser.h"
#include "platform/midi/MidiDevice.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

inline namespace keyshaper_platform {

class MidiInputDevice final : public MidiDevice<MidiBackendInput>, public MidiReceiver {
public:
    using MidiDevice::MidiDevice;
    ~MidiInputDevice();

    MMRESULT Attach(MidiBackend& backend, const std::string& device);
    MMRESULT Prepare(MIDIHDR* hdr, unsigned cb);
    MMRESULT Unprepare(MIDIHDR* hdr, unsigned cb);
    MMRESULT AddBuffer(MIDIHDR* hdr, unsigned cb);
    MMRESULT Start();
    MMRESULT Reset();
    // MIDIERR_STILLPLAYING while receive buffers are still with the device.
    MMRESULT Close();
    std::uint64_t DroppedBytes() const { return droppedBytes_.load(std::memory_order_relaxed); }

    void Receive(std::span<const std::uint8_t> bytes) noexcept override;
    std::size_t Offer(std::span<const std::uint8_t> bytes) noexcept override;
    std::size_t OfferAt(std::span<const std::uint8_t> bytes, std::uint32_t stamp) noexcept override;
    void Lose(std::span<const std::uint8_t> bytes) noexcept override
    {
        lostMessages_.fetch_add(MidiMessagesIn(bytes), std::memory_order_relaxed);
    }
    void Overran() noexcept override { overruns_.fetch_add(1, std::memory_order_relaxed); }
    // Messages the transport could not keep while the program was behind (a flood).
    std::uint64_t LostMessages() const { return lostMessages_.load(std::memory_order_relaxed); }
    // Times the transport's own queue overflowed and lost what it held.
    std::uint64_t Overruns() const { return overruns_.load(std::memory_order_relaxed); }
    TMessageLoop AnsweringLoop() const noexcept override { return answeringLoop_; }
    // Undefined status bytes (F4, F5, F9, FD) the input dropped.
    std::uint64_t UndefinedBytes() const { return undefinedBytes_.load(std::memory_order_relaxed); }

    // What the byte parser finds, on the delivery thread.
    void OnShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;
    bool OnSysexByte(std::uint8_t byte) noexcept;
    void OnSysexEnd(bool complete) noexcept;
    void OnUndefined(std::uint8_t) noexcept { undefinedBytes_.fetch_add(1, std::memory_order_relaxed); }

private:
    // Receive buffers handed from the MIDI thread to the delivery thread, oldest first.
    class HeaderQueue {
    public:
        static constexpr std::size_t Capacity = 1024;
        bool Push(MIDIHDR* hdr) noexcept;
        MIDIHDR* Pop() noexcept;

    private:
        std::array<MIDIHDR*, Capacity> slots_{};
        std::atomic<std::size_t> head_{0}, tail_{0};
    };

    void HandBack(MIDIHDR* hdr, std::uint32_t msg) noexcept;
    std::uint32_t Now() const noexcept;

    const TMessageLoop answeringLoop_ = CurrentMessageLoop();
    DeliveryGate started_;
    std::chrono::steady_clock::time_point startTime_{};
    HeaderQueue queued_;
    std::atomic<int> withDevice_{0};  // receive buffers added and not yet handed back
    std::atomic<int> prepared_{0};    // receive buffers the program has prepared: they come back
    MIDIHDR* filling_ = nullptr;      // delivery thread's
    bool mayWait_ = false;            // delivery thread's: the caller keeps what is refused
    bool dropping_ = false;           // delivery thread's: the rest of a sysex that lost bytes
    std::uint32_t timeOfBytes_ = 0;   // delivery thread's
    MidiByteParser<MidiInputDevice> parser_{*this};
    std::atomic<std::uint64_t> droppedBytes_{0};
    std::atomic<std::uint64_t> lostMessages_{0};
    std::atomic<std::uint64_t> undefinedBytes_{0};
    std::atomic<std::uint64_t> overruns_{0};
};

} // namespace keyshaper_platform

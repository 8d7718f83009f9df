/*
 * Carries bytes from a MIDI transport to the program's callback, as packed short messages or as
 * system-exclusive data written into buffers the program lends. AddBuffer queues a buffer on the
 * MIDI thread; on the delivery thread, Receive or OfferAt passes the started_ gate and feeds
 * parser_, whose handler calls fill the buffers and hand them back through HandBack. Close refuses
 * while buffers are still out, so Reset, which returns them, has to come first.
 */
#include "platform/midi/MidiInputDevice.h"

#include <utility>

inline namespace keyshaper_platform {

// One thread pushes and one pops, without a lock. The counters only grow, and their difference is
// the fill: tail 1030 and head 6 mean 1024 held, so full. The release store publishes the slot
// written before it.
bool MidiInputDevice::HeaderQueue::Push(MIDIHDR* hdr) noexcept
{
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity)
        return false;
    slots_[tail % Capacity] = hdr;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

// Null when empty. Reset also pops, from the MIDI thread, but only once the gate is closed, so
// there is still one consumer at a time.
MIDIHDR* MidiInputDevice::HeaderQueue::Pop() noexcept
{
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire))
        return nullptr;
    MIDIHDR* hdr = slots_[head % Capacity];
    head_.store(head + 1, std::memory_order_release);
    return hdr;
}

// The port goes here, not in the base destructor, because the base's members outlive parser_ and
// queued_, which a delivery would still use.
MidiInputDevice::~MidiInputDevice()
{
    started_.Close();
    port_.reset();
}

MMRESULT MidiInputDevice::Attach(MidiBackend& backend, const std::string& device)
{
    return ResultOf(backend.OpenInput(device, *this, port_));
}

MMRESULT MidiInputDevice::Prepare(MIDIHDR* hdr, unsigned cb)
{
    // Read before the base call sets the flag, so that preparing a header twice counts once in
    // prepared_.
    const bool wasPrepared = ValidHeader(hdr, cb) && (hdr->dwFlags & MHDR_PREPARED);
    const MMRESULT result = MidiDevice::Prepare(hdr, cb);
    if (result == MMSYSERR_NOERROR && !wasPrepared)
        prepared_.fetch_add(1);
    return result;
}

MMRESULT MidiInputDevice::Unprepare(MIDIHDR* hdr, unsigned cb)
{
    const bool wasPrepared = ValidHeader(hdr, cb) && (hdr->dwFlags & MHDR_PREPARED);
    const MMRESULT result = MidiDevice::Unprepare(hdr, cb);
    if (result == MMSYSERR_NOERROR && wasPrepared)
        prepared_.fetch_sub(1);
    return result;
}

MMRESULT MidiInputDevice::AddBuffer(MIDIHDR* hdr, unsigned cb)
{
    if (ValidHeader(hdr, cb) && hdr->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;  // a receive buffer with no room
    if (const MMRESULT ready = HeaderReadyToQueue(hdr, cb); ready != MMSYSERR_NOERROR)
        return ready;
    if (const MidiPortError error = port_->AddBuffer(*hdr); error != MidiPortError::None)
        return ResultOf(error);
    // Set before Push, since afterwards the delivery thread may already be filling the header,
    // with dwBytesRecorded as its write index.
    hdr->dwBytesRecorded = 0;
    hdr->dwFlags = (hdr->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
    if (!queued_.Push(hdr)) {
        hdr->dwFlags &= ~MHDR_INQUEUE;
        return MMSYSERR_NOMEM;
    }
    withDevice_.fetch_add(1);
    return MMSYSERR_NOERROR;
}

MMRESULT MidiInputDevice::Start()
{
    if (const MidiPortError error = port_->Start(); error != MidiPortError::None)
        return ResultOf(error);
    // A second Start keeps the clock running; one after Reset restarts it at zero. startTime_ is
    // set before the gate opens because deliveries read it.
    if (!started_.IsOpen()) {
        startTime_ = std::chrono::steady_clock::now();
        started_.Open();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT MidiInputDevice::Reset()
{
    if (const MidiPortError error = port_->Stop(); error != MidiPortError::None)
        return ResultOf(error);
    // From here the delivery thread stays out, so this thread owns the buffers.
    started_.Close();
    parser_.Reset();
    dropping_ = false;
    if (filling_) {
        filling_->dwBytesRecorded = 0;
        HandBack(std::exchange(filling_, nullptr), MIM_LONGDATA);
    }
    while (MIDIHDR* hdr = queued_.Pop())
        HandBack(hdr, MIM_LONGDATA);
    return MMSYSERR_NOERROR;
}

MMRESULT MidiInputDevice::Close()
{
    if (withDevice_.load() != 0)
        return MIDIERR_STILLPLAYING;
    started_.Close();
    return ClosePort(MIM_CLOSE);
}

std::uint32_t MidiInputDevice::Now() const noexcept
{
    const auto elapsed = std::chrono::steady_clock::now() - startTime_;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void MidiInputDevice::HandBack(MIDIHDR* hdr, std::uint32_t msg) noexcept
{
    // The header is released and uncounted before the report, so the callback can already
    // unprepare it or add it again.
    hdr->dwFlags = (hdr->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    withDevice_.fetch_sub(1);
    Report(msg, reinterpret_cast<DWORD_PTR>(hdr), timeOfBytes_);
}

void MidiInputDevice::Receive(std::span<const std::uint8_t> bytes) noexcept
{
    const DeliveryPass pass(started_);
    if (!pass)
        return;
    timeOfBytes_ = Now();
    mayWait_ = false;
    parser_.Feed(bytes);
}

std::size_t MidiInputDevice::Offer(std::span<const std::uint8_t> bytes) noexcept { return OfferAt(bytes, Now()); }

std::size_t MidiInputDevice::OfferAt(std::span<const std::uint8_t> bytes, std::uint32_t stamp) noexcept
{
    const DeliveryPass pass(started_);
    if (!pass)
        return bytes.size();  // a device not started takes nothing in, and keeps nothing back
    timeOfBytes_ = stamp;
    mayWait_ = true;
    // With one 4-byte buffer left, F0 01 02 03 04 F7 returns 4, and the caller offers the last two
    // bytes again later.
    return parser_.Feed(bytes);
}

void MidiInputDevice::OnShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
{
    // Status goes in the low byte: 90 3C 64 becomes 0x643C90.
    Report(MIM_DATA, DWORD_PTR{status} | DWORD_PTR{data1} << 8 | DWORD_PTR{data2} << 16, timeOfBytes_);
}

bool MidiInputDevice::OnSysexByte(std::uint8_t byte) noexcept
{
    // While dropping, no new buffer is taken, so the tail of a damaged message can't pass for a
    // fresh one.
    if (!dropping_ && !filling_)
        filling_ = queued_.Pop();
    if (!filling_) {
        // The program has buffers and will give them back: a caller that can wait does.
        if (mayWait_ && !dropping_ && prepared_.load(std::memory_order_relaxed) > 0)
            return false;
        droppedBytes_.fetch_add(1, std::memory_order_relaxed);
        dropping_ = true;
        return true;
    }
    filling_->lpData[filling_->dwBytesRecorded++] = static_cast<char>(byte);
    if (filling_->dwBytesRecorded == filling_->dwBufferLength)
        HandBack(std::exchange(filling_, nullptr), MIM_LONGDATA);  // the message goes on in the next
    return true;
}

void MidiInputDevice::OnSysexEnd(bool complete) noexcept
{
    // A message that lost bytes ends as an error, never as a whole one with a hole in it.
    if (filling_)
        HandBack(std::exchange(filling_, nullptr), complete && !dropping_ ? MIM_LONGDATA : MIM_LONGERROR);
    dropping_ = false;
}

} // namespace keyshaper_platform

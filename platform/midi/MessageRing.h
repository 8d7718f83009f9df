#pragma once
// A single-producer, single-consumer ring of whole MIDI messages between two threads. Neither
// side allocates, locks or blocks; the writer publishes a message only after its bytes are in
// place (release), and the reader frees the space only after it has used them.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

inline namespace keyshaper_platform {

template <std::size_t Bytes>
class MessageRing {
    static_assert((Bytes & (Bytes - 1)) == 0, "a power of two");

public:
    using Length = std::uint32_t;

    // false when the message does not fit now; nothing is written then.
    bool Write(std::span<const std::uint8_t> message) noexcept { return Write({}, message); }

    // One message made of a head and a body, written together.
    bool Write(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) noexcept
    {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t free = Bytes - (tail - head_.load(std::memory_order_acquire));
        const std::size_t size = head.size() + body.size();
        if (free < sizeof(Length) + size)
            return false;
        const auto length = static_cast<Length>(size);
        Copy(tail, {reinterpret_cast<const std::uint8_t*>(&length), sizeof length});
        Copy(tail + sizeof length, head);
        Copy(tail + sizeof length + head.size(), body);
        written_.store(written_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        tail_.store(tail + sizeof length + size, std::memory_order_release);
        return true;
    }

    // Messages waiting, as the reader sees them (the writer may be adding more).
    std::size_t Count() const noexcept
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (tail_.load(std::memory_order_acquire) == head)
            return 0;
        return written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_relaxed);
    }

    // The length of the oldest message, or -1 when there is none.
    long PeekLength() const noexcept
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (tail_.load(std::memory_order_acquire) == head)
            return -1;
        Length length;
        Paste(head, {reinterpret_cast<std::uint8_t*>(&length), sizeof length});
        return static_cast<long>(length);
    }

    // Copies the first bytes of the oldest message (at most PeekLength()) and keeps it.
    void PeekHead(std::span<std::uint8_t> target) const noexcept
    {
        Paste(head_.load(std::memory_order_relaxed) + sizeof(Length), target);
    }

    // Copies the oldest message from byte `from` on into target (which holds the rest, PeekLength()
    // less from, bytes) and frees it.
    void Read(std::span<std::uint8_t> target, std::size_t from = 0) noexcept
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        Paste(head + sizeof(Length) + from, target);
        read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        head_.store(head + sizeof(Length) + from + target.size(), std::memory_order_release);
    }

    // Forgets the oldest message.
    void Skip() noexcept
    {
        const long length = PeekLength();
        if (length >= 0) {
            read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            head_.store(head_.load(std::memory_order_relaxed) + sizeof(Length) + static_cast<std::size_t>(length),
                        std::memory_order_release);
        }
    }

private:
    void Copy(std::size_t at, std::span<const std::uint8_t> bytes) noexcept
    {
        if (bytes.empty())
            return;
        const std::size_t start = at % Bytes;
        const std::size_t first = bytes.size() < Bytes - start ? bytes.size() : Bytes - start;
        std::memcpy(data_.data() + start, bytes.data(), first);
        std::memcpy(data_.data(), bytes.data() + first, bytes.size() - first);
    }
    void Paste(std::size_t at, std::span<std::uint8_t> bytes) const noexcept
    {
        if (bytes.empty())
            return;
        const std::size_t start = at % Bytes;
        const std::size_t first = bytes.size() < Bytes - start ? bytes.size() : Bytes - start;
        std::memcpy(bytes.data(), data_.data() + start, first);
        std::memcpy(bytes.data() + first, data_.data(), bytes.size() - first);
    }

    std::array<std::uint8_t, Bytes> data_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> read_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    std::atomic<std::size_t> written_{0};
};

} // namespace keyshaper_platform

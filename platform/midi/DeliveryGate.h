#pragma once
// Lets a delivery thread into a device only while it is open, and lets the MIDI thread
// close it knowing that no delivery is inside. Delivery side: no lock, no allocation, no wait.

#include <atomic>
#include <thread>

inline namespace keyshaper_platform {

class DeliveryGate {
public:
    void Open() noexcept { open_.store(true); }

    // After Close returns no delivery is inside, and none enters until Open.
    void Close() noexcept
    {
        open_.store(false);
        while (inside_.load() != 0)
            std::this_thread::yield();
    }

    bool Enter() noexcept
    {
        inside_.fetch_add(1);
        if (open_.load())
            return true;
        inside_.fetch_sub(1);
        return false;
    }
    void Leave() noexcept { inside_.fetch_sub(1); }

    bool IsOpen() const noexcept { return open_.load(); }

private:
    // Sequentially consistent on purpose: each side writes its flag, then reads the other's.
    std::atomic<bool> open_{false};
    std::atomic<int> inside_{0};
};

// Enter/Leave as a scope.
class DeliveryPass {
public:
    explicit DeliveryPass(DeliveryGate& gate) noexcept : gate_(gate), entered_(gate.Enter()) {}
    DeliveryPass(const DeliveryPass&) = delete;
    DeliveryPass& operator=(const DeliveryPass&) = delete;
    ~DeliveryPass()
    {
        if (entered_)
            gate_.Leave();
    }
    explicit operator bool() const noexcept { return entered_; }

private:
    DeliveryGate& gate_;
    bool entered_;
};

} // namespace keyshaper_platform

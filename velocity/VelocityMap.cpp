#include "velocity/VelocityMap.h"

TSharedVelocityTable Vel;

namespace {

TVelocityTable Identity()
{
    TVelocityTable table{};
    for (std::size_t v = 0; v < table.size(); ++v)
        table[v] = static_cast<std::int16_t>(v);
    return table;
}

// The identity from the start: every stream passes as played until a curve is chosen.
struct IdentityAtStart {
    IdentityAtStart(TSharedVelocityTable& table) { table = Identity(); }
};

} // namespace

TSharedVelocityTable ReleaseVel;
TSharedVelocityTable PressureVel;
static const IdentityAtStart releaseAtStart{ReleaseVel}, pressureAtStart{PressureVel};
TVelocityTable vel_back{};
std::string velmode;
std::atomic<std::uint8_t> velmodefrag{0};

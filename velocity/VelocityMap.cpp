/*
 * Defines the shared curve and mode, starting zeroed and as synth.
 */
#include "velocity/VelocityMap.h"

TSharedVelocityTable Vel;
TVelocityTable vel_back{};
std::string velmode;
std::atomic<std::uint8_t> velmodefrag{0};

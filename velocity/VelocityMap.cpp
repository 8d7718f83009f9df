#include "velocity/VelocityMap.h"

TVelocityTable Vel{};
TVelocityTable vel_back{};
std::string velmode;
std::uint8_t velmodefrag = 0;

#include "link/hardware_network.h"

namespace rc {

HardwareNetworkManager::HardwareNetworkManager(VuvoDIVApp& app) : app_(app) {}
HardwareNetworkManager::~HardwareNetworkManager() = default;

void HardwareNetworkManager::_stream_sim_to_hardware(const std::vector<double>&) {}

}  // namespace rc

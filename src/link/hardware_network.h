#pragma once
// The controller link: schedule upload, live values, discovery and clock of the controller.
#include <vector>

namespace rc {

class VuvoDIVApp;

class HardwareNetworkManager {
public:
    explicit HardwareNetworkManager(VuvoDIVApp& app);
    virtual ~HardwareNetworkManager();

    // Sends the five channel percentages of a simulation tick to the controller's live stream.
    void _stream_sim_to_hardware(const std::vector<double>& values);

protected:
    VuvoDIVApp& app_;
};

}  // namespace rc

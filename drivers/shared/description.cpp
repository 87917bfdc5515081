// The reset of a driver's device description, in a file of its own: only the drivers, which
// define the description, link it.
#include <optional>
#include <string>
#include <utility>

#include "device/device.h"
#include "drivers/shared/shared.h"

void restore_description(const DeviceDescription& initial) {
    std::optional<std::string> config_file = std::move(device.dev_config_file);
    device = initial;
    device.dev_config_file = std::move(config_file);
}

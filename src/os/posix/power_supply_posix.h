#pragma once
// The power status of a Linux machine, read from the power supply class of sysfs
// (<sysfsRoot>/class/power_supply/*), in the terms of the Windows power status the program's
// rules are written in.

#include <string>

#include "os/system_info.h"

namespace os::posix {

// Mains adapters (type "Mains") give the AC line: online when any of them is online, offline
// when all of them are offline. System batteries (type "Battery", scope not "Device": a mouse or
// headset battery does not power the machine) give the battery flag from their mean charge in
// percent ("capacity"): high above 66, low below 33, critical below 5, 0 between, with the
// charging bit while one of them charges; without "capacity", from "capacity_level". With no
// mains adapter the AC line follows the batteries' "status" (discharging: offline), and with no
// battery at all the flag says so (128) and the machine runs from the mains. False when the class
// cannot be read (no such folder: a system without the class); `status` is then unchanged.
bool ReadPowerSupply(const std::string& sysfsRoot, PowerStatus& status);

}  // namespace os::posix

// The Win32 side of the kernel-driver path's seams, run under Wine: the service control manager,
// opening a device by name, and the device-installation interfaces bound by name.
#include <gtest/gtest.h>

#include "os/device_channel.h"
#include "os/device_installer.h"
#include "os/services.h"

namespace {

TEST(ServicesWin32, InstallFindRefuseTwiceAndRemove) {
    os::Services& services = os::SystemServices();
    const os::ServiceConfig config{.name = "ZerfinSeamTest",
                                   .displayName = "Zerfin seam test",
                                   .binaryPath = "System32\\Drivers\\zerfinseam.sys",
                                   .serviceType = 1,
                                   .startType = 3,
                                   .errorControl = 0};
    std::uint32_t error = 0;
    services.Remove(config.name, error);  // left by an interrupted run
    ASSERT_TRUE(services.Install(config, error)) << error;
    os::ServiceConfig found;
    ASSERT_TRUE(services.Find(config.name, found));
    EXPECT_EQ(found.displayName, "Zerfin seam test");
    EXPECT_EQ(found.serviceType, 1u);
    EXPECT_EQ(found.startType, 3u);
    EXPECT_NE(found.binaryPath.find("zerfinseam.sys"), std::string::npos) << found.binaryPath;
    EXPECT_FALSE(services.Install(config, error));
    EXPECT_EQ(error, os::kErrorServiceExists);
    os::ServiceState state{};
    ASSERT_TRUE(services.Query(config.name, state));
    EXPECT_EQ(state, os::ServiceState::Stopped);
    EXPECT_FALSE(services.Stop(config.name, error));  // not running
    EXPECT_TRUE(services.Remove(config.name, error)) << error;
    EXPECT_FALSE(services.Find(config.name, found));
    EXPECT_FALSE(services.Query("ZerfinNoSuchService", state));
}

TEST(DeviceChannelWin32, AMissingDriverCannotBeOpened) {
    std::uint32_t error = 0;
    const auto handle = os::SystemDeviceChannel().Open(
        "\\\\.\\ZerfinNoSuchDevice",
        {.access = os::kGenericRead | os::kGenericWrite, .share = 0, .disposition = os::kCreateNew,
         .flags = os::kAttributeNormal},
        error);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(error, 0u);
    std::string target;
    EXPECT_FALSE(os::SystemDeviceChannel().QueryDosDevice("zerfin9:", target));
}

TEST(DeviceInstallerWin32, ASetOfCdRomInterfacesOpensWalksAndCloses) {
    os::DeviceInstaller& installer = os::SystemDeviceInstaller();
    const os::DeviceSet set =
        installer.GetClassDevs("{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}", os::kDigcfPresent | os::kDigcfDeviceInterface);
    ASSERT_NE(set, 0u) << installer.LastError();
    std::uint32_t count = 0;
    os::DeviceInfoData device;
    while (count < 64 && installer.EnumDeviceInfo(set, count, device)) {
        // Every device of the set reads back its class and instance ID through the kept record.
        std::string id;
        EXPECT_TRUE(installer.GetDeviceInstanceId(set, device, 260, id)) << installer.LastError();
        EXPECT_EQ(device.classGuid.size(), 38u);
        ++count;
    }
    EXPECT_EQ(installer.LastError(), os::kErrorNoMoreItems);
    EXPECT_TRUE(installer.DestroyDeviceInfoList(set));
    // A malformed class GUID is refused before SetupAPI is called.
    EXPECT_EQ(installer.GetClassDevs("{not a guid}", os::kDigcfPresent), 0u);
}

}  // namespace

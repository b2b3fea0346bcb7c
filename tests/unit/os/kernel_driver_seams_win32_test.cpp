// The Win32 side of the kernel-driver path's seams, run under Wine: the service control manager,
// opening a device by name, and the device-installation interfaces bound by name.
#include <gtest/gtest.h>

#include <string>

#include "os/device_channel.h"
#include "os/device_installer.h"
#include "os/services.h"

namespace {

// Under Wine a created service is not kept (a second creation of the same name succeeds and
// opening it answers 1060), so only the answers for a service that does not exist are checked.
TEST(ServicesWin32, AServiceThatDoesNotExistIsReportedSo) {
    os::Services& services = os::SystemServices();
    std::uint32_t error = 0;
    os::ServiceState state{};
    os::ServiceConfig found;
    EXPECT_FALSE(services.Query("ZerfinNoSuchService", state));
    EXPECT_FALSE(services.Find("ZerfinNoSuchService", found));
    EXPECT_FALSE(services.Run("ZerfinNoSuchService", error));
    EXPECT_EQ(error, os::kErrorServiceDoesNotExist);
    EXPECT_FALSE(services.Stop("ZerfinNoSuchService", error));
    EXPECT_EQ(error, os::kErrorServiceDoesNotExist);
    EXPECT_FALSE(services.Remove("ZerfinNoSuchService", error));
    EXPECT_EQ(error, os::kErrorServiceDoesNotExist);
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

#include "HostInterfaces.h"

#include <gtest/gtest.h>

namespace
{
const std::vector<unsigned char> HARDWARE = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const std::vector<std::string> ETH1_THEN_ETH0 = {"eth1", "eth0"};
} // namespace

TEST(HostInterfacesTest, AddressComesFromTheFirstPreferredInterfaceWithIPv4)
{
    const SHostInterface lo{"lo", "127.0.0.1", {}};
    const SHostInterface eth0{"eth0", "10.0.0.5", HARDWARE};
    const SHostInterface eth1{"eth1", "192.168.7.9", {}};
    const SHostInterface eth1WithoutAddress{"eth1", "", HARDWARE};
    const struct
    {
        const char* name;
        std::vector<SHostInterface> interfaces;
        std::vector<std::string> preferred;
        const char* expected;
    } cases[] = {
        {"eth1 before eth0", {lo, eth0, eth1}, ETH1_THEN_ETH0, "192.168.7.9"},
        {"only eth0", {lo, eth0}, ETH1_THEN_ETH0, "10.0.0.5"},
        {"eth1 without IPv4", {eth1WithoutAddress, eth0}, ETH1_THEN_ETH0, "10.0.0.5"},
        {"neither", {lo}, ETH1_THEN_ETH0, "127.0.0.1"},
        {"no interfaces", {}, ETH1_THEN_ETH0, "127.0.0.1"},
        {"other preference", {lo, eth0, eth1}, {"enp3s0", "eth0"}, "10.0.0.5"},
        {"no preference", {lo, eth0}, {}, "127.0.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseHostAddress(c.interfaces, c.preferred), c.expected) << c.name;
}

TEST(HostInterfacesTest, HardwareAddressIsUpperCaseHexJoinedByColons)
{
    const std::vector<SHostInterface> interfaces = {{"eth0", "10.0.0.5", HARDWARE}, {"eth1", "10.0.0.6", {}}};
    EXPECT_EQ(FormatHardwareAddress(interfaces, "eth0"), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(FormatHardwareAddress(interfaces, "eth1"), "");
    EXPECT_EQ(FormatHardwareAddress(interfaces, "eth9"), "");
}

TEST(HostInterfacesTest, TheRealMachineListsLoopbackWithItsAddress)
{
    const std::vector<SHostInterface> interfaces = ReadHostInterfaces();
    ASSERT_FALSE(interfaces.empty());
    EXPECT_EQ(ChooseHostAddress(interfaces, {"lo"}), "127.0.0.1");
    for (const SHostInterface& host : interfaces)
    {
        EXPECT_FALSE(host.strName.empty());
        if (!host.hardware.empty())
        {
            EXPECT_EQ(FormatHardwareAddress(interfaces, host.strName).size(), 17u) << host.strName;
        }
    }
}

/*
 * Runs ChooseHostIdentity over made-up interface lists and then over the real machine's list. The
 * IPv4 address and the hardware address are chosen separately: the first follows the preference
 * list, the second a named interface, and the two can come from different interfaces. The expected
 * rows also fix the fallbacks for when no preferred or named interface is usable.
 */
#include "HostInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Its text form is 00:1A:2B:3C:4D:5E: two upper-case digits for each byte, joined by colons.
const std::vector<unsigned char> HARDWARE = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
// The order counts: eth1 wins whenever it is usable, even when eth0 stands earlier in the
// interface list.
const std::vector<std::string> ETH1_THEN_ETH0 = {"eth1", "eth0"};
} // namespace

TEST(HostInterfacesTest, AddressAndHardwareAddressOfTheChosenInterfaces)
{
    const std::vector<unsigned char> ENP_HARDWARE = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
    // The fields are name, IPv4 address, hardware bytes, up and loopback. The six zero bytes still
    // count as a hardware address, but they are reported just when "lo" is asked for by name.
    const SHostInterface lo{"lo", "127.0.0.1", {0, 0, 0, 0, 0, 0}, true, true};
    const SHostInterface eth0{"eth0", "10.0.0.5", HARDWARE, true, false};
    const SHostInterface eth1{"eth1", "192.168.7.9", {}, true, false};
    const SHostInterface eth1WithoutAddress{"eth1", "", HARDWARE, true, false};
    const SHostInterface enp1s0{"enp1s0", "192.168.1.20", ENP_HARDWARE, true, false};
    // Has both addresses but is down, so it must be passed over for the address.
    const SHostInterface enp2s0Down{"enp2s0", "192.168.2.20", HARDWARE, false, false};
    const SHostInterface wlp3s0{"wlp3s0", "10.9.8.7", HARDWARE, true, false};
    const SHostInterface dockerWithoutAddress{"docker0", "", HARDWARE, true, false};
    const struct
    {
        const char* name;
        std::vector<SHostInterface> interfaces;
        std::vector<std::string> preferred;
        // The interface asked for the hardware address. When it is absent from the list, the
        // interface chosen for the IPv4 address supplies it: with enp1s0 alone beside loopback,
        // asking for "eth0" gives enp1s0's bytes.
        const char* hardwareName;
        SHostIdentity expected;
    } cases[] = {
        {"eth1 before eth0", {lo, eth0, eth1}, ETH1_THEN_ETH0, "eth0",
         {"192.168.7.9", "eth1", true, "00:1A:2B:3C:4D:5E", "eth0"}},
        {"a machine with eth0", {lo, eth0}, ETH1_THEN_ETH0, "eth0", {"10.0.0.5", "eth0", true, "00:1A:2B:3C:4D:5E", "eth0"}},
        {"eth1 without IPv4", {eth1WithoutAddress, eth0}, ETH1_THEN_ETH0, "eth0",
         {"10.0.0.5", "eth0", true, "00:1A:2B:3C:4D:5E", "eth0"}},
        {"a machine with only enp1s0", {lo, enp1s0}, ETH1_THEN_ETH0, "eth0",
         {"192.168.1.20", "enp1s0", false, "52:54:00:12:34:56", "enp1s0"}},
        {"interfaces down or without IPv4 are passed over", {lo, dockerWithoutAddress, enp2s0Down, wlp3s0},
         ETH1_THEN_ETH0, "eth0", {"10.9.8.7", "wlp3s0", false, "00:1A:2B:3C:4D:5E", "wlp3s0"}},
        {"a machine with only loopback", {lo}, ETH1_THEN_ETH0, "eth0", {"127.0.0.1", "", false, "", ""}},
        {"no interfaces", {}, ETH1_THEN_ETH0, "eth0", {"127.0.0.1", "", false, "", ""}},
        {"a named hardware interface is kept, also without an address", {lo, eth1WithoutAddress, enp1s0},
         ETH1_THEN_ETH0, "eth1", {"192.168.1.20", "enp1s0", false, "00:1A:2B:3C:4D:5E", "eth1"}},
        {"a named hardware interface without hardware address gives none", {lo, eth0, eth1}, ETH1_THEN_ETH0,
         "eth1", {"192.168.7.9", "eth1", true, "", ""}},
        {"other preference", {lo, eth0, eth1}, {"enp3s0", "eth0"}, "eth0",
         {"10.0.0.5", "eth0", true, "00:1A:2B:3C:4D:5E", "eth0"}},
        {"loopback when preferred", {lo, eth0}, {"lo"}, "lo", {"127.0.0.1", "lo", true, "00:00:00:00:00:00", "lo"}},
    };
    for (const auto& c : cases)
    {
        // The case name is added to each check below, since the rows share the same lines and a
        // failure would not otherwise show which row it came from.
        const SHostIdentity chosen = ChooseHostIdentity(c.interfaces, c.preferred, c.hardwareName);
        EXPECT_EQ(chosen.strAddress, c.expected.strAddress) << c.name;
        EXPECT_EQ(chosen.strAddressInterface, c.expected.strAddressInterface) << c.name;
        EXPECT_EQ(chosen.bAddressPreferred, c.expected.bAddressPreferred) << c.name;
        EXPECT_EQ(chosen.strHardwareAddress, c.expected.strHardwareAddress) << c.name;
        EXPECT_EQ(chosen.strHardwareInterface, c.expected.strHardwareInterface) << c.name;
    }
}

TEST(HostInterfacesTest, TheRealMachineListsLoopbackWithItsAddress)
{
    const std::vector<SHostInterface> interfaces = ReadHostInterfaces();
    ASSERT_FALSE(interfaces.empty());
    // Loopback has to be named in both places. As a mere fallback it would give the address but no
    // hardware address.
    const SHostIdentity loopback = ChooseHostIdentity(interfaces, {"lo"}, "lo");
    EXPECT_EQ(loopback.strAddress, "127.0.0.1");
    // Six bytes of two digits and five colons make 17 characters.
    EXPECT_EQ(loopback.strHardwareAddress.size(), 17u);
    const auto lo = std::find_if(interfaces.begin(), interfaces.end(),
                                 [](const SHostInterface& host) { return host.strName == "lo"; });
    // Stops the test here, because the iterator is dereferenced next.
    ASSERT_NE(lo, interfaces.end());
    EXPECT_TRUE(lo->bUp);
    EXPECT_TRUE(lo->bLoopback);
    for (const SHostInterface& host : interfaces)
    {
        EXPECT_FALSE(host.strName.empty());
        // Naming the interface twice asks for its own hardware address. The IPv4 address is left
        // unchecked, since a real interface may be down or have none.
        const SHostIdentity chosen = ChooseHostIdentity(interfaces, {host.strName}, host.strName);
        if (!host.hardware.empty())
        {
            EXPECT_EQ(chosen.strHardwareAddress.size(), 17u) << host.strName;
        }
    }
}

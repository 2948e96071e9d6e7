/*
 * Lists the host's network interfaces and picks the IPv4 address and hardware address the host
 * goes by. ReadHostInterfaces makes the system calls and returns plain records; ChooseHostIdentity
 * looks at nothing but the records and names it is given, so made-up interfaces work as well as
 * real ones. Its searches take the first match, so the order of the list decides between equal
 * candidates.
 */
#include "HostInterfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// getifaddrs gives an entry for each address, so one interface can come up several times; merging
// by name keeps one record for it. The reference points into the vector and holds only until the
// next push_back.
SHostInterface& Entry(std::vector<SHostInterface>& interfaces, const char* name)
{
    const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                    [name](const SHostInterface& entry) { return entry.strName == name; });
    if (found != interfaces.end())
        return *found;
    interfaces.push_back(SHostInterface{name, std::string(), {}, false, false});
    return interfaces.back();
}

// Empty when there is no socket, the name does not fit ifr_name with its closing zero, or the
// system refuses the request.
std::vector<unsigned char> HardwareAddress(int sock, const std::string& name)
{
    ifreq request{};
    if (sock < 0 || name.size() >= sizeof(request.ifr_name))
        return {};
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    if (ioctl(sock, SIOCGIFHWADDR, &request) != 0)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
    return std::vector<unsigned char>(bytes, bytes + 6);
}

template <typename Test>
const SHostInterface* Find(const std::vector<SHostInterface>& interfaces, Test test)
{
    const auto found = std::find_if(interfaces.begin(), interfaces.end(), test);
    return found == interfaces.end() ? nullptr : &*found;
}

// The bytes 02 00 00 00 00 01 become "02:00:00:00:00:01"; no bytes give an empty text.
std::string HardwareText(const std::vector<unsigned char>& bytes)
{
    std::string text;
    for (const unsigned char byte : bytes)
    {
        char group[4];
        std::snprintf(group, sizeof(group), "%02X", byte);
        text += (text.empty() ? "" : ":") + std::string(group);
    }
    return text;
}
} // namespace

std::vector<SHostInterface> ReadHostInterfaces()
{
    std::vector<SHostInterface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return interfaces;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_name)
            continue;
        SHostInterface& host = Entry(interfaces, entry->ifa_name);
        host.bUp = (entry->ifa_flags & IFF_UP) != 0;
        host.bLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // The first IPv4 address of an interface stays. An interface without one keeps its record,
        // since its hardware address may still be wanted.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !host.strIPv4.empty())
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)))
            host.strIPv4 = text;
    }
    freeifaddrs(list);

    // The socket is only a handle for the ioctl calls; nothing is sent through it.
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    for (SHostInterface& host : interfaces)
        host.hardware = HardwareAddress(sock, host.strName);
    if (sock >= 0)
        close(sock);
    return interfaces;
}

SHostIdentity ChooseHostIdentity(const std::vector<SHostInterface>& interfaces,
                                 const std::vector<std::string>& preferred, const std::string& hardwareName)
{
    SHostIdentity identity;
    const SHostInterface* address = nullptr;
    // The order of the preferred names outranks the order of the interfaces, and a preferred
    // interface is taken even when it is not up.
    for (auto name = preferred.begin(); name != preferred.end() && !address; ++name)
        address = Find(interfaces, [&name](const SHostInterface& host) {
            return host.strName == *name && !host.strIPv4.empty();
        });
    identity.bAddressPreferred = address != nullptr;
    if (!address)
        address = Find(interfaces, [](const SHostInterface& host) {
            return host.bUp && !host.bLoopback && !host.strIPv4.empty();
        });
    identity.strAddress = address ? address->strIPv4 : "127.0.0.1";
    identity.strAddressInterface = address ? address->strName : std::string();

    const SHostInterface* hardware =
        Find(interfaces, [&hardwareName](const SHostInterface& host) { return host.strName == hardwareName; });
    // Only a name that matches no interface falls back to the address's interface. A named
    // interface that exists but has no hardware address leaves both hardware fields empty.
    if (!hardware)
        hardware = address;
    if (hardware && !hardware->hardware.empty())
    {
        identity.strHardwareInterface = hardware->strName;
        identity.strHardwareAddress = HardwareText(hardware->hardware);
    }
    return identity;
}

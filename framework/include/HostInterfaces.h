#pragma once

// How this host names itself in the job database: the IPv4 address of one
// network interface and the hardware address of one. The machine's
// interfaces are read in one place; the choice is a plain function over a
// list, so it can be tried on any list.

#include <string>
#include <vector>

struct SHostInterface
{
    std::string strName;
    std::string strIPv4;               // the interface's first IPv4 address; empty when none
    std::vector<unsigned char> hardware; // empty when it cannot be read
    bool bUp = false;
    bool bLoopback = false;
};

// The machine's interfaces (getifaddrs, and the hardware address of each
// through the socket control call), in the order the system lists them.
std::vector<SHostInterface> ReadHostInterfaces();

// What names this host, and the interfaces it comes from.
struct SHostIdentity
{
    std::string strAddress;           // "127.0.0.1" when no interface gives one
    std::string strAddressInterface;  // empty when no interface gives the address
    bool bAddressPreferred = false;   // the address interface is one of the preferred
    std::string strHardwareAddress;   // "%02X" groups joined by ':'; empty when none
    std::string strHardwareInterface; // empty when no interface gives one
};

// The address is that of the first interface of preferred that has an IPv4
// address; when none has one, that of the first interface that is up, not
// loopback and has one; else "127.0.0.1". The hardware address is that of
// the interface named hardwareName; when no interface has that name, that
// of the address interface.
SHostIdentity ChooseHostIdentity(const std::vector<SHostInterface>& interfaces,
                                 const std::vector<std::string>& preferred, const std::string& hardwareName);

#pragma once

// How this host names itself in the job database: the IPv4 address of the
// preferred network interface and the hardware address of another. The
// machine's interfaces are read in one place; the choices are plain
// functions over a list, so they can be tried on any list.

#include <string>
#include <vector>

struct SHostInterface
{
    std::string strName;
    std::string strIPv4;               // the interface's first IPv4 address; empty when none
    std::vector<unsigned char> hardware; // empty when it cannot be read
};

// The machine's interfaces (getifaddrs, and the hardware address of each
// through the socket control call), in the order the system lists them.
std::vector<SHostInterface> ReadHostInterfaces();

// The IPv4 address of the first interface of preferred that has one, else
// "127.0.0.1".
std::string ChooseHostAddress(const std::vector<SHostInterface>& interfaces,
                              const std::vector<std::string>& preferred);

// The hardware address of the named interface as "%02X" groups joined by
// ':'; empty when the interface is missing or has no hardware address.
std::string FormatHardwareAddress(const std::vector<SHostInterface>& interfaces, const std::string& name);

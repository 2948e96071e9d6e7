/*
 * Looks a host name up with an IPv4-only query and turns the first answer into dotted text; a name
 * that is empty, too long or unresolved gives an empty string.
 */
#include "HostAddress.h"

#include "StringUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

std::wstring ResolveIPv4(const std::wstring& hostName)
{
    // Host names are at most 255 bytes.
    const std::string name = StringUtils::UTF8FromUni(hostName);
    if (name.empty() || name.size() > 255)
        return std::wstring();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0 || !answer)
        return std::wstring();
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr);
    const bool written = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    // Freed only after inet_ntop has copied the address out of the list.
    freeaddrinfo(answer);
    return written ? StringUtils::UniFromUTF8(text) : std::wstring();
}

#pragma once

namespace JDF
{

// Process-wide set-up of the library. The library needs none of its own;
// the calls exist so that callers can pair them as they do for any library.
class PlatformUtils
{
public:
    static void Initialize();
    static void Terminate();
};

} // namespace JDF

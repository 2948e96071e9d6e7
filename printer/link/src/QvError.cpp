/*
 * Builds the texts for failed CORBA lookups: NarrowFailureText() names the exception being handled
 * and appends the service text, which ServiceSuffix() formats.
 */
#include "QvError.h"

#include <omniORB4/CORBA.h>

#include <cstdio>

namespace Qv
{
std::string MinorCodeText(const CORBA::SystemException& error)
{
    // omniORB has no name for some minor codes; those are printed in hex, so 10 becomes
    // 0x0000000a.
    if (const char* minor = error.NP_minorString())
        return minor;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(error.minor()));
    return text;
}

std::string ServiceSuffix(const std::string& service, const std::string& context)
{
    return "\"" + service + "\", context=\"" + context + "\"";
}

// Call it only inside a catch block: the bare throw terminates the process when no exception is
// active. An exception of an unknown type gives an empty string.
std::string NarrowFailureText(const std::string& prefix, const std::string& suffix)
{
    const std::string service = " : service=" + suffix;
    try
    {
        throw;
    }
    catch (const CORBA::SystemException& error)
    {
        return prefix + " due to CORBA::SystemException " + error._name() + ", minor " + MinorCodeText(error) + service;
    }
    catch (const CORBA::Exception& error)
    {
        return prefix + " due to CORBA::Exception " + error._name() + service;
    }
    catch (const omniORB::fatalException& error)
    {
        return prefix + " due to fatal omniORB exception: file: " + error.file() + " line: " +
               std::to_string(error.line()) + " message: " + error.errmsg() + service;
    }
    catch (const std::exception& error)
    {
        return prefix + " \" " + error.what() + "\"" + service;
    }
    catch (...)
    {
        return std::string();
    }
}
} // namespace Qv

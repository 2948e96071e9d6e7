#pragma once

#include "IJMFCommandProcessor.h"
#include "JMFCommandType.h"

#include <string>

// The JMF server's way into the JMF command processing.
class IJMFIntake
{
public:
    static constexpr int PATH_ACCEPTED = 0;
    // The path names a device, but the devices could not be read.
    static constexpr int PATH_DEVICES_UNREADABLE = 1;
    static constexpr int PATH_REFUSED = 6;

    // PATH_ACCEPTED when the request path has an accepted prefix and names
    // no device or a device of the job database, PATH_DEVICES_UNREADABLE
    // when that cannot be told, PATH_REFUSED otherwise (see CJMFIntake).
    virtual int ProcessURIHeader(std::string path, std::string pathCopy, std::wstring& deviceID) = 0;
    // A new processor for the type, owned by the caller, or null.
    virtual IJMFCommandProcessor* GetJMFCommandProcessor(JMF_Command_Type type) = 0;
    // 0 with the HTML device page in page; -1 and page untouched when there
    // is none.
    virtual int GetGenericWebPage(std::string& page);

protected:
    // Owners delete the implementation itself, never through this interface.
    ~IJMFIntake() = default;
};

inline int IJMFIntake::GetGenericWebPage(std::string&)
{
    return -1;
}

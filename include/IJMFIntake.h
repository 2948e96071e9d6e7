#pragma once

#include "IJMFCommandProcessor.h"
#include "JMFCommandType.h"

#include <string>

// The JMF server's way into the JMF command processing.
class IJMFIntake
{
public:
    // 0 when the request path has an accepted prefix and names no device or
    // a device of the job database, 6 otherwise (see CJMFIntake).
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

#pragma once

#include "jdf/JDFJMF.h"

#include <wx/string.h>

#include <string>
#include <vector>

namespace JDF
{
class MIMEMessage;
}

// The processor of one received JMF message. The interpreter calls, in
// this order: Init, AddMimeComponents (MIME requests only), Process with
// the Response it prepared (ReturnCode 0, bound to the message), then
// deletes the processor. A processor answers only through that Response.
// cachedFiles lists the package's cache files; a processor whose stored
// entry owns some may take those off the list during Process (the caller
// removes the files left on it that no entry owns).
class IJMFCommandProcessor
{
public:
    virtual int AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                                  JDF::MIMEMessage* message);
    virtual int Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message) = 0;
    virtual int GetErrorCode() = 0;
    virtual wxString GetErrorComment() = 0;
    virtual int Process(JDF::JDFResponse& response, bool isMime) = 0;
    virtual ~IJMFCommandProcessor() = default;
};

inline int IJMFCommandProcessor::AddMimeComponents(JDF::WString&, std::vector<std::wstring>&, JDF::MIMEMessage*)
{
    return 0;
}

#pragma once

#include "IJMFCommandProcessor.h"

#include <memory>

// Lets a message through to its type's processor only in a family the
// connector handles that type in (HandledMessages); any other message (a
// Resource query, a Status signal) is answered as a type the connector
// does not handle.
class CHandledFamilyGate : public IJMFCommandProcessor
{
public:
    // Owns the processor.
    explicit CHandledFamilyGate(IJMFCommandProcessor* processor);

    int AddMimeComponents(JDF::WString& jdfText, std::vector<std::wstring>& cachedFiles,
                          JDF::MIMEMessage* message) override;
    int Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message) override;
    int GetErrorCode() override;
    wxString GetErrorComment() override;
    int Process(JDF::JDFResponse& response, bool isMime) override;

private:
    std::unique_ptr<IJMFCommandProcessor> m_processor;
};

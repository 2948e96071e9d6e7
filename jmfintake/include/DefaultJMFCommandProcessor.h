#pragma once

#include "IJMFCommandProcessor.h"

#include <string>

class Logger;

// Base of every JMF processor. On its own it leaves the Response the
// interpreter prepared as it is: a successful, empty answer.
class CDefaultJMFCommandProcessor : public IJMFCommandProcessor
{
public:
    CDefaultJMFCommandProcessor();

    // Keeps nothing; returns 0.
    int Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message) override;
    int GetErrorCode() override;
    wxString GetErrorComment() override;
    // Writes nothing; returns 1.
    int Process(JDF::JDFResponse& response, bool isMime) override;

protected:
    JDF::JDFMessage m_message;
    std::wstring m_deviceID;
    std::wstring m_senderID;
    Logger* m_logger;
};

// Base of the processors that answer from what the request holds.
class CRequestProcessor : public CDefaultJMFCommandProcessor
{
public:
    // Keeps the message, the device ID and the sender ID; returns 1.
    int Init(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message) override;
};

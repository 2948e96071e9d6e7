#pragma once

#include "IJMFIntake.h"
#include "JMFCommandType.h"

#include <string>
#include <vector>

class Logger;

namespace JDF
{
class MIMEMessage;
}

// Turns one received JMF into its response JMF: one Response per message,
// filled in by the intake's processor for the message's type. Keeps no
// state between calls; one interpreter serves every connection thread.
class CJMFInterpreter
{
public:
    // The intake is not owned.
    explicit CJMFInterpreter(IJMFIntake* intake);
    virtual ~CJMFInterpreter() = default;

    // deviceID: the device the request path named; when empty or "NoDevice"
    // it becomes the JMF's DeviceID, else "ZQL DOR Urezizezo". On success
    // responseText holds the response JMF; false (responseText untouched)
    // when the JMF cannot be parsed or answered. The JDF text, cache file
    // names and MIME message are used for a MIME request only.
    bool InterpretJMFMessage(std::wstring& deviceID, JDF::WString& jmfText, std::wstring& responseText, bool isMime,
                             JDF::WString jdfText, std::vector<std::wstring>* cachedFiles,
                             JDF::MIMEMessage* mimeMessage);

    static JMF_Command_Type GetJMFCommandType(JDF::WString type);
    // Base name of the log file of a received JMF and the "Log/JMF" level
    // it needs.
    static JDF::WString GetReeivedFilePath(JDF::WString jmfText, int& level);
    // Base name of the log file of a response JMF and the level it needs.
    static JDF::WString GetResponseFilePath(std::wstring responseText, int& level);

private:
    bool Interpret(std::wstring& deviceID, JDF::WString& jmfText, std::wstring& responseText, bool isMime,
                   JDF::WString& jdfText, std::vector<std::wstring>* cachedFiles, JDF::MIMEMessage* mimeMessage);
    void RecordJMFFiles(const std::wstring& jmfText, const std::wstring& responseText);

    IJMFIntake* m_intake;
    Logger* m_logger;
};

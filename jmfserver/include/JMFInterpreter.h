#pragma once

#include "IJMFIntake.h"
#include "JMFCommandType.h"

#include <string>
#include <vector>

class CSpooledText;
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
    // The same for a JMF as it was received: bytes in the encoding their
    // byte order mark or declaration names. Nothing else of the text is
    // kept while it is interpreted.
    bool InterpretJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, std::wstring& responseText,
                           bool isMime, JDF::WString jdfText, std::vector<std::wstring>* cachedFiles,
                           JDF::MIMEMessage* mimeMessage);
    // The same with the response written into answer (replacing what it
    // held) as the peer gets it, in UTF-8, piece by piece: an answer of any
    // length is never held whole. False also when it could not be written.
    bool InterpretJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, CSpooledText& answer, bool isMime,
                           JDF::WString jdfText, std::vector<std::wstring>* cachedFiles,
                           JDF::MIMEMessage* mimeMessage);

    // Answers every message of a JMF received in its own encoding with a
    // refusal (ReturnCode 1, an Error Notification with the reason as its
    // Comment) and processes none; false when the JMF cannot be parsed.
    bool RefuseJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, std::wstring& responseText,
                        const std::wstring& reason);
    bool RefuseJMFBytes(std::wstring& deviceID, const std::string& jmfBytes, CSpooledText& answer,
                        const std::wstring& reason);

    static JMF_Command_Type GetJMFCommandType(JDF::WString type);
    // Base name of the log file of a received JMF and the "Log/JMF" level
    // it needs.
    static JDF::WString GetReeivedFilePath(JDF::WString jmfText, int& level);
    static JDF::WString GetReeivedFilePath(const std::string& jmfBytes, int& level);
    // Base name of the log file of a response JMF and the level it needs.
    static JDF::WString GetResponseFilePath(std::wstring responseText, int& level);
    static JDF::WString GetResponseFilePath(const std::string& responseBytes, int& level);
    static JDF::WString GetResponseFilePath(const CSpooledText& response, int& level);

private:
    // What the messages of one JMF get: their processors, or a refusal.
    struct SAnswering
    {
        bool m_bMime = false;
        JDF::WString m_jdfText;
        std::vector<std::wstring>* m_pCachedFiles = nullptr;
        JDF::MIMEMessage* m_pMimeMessage = nullptr;
        // Not empty: every message is refused with this reason.
        std::wstring m_refusal;
    };

    // jmf is UTF-8, or bytes in their own encoding when inOwnEncoding.
    bool InterpretCaught(std::wstring& deviceID, const std::string& jmf, bool inOwnEncoding, CSpooledText& answer,
                         SAnswering& answering);
    bool Interpret(std::wstring& deviceID, const std::string& jmf, bool inOwnEncoding, CSpooledText& written,
                   SAnswering& answering);
    // Fills in the Response of one message: its processor's answer, the
    // refusal, or ReturnCode 0 alone when no processor takes the type.
    void AnswerMessage(std::wstring& deviceID, std::wstring& senderID, JDF::JDFMessage& message,
                       JDF::JDFResponse& answer, SAnswering& answering);
    // Logs that the response could not be written and empties it; false.
    bool FailedToWrite(CSpooledText& written);
    // InterpretCaught with the answer as wide text.
    bool InterpretToText(std::wstring& deviceID, const std::string& jmf, bool inOwnEncoding,
                         std::wstring& responseText, SAnswering& answering);
    // The received JMF as it came and the response, without credentials.
    void RecordJMFFiles(const std::string& jmf, const CSpooledText& answer);

    IJMFIntake* m_intake;
    Logger* m_logger;
};

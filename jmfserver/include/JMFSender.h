#pragma once

#include <memory>
#include <string>

class IHttpClient;
class Logger;

// Posts JMF texts to one target URL, one at a time, each over a new
// connection, and keeps the body of the last accepted answer (status 200).
// A post waits at most "Socket/PostTimeout" seconds for its connection,
// for each send and for the whole answer.
// "https" targets verify the server against "Pni/CACertificatePath" (the
// system's trust store when empty); the client certificate and key are
// presented when "Pni/PniUrl" names a host other than localhost.
class CJMFSender
{
public:
    // senderId is not used: every JMF goes out with "Agent/SenderID".
    CJMFSender(const std::wstring& deviceId, const std::wstring& senderId, const std::wstring& url);
    virtual ~CJMFSender();
    CJMFSender(const CJMFSender&) = delete;
    CJMFSender& operator=(const CJMFSender&) = delete;

    // Posts the text as UTF-8 with the content type (JMF when empty); true
    // when the target answered with 200.
    bool Send(const std::wstring& jmf, const std::string& contentType = std::string());
    // Bounds each wait of the sends from now on at seconds (above 0)
    // instead of "Socket/PostTimeout".
    void SetTimeOut(int seconds);
    // From another thread: the send under way fails at once, and so does
    // every later one.
    void Cut();
    // The answer of the last successful send.
    void GetResponse(std::wstring& response) const;
    virtual bool GetResponse() { return false; }

protected:
    // Posts body with the content type (the JMF type when empty); what
    // names the body in the log. True when the target answered with 200.
    bool Post(const std::string& body, const std::string& contentType, const std::wstring& what);

    std::wstring m_strDeviceID;
    std::wstring m_strSenderID;
    std::wstring m_strURL;
    std::unique_ptr<IHttpClient> m_pHttpClient;
    std::wstring m_strResponse;
    Logger* m_logger;
};

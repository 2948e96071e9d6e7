#pragma once

#include "HttpUtility.h"

#include <string>

// An HTTP message end with a fixed first line that accepts any first line
// but "refuse", and lets tests set and see its header state.
class CTestMessage : public CHttpUtility
{
public:
    explicit CTestMessage(ISocket* socket = nullptr, std::string firstLine = "POST /x HTTP/1.1\r\n")
        : CHttpUtility(socket)
        , m_strFirstLine(std::move(firstLine))
    {
    }

    std::string GetFirstLine(const std::string&) override { return m_strFirstLine; }
    bool ParseFirstLine(const std::string& line) override
    {
        m_strReadFirstLine = line;
        return line.rfind("refuse", 0) != 0;
    }

    void SetCodings(bool chunked, bool deflate)
    {
        m_bChunked = chunked;
        m_bDeflate = deflate;
    }
    void SetKeepAlive(bool keepAlive) { m_bKeepAlive = keepAlive; }
    void SetThroughProxy(bool throughProxy) { m_bThroughProxy = throughProxy; }

    bool Chunked() const { return m_bChunked; }
    bool Deflate() const { return m_bDeflate; }
    bool KeepAlive() const { return m_bKeepAlive; }
    int ContentLength() const { return m_nContentLength; }
    eContentType ContentType() const { return m_eContentType; }
    int LastErrorCode() const { return m_nLastErrorCode; }
    const std::string& ReadFirstLine() const { return m_strReadFirstLine; }

    // Reads the rest of the current body; the error that ended it, if any.
    NetworkErrorPtr ReadBody(std::string& body, size_t* pieces = nullptr)
    {
        body.clear();
        bool more = true;
        while (more)
        {
            std::string piece;
            NetworkErrorPtr error(ReadContent(piece, more));
            if (error)
                return error;
            body += piece;
            if (pieces)
                ++*pieces;
        }
        return nullptr;
    }

private:
    std::string m_strFirstLine;
    std::string m_strReadFirstLine;
};

#pragma once

#include <wx/stream.h>

#include <string>

class wxSocketBase;

// The answer to a GET over a connected socket, read without wxWidgets'
// header reader, which never returns once a server closes the connection
// in the middle of an answer's head. ReadHead takes the status line and
// headers; the stream then gives the body, no further than Content-Length
// when the head names one (GetLength), else up to the end of the
// connection; a server silent for the socket's time-out fails it, also in
// the middle of the body (reads take what has come: ReadHead clears the
// socket's wxSOCKET_WAITALL).
class CHttpAnswerStream : public wxInputStream
{
public:
    // The socket is not owned and must be blocking.
    explicit CHttpAnswerStream(wxSocketBase& socket);

    // The status line and headers, at most 16 kB, each wait for more
    // within the socket's time-out; false when they did not come whole or
    // are not an HTTP answer (a Content-Length that is not a number
    // included).
    bool ReadHead();
    // The status code of the head read; 0 before.
    int Status() const { return m_nStatus; }
    wxFileOffset GetLength() const override { return m_nLength; }
    bool IsSeekable() const override { return false; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;

private:
    bool ParseHead(const std::string& head);

    wxSocketBase& m_socket;
    int m_nStatus = 0;
    wxFileOffset m_nLength = wxInvalidOffset;
    wxFileOffset m_nRead = 0;
    // Body bytes that came with the head.
    std::string m_pending;
};

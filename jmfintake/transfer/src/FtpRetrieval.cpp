#include "FtpRetrieval.h"

#include "TransferStop.h"

#include <wx/protocol/ftp.h>
#include <wx/sckstrm.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace
{
// The socket of a socket stream, which wxWidgets keeps to itself.
struct CSocketOfStream : wxSocketInputStream
{
    static wxSocketBase* Of(wxSocketInputStream& stream) { return stream.*(&CSocketOfStream::m_i_socket); }
};

// wxFTP's own steps of a transfer, which it keeps to itself.
struct CFtpSteps : wxFTP
{
    static wxSocketBase* DataConnection(wxFTP& ftp) { return (ftp.*(&CFtpSteps::GetPort))(); }
    static wxSocketBase* Accepted(wxFTP& ftp, wxSocketBase* port) { return (ftp.*(&CFtpSteps::AcceptIfActive))(port); }
    static bool Confirmed(wxFTP& ftp) { return (ftp.*(&CFtpSteps::CheckResult))('2'); }
};

// A name listing longer than this is no answer to a listing of one file.
const size_t MAX_LISTING_BYTES = 1 << 20;

// Waits for data on the socket within the time-out; false on a time-out,
// an error or a stop.
bool WaitForData(const wxSocketBase& socket, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd waiting = {static_cast<int>(socket.GetSocket()), POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready > 0)
            return true;
        // Another signal than a stop's goes on waiting.
        if (ready == 0 || errno != EINTR || CTransferStop::IsStopping())
            return false;
    }
}

// Reads what arrives on the socket, within the time-out for each wait,
// until the peer closes it: false on a time-out, an error, a stop or more
// than limit bytes.
bool ReadToEnd(const wxSocketBase& socket, int timeoutSeconds, size_t limit, std::string& text)
{
    char buffer[4096];
    for (;;)
    {
        if (!WaitForData(socket, timeoutSeconds))
            return false;
        const ssize_t count = recv(socket.GetSocket(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (count == 0)
            return true;
        if (count > 0)
        {
            text.append(buffer, static_cast<size_t>(count));
            if (text.size() > limit)
                return false;
        }
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
    }
}
} // namespace

bool FtpListsFile(wxFTP& ftp, const wxString& fileName, int timeoutSeconds)
{
    std::unique_ptr<wxSocketBase> data(CFtpSteps::DataConnection(ftp));
    if (!data || !ftp.CheckCommand("NLST " + fileName, '1'))
        return false;
    data.reset(CFtpSteps::Accepted(ftp, data.release()));
    std::string listing;
    if (!data || !ReadToEnd(*data, timeoutSeconds, MAX_LISTING_BYTES, listing))
    {
        // wxFTP would wait for the reply to the listing; the control
        // connection ends here instead.
        ::shutdown(ftp.GetSocket(), SHUT_RDWR);
        return false;
    }
    data.reset();
    return CFtpSteps::Confirmed(ftp) && listing.find_first_not_of(" \t\r\n") != std::string::npos;
}

CFtpReplyLog::CFtpReplyLog() : wxProtocolLog(wxEmptyString) {}

void CFtpReplyLog::Await()
{
    m_bAwaiting = true;
    m_reply.clear();
}

void CFtpReplyLog::LogResponse(const wxString& line)
{
    if (!m_bAwaiting)
        return;
    m_bAwaiting = false;
    m_reply = line;
}

CFtpRetrieval::CFtpRetrieval(wxFTP& ftp, wxInputStream* data, CFtpReplyLog& replies, int timeoutSeconds)
    : m_ftp(ftp), m_data(data), m_replies(replies), m_nTimeoutSeconds(timeoutSeconds)
{
    if (auto* socketStream = dynamic_cast<wxSocketInputStream*>(data))
        m_pSocket = CSocketOfStream::Of(*socketStream);
    if (!m_pSocket)
        m_lasterror = wxSTREAM_READ_ERROR;
}

CFtpRetrieval::~CFtpRetrieval()
{
    if (!m_data)
        return;
    // Given up: wxFTP would wait for the reply to the transfer and to an
    // abort of it; the control connection ends here instead.
    ::shutdown(m_ftp.GetSocket(), SHUT_RDWR);
    m_data.reset();
}

size_t CFtpRetrieval::OnSysRead(void* buffer, size_t size)
{
    if (!m_data || !m_pSocket)
    {
        m_lasterror = m_data ? wxSTREAM_READ_ERROR : m_end;
        return 0;
    }
    for (;;)
    {
        if (!WaitForData(*m_pSocket, m_nTimeoutSeconds))
        {
            m_lasterror = wxSTREAM_READ_ERROR;
            return 0;
        }
        const ssize_t count = recv(m_pSocket->GetSocket(), buffer, size, MSG_DONTWAIT);
        if (count > 0)
            return static_cast<size_t>(count);
        if (count == 0)
        {
            Finish();
            return 0;
        }
        // Nothing after all: a read of 0 bytes would pass for the end.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        {
            m_lasterror = wxSTREAM_READ_ERROR;
            return 0;
        }
    }
}

void CFtpRetrieval::Finish()
{
    // Closing the data stream reads the server's reply to the transfer.
    m_replies.Await();
    m_data.reset();
    m_end = m_replies.Reply().StartsWith("2") ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
    m_lasterror = m_end;
}

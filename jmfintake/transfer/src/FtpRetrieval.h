#pragma once

#include <wx/protocol/log.h>
#include <wx/stream.h>

#include <memory>

class wxFTP;
class wxSocketBase;

// Whether the FTP server lists fileName: an NLST on a data connection of
// its own, read here as CFtpRetrieval reads a file, each wait bounded by
// the time-out and ended by a stop, the listing by its size; a listing
// counts once the server confirms it with a 2xx reply. A listing given up
// before its end closes the control connection.
bool FtpListsFile(wxFTP& ftp, const wxString& fileName, int timeoutSeconds);

// Keeps the first reply the FTP server gives after Await; logs nothing
// (the requests hold the password).
class CFtpReplyLog : public wxProtocolLog
{
public:
    CFtpReplyLog();
    void Await();
    // The reply line, or empty when none came since Await.
    const wxString& Reply() const { return m_reply; }
    void LogRequest(const wxString&) override {}
    void LogResponse(const wxString& line) override;

protected:
    void DoLogString(const wxString&) override {}

private:
    bool m_bAwaiting = false;
    wxString m_reply;
};

// The file of a RETR on wxFTP's data connection, read here rather than by
// wxWidgets (whose waits on that connection have no time-out of ours and
// outlast a stop): each wait for more is bounded by the time-out and ends
// at once when the connector stops. The end of the data is the end of the
// file only once the server confirms the transfer with a 2xx reply (which
// closing wxFTP's data stream reads): a connection closed early, answered
// 426 or 451 or not at all, ends in a read error. A retrieval given up
// before its end closes the control connection, so nothing more is waited
// for.
class CFtpRetrieval : public wxInputStream
{
public:
    // Owns data, the data stream ftp opened; replies is ftp's log.
    CFtpRetrieval(wxFTP& ftp, wxInputStream* data, CFtpReplyLog& replies, int timeoutSeconds);
    ~CFtpRetrieval() override;
    bool IsSeekable() const override { return false; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;

private:
    void Finish();

    wxFTP& m_ftp;
    std::unique_ptr<wxInputStream> m_data;
    wxSocketBase* m_pSocket = nullptr;
    CFtpReplyLog& m_replies;
    int m_nTimeoutSeconds;
    // How the file ended, once the data stream is closed.
    wxStreamError m_end = wxSTREAM_EOF;
};

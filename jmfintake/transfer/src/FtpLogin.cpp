#include "FtpLogin.h"

#include <wx/protocol/ftp.h>
#include <wx/sckaddr.h>

namespace
{
// A server that stops answering fails the transfer instead of holding the
// caller for wx's default of ten minutes.
constexpr long FTP_REPLY_TIMEOUT_SECONDS = 30;
} // namespace

int ConnectFtp(wxFTP& ftp, const std::wstring& user, const std::wstring& password, const std::wstring& host,
               const std::wstring& port)
{
    ftp.SetFlags(wxSOCKET_BLOCK | wxSOCKET_WAITALL);
    ftp.SetTimeout(FTP_REPLY_TIMEOUT_SECONDS);
    if (!user.empty())
        ftp.SetUser(user);
    if (!password.empty())
        ftp.SetPassword(password);
    wxIPV4address address;
    if (!address.Hostname(host) || !address.Service(port) || !ftp.Connect(address, true))
        return FtpError(ftp, wxPROTO_CONNERR);
    return 0;
}

int FtpError(const wxFTP& ftp, int fallback)
{
    return ftp.GetError() != wxPROTO_NOERR ? ftp.GetError() : fallback;
}

#include "FtpLogin.h"

#include "ConfigStore.h"

#include <wx/protocol/ftp.h>
#include <wx/sckaddr.h>

int ConnectFtp(wxFTP& ftp, const std::wstring& user, const std::wstring& password, const std::wstring& host,
               const std::wstring& port)
{
    ftp.SetFlags(wxSOCKET_BLOCK | wxSOCKET_WAITALL);
    // A server that stops answering fails the transfer after the configured
    // wait instead of wx's default of ten minutes.
    ftp.SetTimeout(ConfigStore::GetSocketTimeout());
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

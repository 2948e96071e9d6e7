#pragma once

#include <string>

class wxFTP;

// Connects ftp, waiting, to host and port and logs in (the client's own
// defaults for an empty user or password); a silent server fails the call
// after a bounded wait. 0, or the client's error code.
int ConnectFtp(wxFTP& ftp, const std::wstring& user, const std::wstring& password, const std::wstring& host,
               const std::wstring& port);

// The client's error code, or fallback when it reports none.
int FtpError(const wxFTP& ftp, int fallback);

#include "HTTPDownloader.h"

#include "ConfigStore.h"
#include "HttpAnswerStream.h"
#include "Logger.h"
#include "TransferStop.h"
#include "TransferUrl.h"

#include <wx/protocol/http.h>
#include <wx/sckaddr.h>
#include <wx/thread.h>
#include <wx/url.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace
{
// The file name of a URL path that ends in a three-letter extension: the
// text after the URL's last "/". Otherwise a name made of the UTC seconds
// and the calling thread's id.
std::wstring NameFromUrl(const std::wstring& url)
{
    const size_t dot = url.rfind(L'.');
    if (dot != std::wstring::npos && url.size() - dot == 4)
    {
        std::wstring name = TransferUrl::SafeBaseName(TransferUrl::PercentDecoded(url.substr(url.rfind(L'/') + 1)));
        if (!name.empty())
            return name;
    }
    const int32_t thread = static_cast<int32_t>(wxThread::GetCurrentId());
    return std::to_wstring(static_cast<long long>(std::time(nullptr))) + L"_" + std::to_wstring(thread);
}

// Path and query of the URL with spaces escaped, as the request target.
wxString RequestTarget(const wxURL& url)
{
    wxString target = url.GetPath();
    if (target.empty())
        target = "/";
    if (url.HasQuery())
        target += "?" + url.GetQuery();
    target.Replace(" ", "%20");
    return target;
}

// A GET of the URL, answered with the connection closed after the answer.
bool SendRequest(wxSocketBase& socket, const wxURL& url)
{
    wxString host = url.GetServer();
    if (url.HasPort())
        host += ":" + url.GetPort();
    const std::string request = std::string("GET ") + RequestTarget(url).utf8_str().data() +
                                " HTTP/1.0\r\nHost: " + host.utf8_str().data() + "\r\nConnection: close\r\n\r\n";
    socket.Write(request.data(), static_cast<wxUint32>(request.size()));
    return socket.LastCount() == request.size();
}
} // namespace

HTTPDownloader::HTTPDownloader() { InitDefaultDownLoadPath(); }

int HTTPDownloader::DownLoad(const std::wstring& url, const std::wstring& folder, std::wstring& localPath)
{
    return UnlessStopped(Fetch(url, folder, localPath));
}

int HTTPDownloader::Fetch(const std::wstring& url, const std::wstring& folder, std::wstring& localPath)
{
    if (url.empty() || TransferUrl::SchemeOf(url) != SCHEME_HTTP)
        return TRANSFER_BAD_URL;
    const std::wstring shownUrl = TransferUrl::WithoutUserInfo(url);
    wxURL parsed(wxString(url).Strip(wxString::both));
    if (parsed.GetError() != wxURL_NOERR || !parsed.HasServer())
    {
        m_pLogger->Log(0, L"Inside HTTPDownloader::DownLoad, cannot read the URL %s", shownUrl);
        return TRANSFER_BAD_URL;
    }
    wxIPV4address address;
    if (!address.Hostname(parsed.GetServer()) || !address.Service(parsed.HasPort() ? parsed.GetPort() : "80"))
    {
        m_pLogger->Log(0, L"Inside HTTPDownloader::DownLoad, cannot resolve the host of %s", shownUrl);
        return wxPROTO_NETERR;
    }

    m_strFileName.clear();
    if (!localPath.empty())
        m_strFileName = TransferUrl::SafeBaseName(TransferUrl::PercentDecoded(localPath));
    if (m_strFileName.empty())
        m_strFileName = NameFromUrl(url);
    const std::wstring target = TargetFolder(folder) + m_strFileName;
    localPath = target;

    // Connecting, the answer and the body: a stop of the connector ends
    // every wait.
    const CTransferWatch watch;
    if (watch.IsStopped())
        return TRANSFER_STOPPED;
    wxHTTP client;
    client.SetFlags(wxSOCKET_BLOCK | wxSOCKET_WAITALL);
    // Connecting, the answer and every wait for more of the body.
    client.SetTimeout(ConfigStore::GetSocketTimeout());
    // wxHTTP's own Connect only notes the address; the socket's connects.
    if (!client.wxSocketClient::Connect(address, true))
    {
        m_pLogger->Log(0, L"Inside HTTPDownloader::DownLoad, httpClient.Connect() failed= %d", wxPROTO_CONNERR);
        return wxPROTO_CONNERR;
    }
    // The answer is read here, not by wxHTTP: its header reader never
    // returns once a server closes in the middle of the head.
    CHttpAnswerStream in(client);
    const bool answered = SendRequest(client, parsed) && in.ReadHead();
    const int status = in.Status();
    if (!answered || status < 200 || status > 299)
    {
        const int error = answered ? wxPROTO_NOFILE : wxPROTO_NETERR;
        m_pLogger->Log(0, L"Inside HTTPDownloader::DownLoad, httpClient.GetInputStream() failed= %d (HTTP %d, %s)",
                       error, status, shownUrl);
        return error;
    }
    return Read(&in, target);
}

int HTTPDownloader::DownLoad2(const std::wstring& url, const std::wstring& folder, std::wstring& localPath, void*,
                              void (*)(void*, int))
{
    return DownLoad(url, folder, localPath);
}

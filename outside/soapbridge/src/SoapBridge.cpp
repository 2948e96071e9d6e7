// The SOAP download client's two calls, mapped onto an HTTP GET.

#include "SoapBridge.h"

#include "SoapHttpFetch.h"
#include "StringUtils.h"

#include <string>
#include <sys/stat.h>

namespace
{
// A trailing slash means a folder even when nothing exists there. Otherwise stat decides, and a
// path it cannot examine is taken for a file.
bool IsFolder(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return true;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The remote path as a request target: spaces escaped, control
// characters refused (empty result).
std::string RequestTarget(const std::string& remote)
{
    // "store/job 1.jdf" becomes "/store/job%201.jdf". A CR or LF let through would end the request
    // line early and turn the rest of the path into header lines.
    std::string target = "/";
    for (char c : remote)
    {
        if (c == ' ')
            target += "%20";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::string();
        else
            target += c;
    }
    return target;
}

std::string BaseName(const std::string& path)
{
    // Without a separator npos + 1 wraps to 0 and the whole path is the name. A path that ends in
    // a separator gives an empty name, which Download refuses for a folder.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    return (name == "." || name == "..") ? std::string() : name;
}

int Download(const char* url, const wchar_t* localPath, const wchar_t* remotePath,
             const std::function<void(int)>& progress)
{
    SSoapEndpoint endpoint;
    if (!url || !localPath || !remotePath || !ParseSoapEndpoint(url, endpoint))
        return SOAP_FETCH_BAD_URL;
    std::string remote = StringUtils::UTF8FromUni(remotePath);
    std::string target = StringUtils::UTF8FromUni(localPath);
    if (IsFolder(target))
    {
        std::string name = BaseName(remote);
        if (name.empty())
            return SOAP_FETCH_BAD_URL;
        if (target.back() != '/')
            target += '/';
        target += name;
    }
    std::string request = RequestTarget(remote);
    if (request.empty())
        return SOAP_FETCH_BAD_URL;
    // An empty local path is no folder to IsFolder, so it gets this far.
    if (target.empty())
        return SOAP_FETCH_FILE_FAILED;
    return FetchToFile(endpoint, request, target, progress);
}
} // namespace

int DownloadFile(const char* url, const wchar_t* localPath, const wchar_t* remotePath)
{
    // FetchToFile calls progress unconditionally, so a callback that does nothing stands in for
    // none.
    return Download(url, localPath, remotePath, [](int) {});
}

int DownloadFile2(const char* url, const wchar_t* localPath, const wchar_t* remotePath, void* context,
                  void (*progress)(void*, int))
{
    // A null progress is allowed and checked at each report.
    return Download(url, localPath, remotePath, [=](int percent) {
        if (progress)
            progress(context, percent);
    });
}

// URL texts from outside (run lists, return URLs, subscriptions) as the
// content transfer reads them: the scheme, the parts of an FTP URL, the
// URL shown without its user information, percent decoding, the local path
// of a file URL or path (absolute, only of SCHEME_FILE) and safe base
// names; and as the HTTP client of the JMF senders splits them. The input
// is one URL as UTF-8 bytes.

#include "FuzzConfiguration.h"
#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "ServerInfo.h"
#include "StringUtils.h"
#include "TransferUrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "transfer_url: %s\n", what);
    std::abort();
}

bool Configure()
{
    fuzzsupport::SilenceLog();
    fuzzsupport::OpenConfiguration({});
    return true;
}

void CheckShown(const std::wstring& url)
{
    const std::wstring shown = TransferUrl::WithoutUserInfo(url);
    if (TransferUrl::WithoutUserInfo(shown) != shown)
        Fail("a URL shown without user information still has some");
    if (TransferUrl::SchemeOf(shown) != TransferUrl::SchemeOf(url))
        Fail("showing a URL changed its scheme");
    TransferUrl::SFtpLocation location;
    if (!TransferUrl::SplitFtpUrl(url, location))
        return;
    // What an FTP login would use is never shown: the shown URL's host part
    // (all before its first "/", as the login reads it) names no user.
    TransferUrl::SFtpLocation shownLocation;
    if (!TransferUrl::SplitFtpUrl(shown, shownLocation) || !shownLocation.m_strUser.empty())
        Fail("a URL shown keeps the user information of its login");
}

void CheckBaseName(const std::wstring& name)
{
    const std::wstring base = TransferUrl::SafeBaseName(name);
    if (base == L"." || base == L".." || base.find_first_of(L"/\\") != std::wstring::npos)
        Fail("a base name that leaves its folder");
    for (wchar_t c : base)
    {
        if (c < 0x20 || c == 0x7f)
            Fail("a base name with a control character");
    }
}

// A local file is named only by a file URL or a path, by an absolute path
// without a NUL that would end it early.
void CheckLocalPath(const std::wstring& url)
{
    const std::wstring path = TransferUrl::LocalPathOf(url);
    if (path.empty())
        return;
    if (TransferUrl::SchemeOf(url) != SCHEME_FILE)
        Fail("a local path named by a URL of another scheme");
    if (path[0] != L'/' && path[0] != L'\\')
        Fail("a relative local path");
    if (path.find(L'\0') != std::wstring::npos)
        Fail("a local path with a NUL");
}

// An HTTP URL's host names no user and holds no path; its path is a path;
// neither can end the request line.
void CheckSplit(const std::wstring& url)
{
    CServerInfo parts;
    if (!parts.CrackURL(url) || parts.GetScheme() == CServerInfo::SCHEME_OTHER)
        return;
    if (parts.GetHostName().find_first_of(L"@/?") != std::wstring::npos)
        Fail("a host with user information or a path");
    if (!parts.GetURLPath().empty() && parts.GetURLPath()[0] != L'/')
        Fail("a request path that does not start with /");
    for (const std::wstring& part : {parts.GetHostName(), parts.GetURLPath()})
    {
        for (wchar_t c : part)
        {
            if (c <= L' ' || c == 0x7f)
                Fail("a host or path with a blank or control character");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = Configure();
    (void)configured;
    fuzzsupport::CGuardedInput guard;
    const std::wstring url = StringUtils::UniFromUTF8(std::string(reinterpret_cast<const char*>(data), size));

    CheckShown(url);
    CheckBaseName(url);
    CheckBaseName(TransferUrl::PercentDecoded(url));
    CheckLocalPath(url);
    CheckSplit(url);
    return 0;
}

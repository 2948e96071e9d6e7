// The named settings of "configuration.xml": each is one generic read or
// write with a fixed key and default.

#include "ConfigStore.h"

#include "ConfigLock.h"
#include "StringUtils.h"

#include <algorithm>
#include <climits>

namespace
{
// Empty for an absent setting, an empty one and a store that is not open alike; callers cannot
// tell these apart.
std::wstring Text(const char* key)
{
    return ConfigStore::GetStdStringAttribute(key);
}

// A text setting, or its default when absent or empty.
std::string TextOr(const char* key, const char* fallback)
{
    const std::wstring text = ConfigStore::GetStdStringAttribute(key);
    return text.empty() ? fallback : StringUtils::UTF8FromUni(text);
}

// Flags that are on only for the stored value 1.
bool FlagOne(const char* key)
{
    // An absent flag reads as 0 and is off, and so is any other value such as 2.
    return ConfigStore::GetIntAttribute(key, 0) == 1;
}

// Bounds: a value not above 0 takes the default.
int Bound(const char* key, int def)
{
    // A stored 0 or negative therefore cannot switch a limit off: with a default of 10, a stored 0
    // and a stored -5 both give 10.
    const int value = ConfigStore::GetIntAttribute(key, def);
    return value > 0 ? value : def;
}

// A bound in seconds that a pause takes in milliseconds: longer ones are
// cut to the longest an int of milliseconds holds (nearly 25 days).
int SecondsBound(const char* key, int def)
{
    // INT_MAX / 1000 is 2147483; times 1000 that is 2147483000, which still fits, while 2147484
    // seconds would overflow.
    return std::min(Bound(key, def), INT_MAX / 1000);
}
} // namespace

std::wstring ConfigStore::GetPniUrl() { return Text("Pni/PniUrl"); }
bool ConfigStore::SetPniUrl(const std::wstring& url) { return SetStringAttribute("Pni/PniUrl", url); }
bool ConfigStore::GetProxyAuthenticationFlag() { return FlagOne("Proxy/Authentication"); }
std::wstring ConfigStore::GetProxyName() { return Text("Proxy/ProxyIP"); }
std::wstring ConfigStore::GetProxyURL() { return Text("Proxy/URL"); }
int ConfigStore::GetProxyPort() { return GetIntAttribute("Proxy/Port", 0); }
std::wstring ConfigStore::GetPniCertificatePath() { return Text("Pni/PniCertificatePath"); }
std::wstring ConfigStore::GetCACertificatePath() { return Text("Pni/CACertificatePath"); }
std::wstring ConfigStore::GetClientCertPath() { return Text("Pni/ClientCertificatePath"); }
std::wstring ConfigStore::GetClientKeyPath() { return Text("Pni/ClientKeyPath"); }
std::string ConfigStore::GetClientKeyPassPhrase()
{
    const std::wstring passPhrase = Text("Pni/ClientKeyPassPhrase");
    return passPhrase.empty() ? "mbrwofeyplcasn482xuvziq" : StringUtils::UTF8FromUni(passPhrase);
}
std::wstring ConfigStore::GetFTPDefaultPassword()
{
    std::wstring password = Text("FTP/DefaultPassword");
    return password.empty() ? L"tolvexirb" : password;
}
int ConfigStore::GetListenPort() { return GetIntAttribute("Listener/Port", 8010); }
// Builds the URL with the listener's port as it is set at the time of the call. Only spaces in the
// id are escaped, so "Press 1" becomes "Press%201"; other characters go in as given, and so does
// the host address.
std::wstring ConfigStore::GetDeviceJMFURL(const std::wstring& hostAddress, const std::wstring& deviceId)
{
    std::wstring path;
    for (wchar_t c : deviceId)
        path += c == L' ' ? std::wstring(L"%20") : std::wstring(1, c);
    return L"http://" + hostAddress + L":" + std::to_wstring(GetListenPort()) + L"/" + path;
}
int ConfigStore::GetSocketTimeout() { return Bound("Socket/Timeout", 10); }
int ConfigStore::GetHeaderTimeout() { return Bound("Socket/HeaderTimeout", 30); }
int ConfigStore::GetMinRequestRate() { return Bound("Socket/MinRequestRate", 1024); }
int ConfigStore::GetSlowRequestThreads() { return Bound("Listener/SlowRequestThreads", 50); }
int ConfigStore::GetPostTimeout() { return Bound("Socket/PostTimeout", 10); }
int ConfigStore::GetSignalDrainSeconds() { return SecondsBound("Signals/StopDrainSeconds", 5); }
// 256 << 20 is 268435456, well within an int; 2048 << 20 would not be.
int ConfigStore::GetMaxTextBodySize() { return Bound("Http/MaxTextBodySize", 256 << 20); }
long long ConfigStore::GetDownloadMaxBytes()
{
    // 2LL << 30 is 2147483648, one more than an int can hold, so the shift is done in long long
    // and the setting is read with the 64-bit getter.
    const long long def = 2LL << 30;
    const long long value = GetInt64Attribute("Download/MaxBytes", def);
    return value > 0 ? value : def;
}
// A list in the setting replaces the default folders rather than adding to them. Without one the
// download folder and the cache folder are used, and the result is empty when neither is set.
std::vector<std::wstring> ConfigStore::GetLocalSourceRoots()
{
    std::vector<std::wstring> roots;
    Tokenize(Text("Content/LocalSourceRoots"), roots, L";");
    // Tokenize gives one empty token for an unset setting and for a leading ";". Left in, it would
    // count as a root and keep the defaults below from being used. A setting of ";/a;;/b" comes as
    // "", "/a", "/b" and leaves here as "/a", "/b".
    roots.erase(std::remove(roots.begin(), roots.end(), std::wstring()), roots.end());
    if (!roots.empty())
        return roots;
    // Asking for the download folder also creates it on first use; the cache folder's setting is
    // only read.
    for (const std::wstring& folder : {GetFileDownloadPath(), GetCacheFolderPath()})
    {
        if (!folder.empty())
            roots.push_back(folder);
    }
    return roots;
}
std::wstring ConfigStore::GetDBIPAddr() { return Text("DB/IP"); }
std::wstring ConfigStore::GetClientInterfacePath() { return Text("SoapServer/Path"); }
int ConfigStore::GetClientInterfacePort() { return GetIntAttribute("SoapServer/Port", 8022); }
int ConfigStore::GetSleepTimeBetweenSocketReads() { return GetIntAttribute("Listener/SleepTimeBetweenReads", 1); }
std::wstring ConfigStore::GetCacheFolderPath() { return Text("Listener/FileCacheFolder"); }
std::wstring ConfigStore::GetAgentName() { return Text("Agent/Name"); }
std::wstring ConfigStore::GetAgentVersion() { return Text("Agent/Version"); }
// Read for every answer.
std::wstring ConfigStore::GetAgentSenderID() { return KeptPerThread([] { return Text("Agent/SenderID"); }); }
// Stores a fixed id. The write raises the change count, so each thread's kept value in
// GetAgentSenderID is read again at its next call.
bool ConfigStore::SetAgentSenderID() { return SetStringAttribute("Agent/SenderID", L"DOR Urezizezo"); }
std::wstring ConfigStore::GetIntegrationVersionMin() { return Text("Integration/VersionMin"); }
std::wstring ConfigStore::GetIntegrationVersionMax() { return Text("Integration/VersionMax"); }
int ConfigStore::GetThreadPoolMin() { return GetIntAttribute("ThreadPoolCapacity/Min", 5); }
int ConfigStore::GetThreadPoolMax() { return GetIntAttribute("ThreadPoolCapacity/Max", 100); }
// The key counts milliseconds already, so the cut of SecondsBound is not needed; a stored 0 gives
// 10000.
int ConfigStore::GetPrintServerPollInterval() { return Bound("PrintServer/PollIntervalMs", 10000); }
int ConfigStore::GetCloseCheckSeconds() { return SecondsBound("Controller/CloseCheckSeconds", 10); }
// Not cut as SecondsBound does: values up to INT_MAX come back, so a caller that turns them into
// milliseconds needs a wider type than int.
int ConfigStore::GetReturnRetryFirstSeconds() { return Bound("Controller/ReturnRetryFirstSeconds", 30); }
int ConfigStore::GetReturnRetryGiveUpSeconds() { return Bound("Controller/ReturnRetryGiveUpSeconds", 24 * 60 * 60); }
int ConfigStore::GetHTTPDownloadType() { return GetIntAttribute("DownloadPath/HTTPType", 0); }
bool ConfigStore::GetIDPattern() { return FlagOne("NewID/Pattern"); }
bool ConfigStore::AllowDuplicateJobs() { return FlagOne("Allow/Duplicate"); }
int ConfigStore::GetLanguage() { return GetIntAttribute("Localized/Language", 1033); }
bool ConfigStore::SetLanguage(int language) { return SetIntAttribute("Localized/Language", language); }
// A negative level is raised to 0; an absent one is 2.
int ConfigStore::GetLogLevel() { return std::max(0, GetIntAttribute("Log/Level", 2)); }
bool ConfigStore::SetLogLevel(int level) { return SetIntAttribute("Log/Level", level); }
int ConfigStore::LoggingJDFRequired() { return GetIntAttribute("Log/JDF", 0); }
int ConfigStore::TimedStatusInterval() { return GetIntAttribute("Log/TIME", 10); }
// Read for every answer.
int ConfigStore::LoggingJMFRequired() { return KeptPerThread([] { return GetIntAttribute("Log/JMF", 0); }); }
int ConfigStore::LoggingSignalsRequired() { return GetIntAttribute("Log/SIGNAL", 0); }
int ConfigStore::GetProgressPercentMaxCount() { return GetIntAttribute("Progress/MaxCount", 5); }
bool ConfigStore::SetProgressPercentMaxCount(int count) { return SetIntAttribute("Progress/MaxCount", count); }
int ConfigStore::GetNextActionCode(int) { return -1; }
std::string ConfigStore::GetCorbaNameService() { return TextOr("Corba/NameService", "corbaname::127.0.0.1:2809"); }
std::string ConfigStore::GetCorbaEndPoint() { return TextOr("Corba/EndPoint", "giop:tcp:127.0.0.1:"); }
int ConfigStore::GetCorbaCallTimeoutMs() { return Bound("Corba/CallTimeoutMs", 10000); }
int ConfigStore::GetCorbaStartTimeoutMs() { return Bound("Corba/StartTimeoutMs", 10000); }
std::string ConfigStore::GetCorbaJobServerName() { return TextOr("Corba/JobServerName", "QvJobServer"); }

namespace
{
std::wstring WideTextOr(const char* key, const wchar_t* fallback)
{
    const std::wstring value = Text(key);
    return value.empty() ? fallback : value;
}
} // namespace

std::wstring ConfigStore::GetPrintServerLoginUser() { return WideTextOr("PrintServer/LoginUser", L"quzbe47"); }
std::wstring ConfigStore::GetPrintServerLoginPassword() { return WideTextOr("PrintServer/LoginPassword", L"quzbe47"); }
// Keeps the order of the setting; the default lists eth1 before eth0.
std::vector<std::string> ConfigStore::GetHostAddressInterfaces()
{
    std::vector<std::wstring> names;
    // The default applies only to an absent or empty setting. One that reads as just blanks is not
    // empty, so it yields a single empty token and, after the check below, no interfaces.
    Tokenize(WideTextOr("Host/AddressInterfaces", L"eth1 eth0"), names, L" \t");
    std::vector<std::string> interfaces;
    for (const std::wstring& name : names)
    {
        if (!name.empty())
            interfaces.push_back(StringUtils::UTF8FromUni(name));
    }
    return interfaces;
}
// One name, taken whole: unlike the list above it is not split at blanks.
std::string ConfigStore::GetHostHardwareInterface() { return TextOr("Host/HardwareInterface", "eth0"); }

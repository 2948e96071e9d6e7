#pragma once

// The process-wide configuration: every setting of "configuration.xml" (an
// XML ticket file in the working directory) with its fixed default, the
// working folders, saving of changed settings and reloading of a file that
// changed on disk. Every operation is safe from any thread: one store-wide
// lock covers reads, writes, flushes and reloads, and getters return copies.
// The few settings read for every request (the agent's sender id, the JMF
// logging) are kept by each thread until the store changes.

#include <cstdint>
#include <string>
#include <vector>

struct STICKET_ACCESS;

class ConfigStore
{
public:
    // Opens the store on name ("configuration.xml" when empty); true when
    // it is open. UnInitialize writes unsaved changes and closes it.
    static bool Initialize(std::wstring name);
    static bool UnInitialize();

    // The folder of "configuration.xml" as an absolute path (as it was when
    // the store was opened); files the settings name by a relative path lie
    // there, wherever the process runs.
    static std::string GetConfigFolder();

    // The open ticket, opened first when create is set; null while closed.
    static const STICKET_ACCESS* GetConfigInstance(bool create);
    static bool ReleaseConfigInstance();

    // Generic reads: the default for an absent key, an unreadable value or
    // a closed store.
    static std::wstring GetStdStringAttribute(const std::string& key);
    static std::wstring GetStringAttribute(const std::wstring& key);
    static int GetIntAttribute(const std::string& key, int def);
    static long GetLongAttribute(const std::wstring& key, long def);
    // A whole number beyond the 32 bits of the other reads.
    static long long GetInt64Attribute(const std::string& key, long long def);
    static bool GetBoolAttribute(const std::wstring& key);

    // Generic writes: false when the store is closed; a write marks the
    // store dirty.
    static bool SetStringAttribute(const std::string& key, const std::wstring& value);
    static bool SetStringAttribute(const std::wstring& key, const std::wstring& value);
    static bool SetIntAttribute(const std::string& key, int value);

    // Reloads the file when it changed on disk since the last save or
    // reload (true), else saves unsaved changes (or always, when forced).
    // An edit that does not read whole (damaged or cut XML, a setting given
    // twice) is not taken: the settings stay, the refusal is logged once,
    // and the next flush tries the file again.
    static bool Flush(bool force);

    // Named settings.
    static std::wstring GetPniUrl();
    static bool SetPniUrl(const std::wstring& url);
    static bool GetProxyAuthenticationFlag();
    static std::wstring GetProxyName();
    static std::wstring GetProxyURL();
    static int GetProxyPort();
    static std::wstring GetPniCertificatePath();
    static std::wstring GetCACertificatePath();
    static std::wstring GetClientCertPath();
    static std::wstring GetClientKeyPath();
    // Pass phrase of the client key ("Pni/ClientKeyPassPhrase"); the built-in
    // one when missing or empty. Never log it.
    static std::string GetClientKeyPassPhrase();
    // Password of an FTP login whose URL names a user but no password.
    static std::wstring GetFTPDefaultPassword();
    static int GetListenPort();
    // The JMF URL the connector serves a device at, as its device list and
    // signals publish it: "http://" host address ":" "Listener/Port" "/"
    // device id (a space in the id written "%20").
    static std::wstring GetDeviceJMFURL(const std::wstring& hostAddress, const std::wstring& deviceId);
    // Seconds a connection may stay silent ("Socket/Timeout", 10). This
    // and the bounds below take their default for a value not above 0.
    static int GetSocketTimeout();
    // Seconds a request's line and headers may take to arrive in all
    // ("Socket/HeaderTimeout", 30).
    static int GetHeaderTimeout();
    // Bytes per second a request must have come at after its first
    // "Socket/HeaderTimeout" seconds ("Socket/MinRequestRate", 1024).
    static int GetMinRequestRate();
    // Connection threads that requests behind that pace (or slower than
    // it from their start, after a short grace) may hold at once
    // ("Listener/SlowRequestThreads", 50).
    static int GetSlowRequestThreads();
    // Seconds an outgoing post (a signal, a return, an upload) may wait for
    // its connection, for each send, and for the whole answer
    // ("Socket/PostTimeout", 10).
    static int GetPostTimeout();
    // Seconds the stop gives the signals and returns still queued to be
    // posted; what is left then is given up, a return kept for the next
    // start ("Signals/StopDrainSeconds", 5).
    static int GetSignalDrainSeconds();
    // Bytes of an HTTP body that is not a MIME package, of a MIME package's
    // JMF or JDF part and of a JDF fetched by URL ("Http/MaxTextBodySize",
    // 256 MiB).
    static int GetMaxTextBodySize();
    // Bytes a content download may bring ("Download/MaxBytes", 2 GiB).
    static long long GetDownloadMaxBytes();
    // The only folders whose files a local source (a path or a "file://"
    // URL) may name ("Content/LocalSourceRoots", separated by ";"; the
    // download folder and the MIME cache folder when empty).
    static std::vector<std::wstring> GetLocalSourceRoots();
    static std::wstring GetDBIPAddr();
    static std::wstring GetClientInterfacePath();
    static int GetClientInterfacePort();
    static int GetSleepTimeBetweenSocketReads();
    static std::wstring GetCacheFolderPath();
    static std::wstring GetAgentName();
    static std::wstring GetAgentVersion();
    static std::wstring GetAgentSenderID();
    static bool SetAgentSenderID();
    static std::wstring GetIntegrationVersionMin();
    static std::wstring GetIntegrationVersionMax();
    static int GetThreadPoolMin();
    static int GetThreadPoolMax();
    // Milliseconds between two polls of a print-server monitor
    // ("PrintServer/PollIntervalMs", 10000; the default for a value not
    // above 0).
    static int GetPrintServerPollInterval();
    // Seconds between the ticket controller's looks for finished entries
    // to close ("Controller/CloseCheckSeconds", default 10; at most
    // 2147483, whose milliseconds an int holds).
    static int GetCloseCheckSeconds();
    // Seconds from a failed return to its first retry
    // ("Controller/ReturnRetryFirstSeconds", default 30).
    static int GetReturnRetryFirstSeconds();
    // Seconds a return may keep failing before the retries give up
    // ("Controller/ReturnRetryGiveUpSeconds", default 86400). These three
    // take their default for a value not above 0 (or text that is no
    // number): 0 would give a failed return up once its first retry failed.
    static int GetReturnRetryGiveUpSeconds();
    static int GetHTTPDownloadType();
    static bool GetIDPattern();
    static bool AllowDuplicateJobs();
    static int GetLanguage();
    static bool SetLanguage(int language);
    // "Log/Level" (2); 0 for a value below 0, so errors are always written.
    static int GetLogLevel();
    static bool SetLogLevel(int level);
    static int LoggingJDFRequired();
    static int TimedStatusInterval();
    static int LoggingJMFRequired();
    static int LoggingSignalsRequired();
    static int GetProgressPercentMaxCount();
    static bool SetProgressPercentMaxCount(int count);
    static int GetNextActionCode(int action);
    // The printer job server over CORBA: the naming service reference, the
    // endpoint of the connector's own objects (loopback unless widened),
    // the bound of every outgoing call and of the adapter's start (each
    // 10000 ms, also for a value not above 0, which would leave a call to
    // a job server that hangs without a bound), and the name the job
    // server is bound under.
    static std::string GetCorbaNameService();
    static std::string GetCorbaEndPoint();
    static int GetCorbaCallTimeoutMs();
    static int GetCorbaStartTimeoutMs();
    static std::string GetCorbaJobServerName();
    // Login of the host's own print-server row ("PrintServer/LoginUser" and
    // "PrintServer/LoginPassword", both "quzbe47" when missing or empty).
    // Never log them.
    static std::wstring GetPrintServerLoginUser();
    static std::wstring GetPrintServerLoginPassword();
    // Interfaces whose IPv4 address names this host, in order of preference
    // ("Host/AddressInterfaces", separated by spaces; "eth1 eth0").
    static std::vector<std::string> GetHostAddressInterfaces();
    // Interface whose hardware address names this host's device
    // ("Host/HardwareInterface", "eth0").
    static std::string GetHostHardwareInterface();

    // Working folders, cached on first use for the life of the process and
    // created (mode 0755) as each one says.
    static std::wstring GetFileDownloadPath();
    static std::wstring GetDBPath();
    static std::wstring GetJDFDownloadPath();
    static std::wstring GetJDFTempPath();
    static std::wstring GetLogPath();
    static std::wstring GetJMFReceivedPath();
    static std::wstring GetJMFResponsePath();
    static std::wstring GetFileUploadPath();
    static bool SetFileUploadPath(const std::wstring& path);

private:
    static std::wstring m_strDownloadPath;
    static std::wstring m_strTempPath;
    static std::wstring m_strLogPath;
    static std::wstring m_strJDFPath;
    static std::wstring m_strDBPath;
    static std::wstring m_strJMFReceivedPath;
    static std::wstring m_strJMFResponsePath;
    static std::wstring m_strFileUploadPath;
};

// The file's modification time in seconds; false for a missing or empty
// file or one whose status cannot be read.
bool GetModifiedFileTime(const std::string& path, int64_t& time);
// "/".
std::wstring GetSeperator();
// Appends the parts of text between delimiter characters to tokens: a
// leading delimiter gives one empty first token, other runs none.
void Tokenize(const std::wstring& text, std::vector<std::wstring>& tokens, const std::wstring& delimiters);
// Creates the folder and its missing parents (mode 0755).
void CreateSubDirectory(const std::wstring& path);

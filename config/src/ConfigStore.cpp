#include "ConfigStore.h"

#include "ConfigLock.h"
#include "Logger.h"
#include "StringUtils.h"
#include "ticket/STicket.h"
#include "ticket/TicketAccessApi.h"
#include "ticket/XmlTicketCheck.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace
{
std::string g_strFileName = "configuration.xml";
// The folder of the file, made absolute when the store was opened.
std::string g_strFolder;
HSTICKET_ACCESS g_pConfigTicket = nullptr;
bool g_bDirty = false;
int64_t g_lastModifiedTime = 0;
// Remembered after a save whose file's time could not be read (an edit was
// emptying it): the store has saved, and the next readable time is a change.
constexpr int64_t TIME_NOT_READ = -1;
// The modification time of the last edit that was refused, said once.
int64_t g_refusedTime = 0;
// Starts at 1: a kept read with 0 has not read yet.
std::atomic<unsigned long> g_nChanges{1};

const STICKET_MODIFY& Ticket()
{
    return *static_cast<const STICKET_MODIFY*>(g_pConfigTicket);
}

bool SaveTicket()
{
    return static_cast<const STICKET_ADMIN*>(g_pConfigTicket)->Flush();
}

void RememberFileTime()
{
    int64_t time = 0;
    g_lastModifiedTime = GetModifiedFileTime(g_strFileName, time) ? time : TIME_NOT_READ;
}

// The file's time differs from the one remembered, or the file is not the
// one the ticket last read or wrote: the ticket's own stamp also catches an
// edit made while the store saved, before the time was taken.
bool ChangedOnDisk(int64_t& time)
{
    if (g_lastModifiedTime == 0 || !GetModifiedFileTime(g_strFileName, time))
        return false;
    return time != g_lastModifiedTime || STICKET::FileChangedOnDisk(g_pConfigTicket);
}

// A file ticket on the file; null when it cannot be made.
HSTICKET_ACCESS OpenTicket()
{
    try
    {
        return STICKET::Create(g_strFileName.c_str());
    }
    catch (...)
    {
        return nullptr;
    }
}

bool ReadFile(std::string& bytes)
{
    std::ifstream in(g_strFileName, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return in.good() || in.eof();
}

// Why the file's text cannot be taken in whole; empty when it can. Names
// no value: the file holds passwords.
std::wstring RefusalOf(const std::string& bytes)
{
    const SXMLTICKET_CHECK check = CheckXmlTicketText(bytes.data(), bytes.size());
    if (!check.clean)
        return L"it is not well-formed XML (" + StringUtils::wstringFromstring(check.error) + L" at byte " +
               std::to_wstring(check.errorOffset) + L")";
    if (!check.repeatedKey.empty())
        return L"the setting \"" + StringUtils::wstringFromstring(check.repeatedKey) + L"\" is given more than once";
    return std::wstring();
}

// A setting given twice reads as no value, so its getter gives the
// default; the file is otherwise read as it is (damage the ticket itself
// reports).
void SayRepeatedSetting()
{
    std::string bytes;
    if (!ReadFile(bytes))
        return;
    const std::string repeated = CheckXmlTicketText(bytes.data(), bytes.size()).repeatedKey;
    if (!repeated.empty())
        Logger::Initialise()->Log(0, L"Configuration: the setting \"%s\" is given more than once in \"%s\"; its "
                                     L"default is used",
                                  repeated, g_strFileName);
}

void SayRefused(int64_t time, const std::wstring& why)
{
    if (time == g_refusedTime)
        return;
    g_refusedTime = time;
    Logger::Initialise()->Log(0, L"Configuration: \"%s\" changed on disk but is not taken in: %s; the settings "
                                 L"read before stay until the file is mended",
                              g_strFileName, why);
}

// Replaces the open ticket by one read from the edited file, when that
// file reads whole; else the open ticket stays and the edit is retried at
// the next flush. The file is read once for the check and once by the new
// ticket: a file that changed between the two is not taken either.
bool ReloadEditedFile(int64_t time)
{
    std::string checked;
    if (!ReadFile(checked))
        return false;
    const std::wstring why = RefusalOf(checked);
    if (!why.empty())
    {
        SayRefused(time, why);
        return false;
    }
    HSTICKET_ACCESS fresh = OpenTicket();
    int count = 0;
    std::string loaded;
    if (fresh == nullptr || !static_cast<const STICKET_MODIFY*>(fresh)->GetSize(count) || !ReadFile(loaded) ||
        loaded != checked)
    {
        STICKET::Destroy(fresh);
        return false;
    }
    STICKET::Destroy(g_pConfigTicket);
    g_pConfigTicket = fresh;
    NoteConfigStoreChange();
    g_bDirty = false;
    g_lastModifiedTime = time;
    g_refusedTime = 0;
    Logger::Initialise()->Log(3, L"Configuration: \"%s\" changed on disk and is read again", g_strFileName);
    return true;
}
} // namespace

std::recursive_mutex& ConfigStoreMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

unsigned long ConfigStoreChanges()
{
    return g_nChanges.load(std::memory_order_acquire);
}

void NoteConfigStoreChange()
{
    // Never 0, however often it wraps.
    if (g_nChanges.fetch_add(1, std::memory_order_release) + 1 == 0)
        g_nChanges.fetch_add(1, std::memory_order_release);
}

bool ConfigStore::Initialize(std::wstring name)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (!name.empty())
        g_strFileName = StringUtils::stringFromwstring(name);
    g_strFolder.clear();
    g_strFolder = GetConfigFolder();
    g_refusedTime = 0;
    SayRepeatedSetting();
    return GetConfigInstance(true) != nullptr;
}

std::string ConfigStore::GetConfigFolder()
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (!g_strFolder.empty())
        return g_strFolder;
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(g_strFileName, error);
    return error ? std::string(".") : file.parent_path().string();
}

bool ConfigStore::UnInitialize()
{
    ReleaseConfigInstance();
    return true;
}

const STICKET_ACCESS* ConfigStore::GetConfigInstance(bool create)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (g_pConfigTicket == nullptr && create)
    {
        g_pConfigTicket = OpenTicket();
        NoteConfigStoreChange();
    }
    return g_pConfigTicket;
}

bool ConfigStore::ReleaseConfigInstance()
{
    ConfigStoreLock lock(ConfigStoreMutex());
    // A ticket with unsaved changes writes them as it goes.
    STICKET::Destroy(g_pConfigTicket);
    NoteConfigStoreChange();
    return true;
}

std::wstring ConfigStore::GetStdStringAttribute(const std::string& key)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (GetConfigInstance(false) == nullptr)
        return std::wstring();
    return StringUtils::wstringFromstring(Ticket().GetStringParameter(key.c_str(), std::string()));
}

std::wstring ConfigStore::GetStringAttribute(const std::wstring& key)
{
    return GetStdStringAttribute(StringUtils::stringFromwstring(key));
}

int ConfigStore::GetIntAttribute(const std::string& key, int def)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (GetConfigInstance(false) == nullptr)
        return def;
    return Ticket().GetIntParameter(key.c_str(), def);
}

long ConfigStore::GetLongAttribute(const std::wstring& key, long def)
{
    // Settings are 32-bit: so is the default.
    return GetIntAttribute(StringUtils::stringFromwstring(key), static_cast<int>(def));
}

long long ConfigStore::GetInt64Attribute(const std::string& key, long long def)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (GetConfigInstance(false) == nullptr)
        return def;
    return Ticket().GetI64Parameter(key.c_str(), def);
}

bool ConfigStore::GetBoolAttribute(const std::wstring& key)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (GetConfigInstance(false) == nullptr)
        return false;
    return Ticket().GetBoolParameter(StringUtils::stringFromwstring(key).c_str(), false);
}

bool ConfigStore::SetStringAttribute(const std::string& key, const std::wstring& value)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (GetConfigInstance(false) == nullptr)
        return false;
    Ticket().SetParameter(key.c_str(), StringUtils::stringFromwstring(value), POS_NONE);
    g_bDirty = true;
    NoteConfigStoreChange();
    return true;
}

bool ConfigStore::SetStringAttribute(const std::wstring& key, const std::wstring& value)
{
    return SetStringAttribute(StringUtils::stringFromwstring(key), value);
}

bool ConfigStore::SetIntAttribute(const std::string& key, int value)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (GetConfigInstance(false) == nullptr)
        return false;
    Ticket().SetParameter(key.c_str(), value, POS_NONE);
    g_bDirty = true;
    NoteConfigStoreChange();
    return true;
}

bool ConfigStore::Flush(bool force)
{
    ConfigStoreLock lock(ConfigStoreMutex());
    if (GetConfigInstance(false) == nullptr)
        return false;
    // A change made on the ticket itself (GetConfigInstance) is seen by
    // kept reads from here on.
    NoteConfigStoreChange();

    int64_t time = 0;
    if (ChangedOnDisk(time))
    {
        // Changed on disk. Changes made here since the last save win and
        // are written first; when they cannot be, nothing is reloaded.
        if (g_bDirty)
        {
            if (!SaveTicket())
                return false;
            GetModifiedFileTime(g_strFileName, time);
        }
        return ReloadEditedFile(time);
    }

    if (!g_bDirty && !force)
        return false;
    // A failed save keeps the changes for the next flush.
    if (SaveTicket())
    {
        g_bDirty = false;
        RememberFileTime();
    }
    return false;
}

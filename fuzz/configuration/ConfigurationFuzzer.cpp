// The configuration store opened on the input as "configuration.xml":
// every setting is read, one is changed and the store saved, closed and
// opened again. The settings read then must be the ones read before. The
// input then comes once more as an edit on disk: the flush takes it whole
// (the settings are those a new store reads from it) or not at all (the
// settings stay). The working folders are left out: their settings name
// folders that the store creates, anywhere the file says.

#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "ConfigStore.h"
#include "StringUtils.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Snapshots of the settings, held as lists of wide strings, carry the whole check: each stage
// takes one, and a mismatch goes to Fail, which aborts. The entry point writes the input, opens
// the store, changes and flushes it, then reopens it; only when both opens succeed does the edit
// check run. The store is shared state behind static ConfigStore calls, so a snapshot describes
// whatever is open at that moment and has to be taken before UnInitialize.
std::vector<std::wstring> Settings()
{
    // The position here is the setting number that Fail prints: texts take 0 to 17 ("Fuzz/Text" is
    // 17) and the numbers below follow from 18, so the proxy port is 19.
    std::vector<std::wstring> values = {
        ConfigStore::GetPniUrl(),
        ConfigStore::GetProxyName(),
        ConfigStore::GetProxyURL(),
        ConfigStore::GetPniCertificatePath(),
        ConfigStore::GetCACertificatePath(),
        ConfigStore::GetClientCertPath(),
        ConfigStore::GetClientKeyPath(),
        StringUtils::UniFromUTF8(ConfigStore::GetClientKeyPassPhrase()),
        ConfigStore::GetFTPDefaultPassword(),
        ConfigStore::GetDBIPAddr(),
        ConfigStore::GetClientInterfacePath(),
        ConfigStore::GetCacheFolderPath(),
        ConfigStore::GetAgentName(),
        ConfigStore::GetAgentVersion(),
        ConfigStore::GetAgentSenderID(),
        ConfigStore::GetIntegrationVersionMin(),
        ConfigStore::GetIntegrationVersionMax(),
        ConfigStore::GetStdStringAttribute("Fuzz/Text"),
    };
    const int numbers[] = {
        ConfigStore::GetProxyAuthenticationFlag(),
        ConfigStore::GetProxyPort(),
        ConfigStore::GetListenPort(),
        ConfigStore::GetSocketTimeout(),
        ConfigStore::GetClientInterfacePort(),
        ConfigStore::GetSleepTimeBetweenSocketReads(),
        ConfigStore::GetThreadPoolMin(),
        ConfigStore::GetThreadPoolMax(),
        ConfigStore::GetHTTPDownloadType(),
        ConfigStore::GetIDPattern(),
        ConfigStore::AllowDuplicateJobs(),
        ConfigStore::GetLanguage(),
        ConfigStore::GetLogLevel(),
        ConfigStore::LoggingJDFRequired(),
        ConfigStore::TimedStatusInterval(),
        ConfigStore::LoggingJMFRequired(),
        ConfigStore::LoggingSignalsRequired(),
        ConfigStore::GetProgressPercentMaxCount(),
        ConfigStore::GetNextActionCode(0),
        ConfigStore::GetNextActionCode(1),
        ConfigStore::GetNextActionCode(7),
        ConfigStore::GetIntAttribute("Fuzz/Number", -1),
        static_cast<int>(ConfigStore::GetLongAttribute(L"Fuzz/Long", -1)),
        ConfigStore::GetBoolAttribute(L"Fuzz/Flag"),
    };
    // Numbers become text so that a single vector comparison covers all settings.
    for (int number : numbers)
        values.push_back(std::to_wstring(number));
    return values;
}

[[noreturn]] void Fail(const std::vector<std::wstring>& saved, const std::vector<std::wstring>& loaded)
{
    std::fprintf(stderr, "configuration: settings read after a save differ from those saved\n");
    // Goes on past the first difference, so one report shows all settings that changed.
    for (size_t i = 0; i < saved.size() && i < loaded.size(); ++i)
    {
        if (saved[i] != loaded[i])
            std::fprintf(stderr, "  setting %zu: saved \"%ls\", loaded \"%ls\"\n", i, saved[i].c_str(),
                         loaded[i].c_str());
    }
    std::abort();
}

void WriteInput(const std::string& file, const uint8_t* data, size_t size)
{
    // The temporary stream is closed at the end of this statement, so the bytes are handed to the
    // file before the store opens or flushes it. Opening it replaces the former content.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The input written over the open store's file as a later edit.
void EditTakenWholeOrNotAtAll(const std::string& file, const std::wstring& name, const uint8_t* data, size_t size)
{
    const std::vector<std::wstring> before = Settings();
    std::error_code error;
    // Read before the write below, which would replace it. On failure the error code stays set and
    // the time is left alone.
    const auto previous = std::filesystem::last_write_time(file, error);
    WriteInput(file, data, size);
    // Two writes close together can carry the same file time; ten seconds more makes the edit
    // plainly later than the store's own save.
    if (!error)
        std::filesystem::last_write_time(file, previous + std::chrono::seconds(10), error);
    // The result decides which rule applies: false means the settings must equal the earlier
    // snapshot, true that they must equal a fresh reading of the file.
    const bool reloaded = ConfigStore::Flush(false);
    const std::vector<std::wstring> after = Settings();
    if (!reloaded)
    {
        if (after != before)
            Fail(before, after);
        return;
    }
    ConfigStore::UnInitialize();
    // If the reopened store refuses the file, there is no reference to compare with and the check
    // ends.
    if (ConfigStore::Initialize(name))
    {
        const std::vector<std::wstring> opened = Settings();
        if (opened != after)
            Fail(after, opened);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzzsupport::SilenceLog(), true);
    (void)silenced;
    fuzzsupport::CGuardedInput guard;
    const std::string file = fuzzsupport::WorkFolder() + "/configuration.xml";
    WriteInput(file, data, size);

    const std::wstring name = StringUtils::UniFromUTF8(file);
    if (ConfigStore::Initialize(name))
    {
        // The values are dropped; this call runs the getters on the settings as the input gave
        // them, before any change.
        Settings();
        ConfigStore::SetIntAttribute("Fuzz/Saved", static_cast<int>(size));
        // Accented and Japanese letters, markup characters and quotes have to survive both
        // encoding and escaping; Settings() reads this value back, so a loss shows in the
        // comparison.
        ConfigStore::SetStringAttribute("Fuzz/Text", std::wstring(L"caf\u00e9 <&> \"\u65e5\""));
        ConfigStore::Flush(true);
        const std::vector<std::wstring> saved = Settings();
        ConfigStore::UnInitialize();
        if (ConfigStore::Initialize(name))
        {
            const std::vector<std::wstring> loaded = Settings();
            if (loaded != saved)
                Fail(saved, loaded);
            EditTakenWholeOrNotAtAll(file, name, data, size);
        }
    }
    // Reached after a refused open as well as after the edit check. Closing comes before the
    // folder is emptied, so the next input starts without this one's files.
    ConfigStore::UnInitialize();
    fuzzsupport::EmptyFolder(fuzzsupport::WorkFolder());
    return 0;
}

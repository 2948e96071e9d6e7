/*
 * Runs the JMF server inside the benchmark process on settings written just for it. Start stores
 * the configuration first, because the log level and the port come from it, then starts the queues
 * and the server and waits for the listener. Two flags record how far this got, so the destructor
 * undoes only what was done, server first and configuration last.
 */
#include "SubmitBenchHost.h"

#include "LoopbackPost.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "StringUtils.h"

namespace
{
const int LISTEN_WAIT_MILLISECONDS = 10000;
// Errors only: tracing would measure the logger.
const int LOG_LEVEL = 1;

std::wstring Wide(const std::filesystem::path& path)
{
    return StringUtils::UniFromUTF8(path.string());
}
} // namespace

// The intake receives the addresses of two members declared before it, so both are constructed
// first and destroyed after it. The work folder is held by reference and must outlive the host.
CSubmitBenchHost::CSubmitBenchHost(const CWorkFolder& work)
    : m_work(work), m_intake(&m_ticketController, nullptr, &m_queues)
{
}

CSubmitBenchHost::~CSubmitBenchHost()
{
    if (m_started)
        m_server.ShutDownServer();
    if (m_configured)
        ConfigStore::UnInitialize();
}

bool CSubmitBenchHost::WriteConfiguration(const std::string& databaseHost)
{
    m_port = FreeLoopbackPort();
    const std::filesystem::path file = m_work.Root() / "configuration.xml";
    // With an old file left in place, the existence check at the end would not show that Flush
    // wrote one.
    std::filesystem::remove(file);
    m_configured = ConfigStore::Initialize(Wide(file));
    // Duplicates stay refused: each post carries a new JobID, so the
    // duplicate test is part of what is measured.
    return m_configured && m_port > 0 && ConfigStore::SetStringAttribute("DB/IP", StringUtils::UniFromUTF8(databaseHost)) &&
           ConfigStore::SetStringAttribute("DownloadPath/Path", Wide(m_work.Sub("download"))) &&
           ConfigStore::SetStringAttribute("Listener/FileCacheFolder", Wide(m_work.Sub("cache"))) &&
           ConfigStore::SetIntAttribute("Listener/Port", m_port) &&
           ConfigStore::SetIntAttribute("Listener/SleepTimeBetweenReads", 0) &&
           ConfigStore::SetStringAttribute("LogPath/Path", Wide(m_work.Sub("log"))) &&
           ConfigStore::SetStringAttribute("Temp/Path", Wide(m_work.Sub("temp"))) &&
           ConfigStore::SetIntAttribute("Log/Level", LOG_LEVEL) && ConfigStore::SetIntAttribute("Allow/Duplicate", 0) &&
           (ConfigStore::Flush(true), std::filesystem::exists(file));
}

bool CSubmitBenchHost::Start(const std::string& databaseHost)
{
    if (!WriteConfiguration(databaseHost))
        return false;
    Logger::Initialise()->SetLevel(ConfigStore::GetLogLevel());
    m_queues.Startup();
    m_server.Init(&m_intake, m_port);
    // Recorded before the wait, so a server that does not listen in time is still shut down by the
    // destructor.
    m_started = m_server.StartServer();
    return m_started && m_server.WaitUntilListening(LISTEN_WAIT_MILLISECONDS);
}

#include "ConnectorServer.h"

#include "ConfigStore.h"
#include "IJDFTicketController.h"
#include "IServerMonitorHub.h"
#include "ITaskRunner.h"
#include "JMFServer.h"
#include "Logger.h"
#include "QueueController.h"
#include "StatusSignalingController.h"
#include "TransferStop.h"

#include <cerrno>
#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// How long the JMF listener may take to bind its port.
const int LISTEN_WAIT_MILLISECONDS = 10000;

// A port the JMF listener can bind and publish as it is: a number that
// is no TCP port would be cut to 16 bits, or 0 to a port of the system's
// choosing, neither of them the one the device URLs name.
bool IsTcpPort(int port)
{
    return port >= 1 && port <= 65535;
}

// Whether the JMF listener could take the port now (as it binds it: any
// address, the address reusable).
bool ListenPortIsFree(int port)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return true;
    const int on = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno != EADDRINUSE;
    close(probe);
    return free;
}
} // namespace

bool CDORUrezizezoServer::StartDORUrezizezo()
{
    Logger* logger = Logger::Initialise();
    if (!m_bInitialized)
    {
        logger->Log(0, L"%s", L"CDORUrezizezoServer::StartDORUrezizezo(): the connector was not initialized; "
                             L"nothing is started");
        return false;
    }
    logger->Log(3, L"%s", L"Startingup the DORUrezizezoServer: Inside the CDORUrezizezoServer::StartDORUrezizezo() "
                          L"function \n");
    if (!IsTcpPort(ConfigStore::GetListenPort()))
    {
        logger->Log(0, L"The JMF port %d (\"Listener/Port\") is no TCP port (1 to 65535); nothing is started",
                    ConfigStore::GetListenPort());
        return false;
    }
    // A port another process holds (a connector already running) fails the
    // start before any part runs, so this one never reaches the printer or
    // the front ends.
    if (!ListenPortIsFree(ConfigStore::GetListenPort()))
    {
        logger->Log(0, L"The JMF port %d is held by another process", ConfigStore::GetListenPort());
        logger->Log(3, L"%s", L"Failed to Start JMF server Controller\n");
        return false;
    }
    CTransferStop::Allow();
    // The JMF server comes last: no request is accepted before the queues,
    // monitors and signal senders run.
    const struct
    {
        std::function<bool()> start;
        const wchar_t* failure;
    } steps[] = {
        {[this] { return m_pTicketController->Startup(); }, L"Failed to Start JDF Ticket Controller\n"},
        {[this] { return m_pTaskRunner->Startup(); }, L"Failed to Start Task Runner\n"},
        {[this] { return m_pServerMonitorHub->StartUp(); }, L"Failed to\tStart Server Monitor Hub\n"},
        {[this] { return m_pStatusSignalingController->Startup(); }, L"Failed to Start Status signal Controller\n"},
        {[this] { return m_pQueueController->Startup(); }, L"Failed to Start Queue Controller\n"},
        // A port another process holds is a failed start, not a silent one.
        {[this] { return m_pJMFServer->StartServer() && m_pJMFServer->WaitUntilListening(LISTEN_WAIT_MILLISECONDS); },
         L"Failed to Start JMF server Controller\n"},
    };
    for (const auto& step : steps)
    {
        if (!step.start())
        {
            logger->Log(3, L"%s", step.failure);
            return false;
        }
    }
    logger->Log(3, L"Started DORUrezizezoServer @ port = %d\n", ConfigStore::GetListenPort());
    return true;
}

bool CDORUrezizezoServer::ShutdownDORUrezizezo()
{
    Logger* logger = Logger::Initialise();
    bool allStopped = true;
    // No import starts from now on, and a load under way stops before its
    // next file; the printer's job events are still heard. First of all:
    // the transfers ended next free task threads that would import.
    if (m_pServerMonitorHub)
        m_pServerMonitorHub->StopPrinterIntake();
    // A fetch under way ends at once and leaves its entry as it stood: the
    // next start carries the entry on.
    CTransferStop::Stop();
    if (m_pJMFServer)
    {
        m_pJMFServer->ShutDownServer();
        logger->Log(3, L"%s", L"Success to Shut down JMF Server\n");
    }
    // The hub stops before the signaling controller: the watchers apply or
    // keep on disk every printer event taken, whatever a slow subscriber
    // holds up, and every monitor sends its devices' stop signals while it
    // shuts down, which the senders then post.
    const struct
    {
        bool exists;
        std::function<bool()> stop;
        const wchar_t* success;
        const wchar_t* failure;
    } steps[] = {
        {m_pServerMonitorHub != nullptr, [this] { return m_pServerMonitorHub->Shutdown(); },
         L"Success to Shut down Server monitor Hub\n", L"Failed to Shut down Server monitor Hub\n"},
        {m_pStatusSignalingController != nullptr, [this] { return m_pStatusSignalingController->Shutdown(); },
         L"Success to Shut down Status signal Controller\n", L"Failed to Shut down Status signal Controller\n"},
        {m_pTaskRunner != nullptr, [this] { return m_pTaskRunner->Shutdown(); }, L"Success to Shut down Task Runner\n",
         L"Failed to Shut down Task Runner\n"},
        {m_pTicketController != nullptr, [this] { return m_pTicketController->Shutdown(); },
         L"Success to Shut down JDF Ticket Controller\n", L"Failed to Shut down JDF Ticket Controller\n"},
    };
    for (const auto& step : steps)
    {
        if (!step.exists)
            continue;
        const bool stopped = step.stop();
        logger->Log(3, L"%s", stopped ? step.success : step.failure);
        allStopped = allStopped && stopped;
    }
    ConfigStore::UnInitialize();
    return allStopped;
}

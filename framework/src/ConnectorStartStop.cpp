#include "ConnectorServer.h"

#include "ConfigStore.h"
#include "IJDFTicketController.h"
#include "IServerMonitorHub.h"
#include "ITaskRunner.h"
#include "JMFServer.h"
#include "Logger.h"
#include "QueueController.h"
#include "StatusSignalingController.h"

#include <functional>

namespace
{
// How long the JMF listener may take to bind its port.
const int LISTEN_WAIT_MILLISECONDS = 10000;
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
    if (m_pJMFServer)
    {
        m_pJMFServer->ShutDownServer();
        logger->Log(3, L"%s", L"Success to Shut down JMF Server\n");
    }
    // The hub stops before the signaling controller: every monitor sends its
    // devices' stop signals while it shuts down, and the senders post them.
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

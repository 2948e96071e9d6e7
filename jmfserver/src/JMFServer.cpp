#include "JMFServer.h"

#include "ClientReceiverPool.h"
#include "JMFInterpreter.h"
#include "ListenerThread.h"
#include "UnownedCacheFiles.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "jdf/PlatformUtils.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <chrono>
#include <thread>

CJMFServer::CJMFServer()
    : m_logger(Logger::Initialise())
{
}

CJMFServer::~CJMFServer()
{
    // A running listener thread must end before its object goes.
    if (m_bStarted && !m_bShutDown)
        ShutDownServer();
    m_pListener.reset();
    m_pPool.reset();
    m_pInterpreter.reset();
    if (m_bPlatformsInitialised)
    {
        JDF::PlatformUtils::Terminate();
        xercesc::XMLPlatformUtils::Terminate();
    }
}

bool CJMFServer::Init(IJMFIntake* intake, int port)
{
    xercesc::XMLPlatformUtils::Initialize();
    JDF::PlatformUtils::Initialize();
    m_bPlatformsInitialised = true;
    m_pInterpreter = std::make_unique<CJMFInterpreter>(intake);
    m_pPool = std::make_unique<CClientReceiverPool>(intake, m_pInterpreter.get());
    m_pListener = std::make_unique<CListenerThread>(m_pPool.get(), port);
    return true;
}

bool CJMFServer::StartServer()
{
    if (!m_pPool || !m_pListener)
        return false;
    // No package is being received yet: whatever earlier runs left in the
    // cache folder that no entry owns can go.
    CUnownedCacheFiles::Process().RemoveLeftInFolder(ConfigStore::GetCacheFolderPath());
    const bool poolStarted = m_pPool->StartUp();
    if (!m_pListener->Init())
    {
        m_logger->Log(5, L"JMFListenerThread creation failed");
        return false;
    }
    if (!m_pListener->Startup())
    {
        m_logger->Log(5, L"JMFListenerThread running failed");
        return false;
    }
    m_bStarted = poolStarted;
    return m_bStarted;
}

bool CJMFServer::ShutDownServer()
{
    if (!m_bStarted)
        return false;
    if (!m_bShutDown)
    {
        m_bShutDown = true;
        m_pListener->Shutdown();
        m_bPoolShutDown = m_pPool->Shutdown();
    }
    return m_bPoolShutDown;
}

bool CJMFServer::WaitUntilListening(int milliseconds)
{
    if (!m_bStarted)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_pListener->IsListening())
    {
        if (m_pListener->HasEnded() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

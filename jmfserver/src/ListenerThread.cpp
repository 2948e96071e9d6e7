#include "ListenerThread.h"

#include "ClientReceiverPool.h"

#include "Logger.h"
#include "NetStackInterface.h"
#include "StringUtils.h"

#include <chrono>
#include <memory>
#include <thread>

namespace
{
// The listening socket is told this time-out; it never ends a waiting
// accept.
const int LISTEN_TIMEOUT_SECONDS = 120;

std::wstring ErrorText(const INetworkError& error)
{
    return StringUtils::wstringFromstring(error.GetErrorString());
}
} // namespace

CListenerThread::CListenerThread(CClientReceiverPool* pool, int port)
    : m_pPool(pool)
    , m_nPort(port)
{
}

bool CListenerThread::Init()
{
    return Create();
}

bool CListenerThread::Startup()
{
    return Run();
}

wxThread::ExitCode CListenerThread::Entry()
{
    std::unique_ptr<ISocket> listening(OpenListeningSocket());
    if (listening)
    {
        m_nState = LISTENING;
        AcceptConnections(listening.get());
    }
    m_nState = ENDED;
    return 0;
}

ISocket* CListenerThread::OpenListeningSocket()
{
    std::unique_ptr<ISocket> socket(CNetStackInterface::GetInstance()->GetServerSocket(m_nPort, false));
    if (!socket)
    {
        m_logger->Log(5, L"CListenerThread::Entry()-> Failed in Server socket creation");
        return nullptr;
    }
    const struct
    {
        INetworkError* (*m_pStep)(ISocket&);
        const wchar_t* m_pMessage;
    } steps[] = {
        {[](ISocket& s) { return s.Connect(); }, L"CListenerThread::Entry()->Connect to the port failed. Error=%s"},
        {[](ISocket& s) { return s.Bind(); }, L"CListenerThread::Entry()->Bind to the port failed. Error=%s"},
        {[](ISocket& s) { return s.Listen(); }, L"CListenerThread::Entry()->Listening on the port failed. Error=%s"},
        {[](ISocket& s) { return s.SetTimeOut(LISTEN_TIMEOUT_SECONDS); },
         L"CListenerThread::Entry()->SetTimeOut failed. Error=%s"},
    };
    for (const auto& step : steps)
    {
        NetworkErrorPtr error(step.m_pStep(*socket));
        if (error)
        {
            m_logger->Log(5, step.m_pMessage, ErrorText(*error));
            return nullptr;
        }
    }
    return socket.release();
}

void CListenerThread::AcceptConnections(ISocket* listening)
{
    // Checked before each accept too: a shutdown that came before the port
    // was listened on made no wake-up connection.
    while (!m_bShutdown)
    {
        m_logger->Log(5, L"Will Start Accepting Connection");
        ISocket* accepted = nullptr;
        NetworkErrorPtr error(listening->Accept(accepted));
        std::unique_ptr<ISocket> connection(accepted);
        m_logger->Log(5, L"Accepted Connection");
        if (m_bShutdown)
            return;
        if (error && !connection)
        {
            // Running out of descriptors or a connection aborted early
            // passes; the service must not end over it.
            m_logger->Log(5, L"CListenerThread::Entry()->Accept failed. Error=%s", ErrorText(*error));
            std::this_thread::sleep_for(std::chrono::milliseconds(ACCEPT_RETRY_MILLISECONDS));
            continue;
        }
        if (!connection || error)
        {
            m_logger->Log(5, L"CListenerThread::Entry()->Client connection failed");
            continue;
        }
        m_pPool->AddClient(connection.release());
    }
}

bool CListenerThread::Shutdown()
{
    m_logger->Log(5, L"Inside CListenerThread::Shutdown");
    m_bShutdown = true;
    if (m_nState == LISTENING)
    {
        std::unique_ptr<ISocket> wakeUp(CNetStackInterface::GetInstance()->ConnectSocket(L"localhost", m_nPort, nullptr));
        if (wakeUp)
            NetworkErrorPtr(wakeUp->Connect());
    }
    CWorkerThread::Shutdown();
    return true;
}

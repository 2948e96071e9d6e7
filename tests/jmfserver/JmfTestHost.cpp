// A stand-in for the connector's JMF front end, for outside HTTP clients:
// serves JMF on "Listener/Port" of the "configuration.xml" in the current
// folder with the real intake and job database, and a ticket controller
// that prints each call as one line ("SubmitTicket <id>") on standard
// output. Prints "listening on <port>" once it accepts connections; ends
// cleanly on SIGTERM or SIGINT.
#include "JMFIntake.h"
#include "JMFServer.h"
#include "QueueController.h"
#include "RecordingTicketController.h"

#include "ConfigStore.h"
#include "Logger.h"

#include <wx/init.h>
#include <wx/socket.h>

#include <clocale>
#include <csignal>
#include <iostream>

namespace
{
// How long the listener may take to bind its port.
const int LISTEN_WAIT_MILLISECONDS = 10000;

// Blocks the stop signals in every thread made from here on, so that only
// WaitForStopSignal receives them.
sigset_t BlockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void WaitForStopSignal(const sigset_t& signals)
{
    int received = 0;
    while (sigwait(&signals, &received) != 0)
    {
    }
}
} // namespace

int main()
{
    const sigset_t stopSignals = BlockStopSignals();
    // Queue entry ids on standard output are wide text.
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer wx;
    if (!wx.IsOk() || !ConfigStore::Initialize(std::wstring()))
    {
        std::cerr << "jmftesthost: cannot start (configuration.xml in the current folder?)" << std::endl;
        return 1;
    }
    // As the connector does at every start: answers carry its own SenderID.
    ConfigStore::SetAgentSenderID();
    // Connection threads download content with wx sockets.
    wxSocketBase::Initialize();
    Logger::Initialise()->SetLevel(ConfigStore::GetLogLevel());

    CRecordingTicketController ticketController(&std::wcout);
    CQueueController queues;
    queues.Startup();
    CJMFIntake intake(&ticketController, nullptr, &queues);
    const int port = ConfigStore::GetListenPort();
    CJMFServer server;
    server.Init(&intake, port);
    if (!server.StartServer() || !server.WaitUntilListening(LISTEN_WAIT_MILLISECONDS))
    {
        std::cerr << "jmftesthost: cannot listen on port " << port << std::endl;
        server.ShutDownServer();
        ConfigStore::UnInitialize();
        return 1;
    }
    std::wcout << L"listening on " << port << std::endl;

    WaitForStopSignal(stopSignals);
    server.ShutDownServer();
    std::wcout << L"stopped" << std::endl;
    ConfigStore::UnInitialize();
    return 0;
}

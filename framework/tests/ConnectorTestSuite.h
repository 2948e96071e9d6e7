/*
 * A test fills an SPartsScript, wraps it in CScriptedParts and gives those parts to the connector
 * server. The parts the Make methods hand out share that one script: they add a line to its call
 * list and then run the real base class, except for the hub, which answers from the script alone.
 * The fixture sets up the job store once per suite, then resets the tables and writes a new
 * configuration before each test. The parts hold the script by reference, so it must be declared
 * before the server and outlive it.
 */
#pragma once

// Connector servers hosted in the test's own process, against the private
// job database, in a scratch folder holding "configuration.xml". Test parts
// record the order of starts and stops and fail where a case asks.

#include "ConnectorParts.h"
#include "ConnectorServer.h"
#include "TestServerMonitors.h"

#include "ConfigStore.h"
#include "DataAccessProvider.h"
#include "JDFTicketController.h"
#include "LogCapture.h"
#include "QueueController.h"
#include "ScratchFolder.h"
#include "TransferStop.h"
#include "IStatusSignalSender.h"
#include "StatusSignalingController.h"
#include "TableRecords.h"
#include "TaskRunner.h"
#include "TestJobStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// What the test parts do, and what they saw.
struct SPartsScript
{
    // Names the start that is to fail. None stands for no failure, and the stops pass it too
    // because they have no step of their own.
    enum EStep
    {
        None,
        TicketController,
        TaskRunner,
        Hub,
        SignalingController,
        QueueController
    };
    // Record compares with this single value, so one script can make one kind of start fail.
    EStep failingStart = None;
    // Changes the hub's answer alone: its Shutdown is still recorded, and the device signal is
    // still sent.
    bool hubShutdownFails = false;
    // Makes the parts hand out a null hub, for cases where the server has to run without one.
    bool noHub = false;
    // A device signal the hub's monitors send through the signaling
    // controller while the hub shuts down; none when empty.
    std::wstring deviceSignalUrl;
    // Replaces the machine's own interface list. It starts empty, so a case that depends on an
    // address or hardware address has to fill it.
    std::vector<SHostInterface> interfaces;

    // Taken in Record around the call list. The parts also read settings above without it, so set
    // those before the server uses its parts.
    std::mutex mutex;
    std::vector<std::string> calls; // "start ..." and "stop ..." in order

    // Notes the call before judging it, so a start that fails still shows in the list. With
    // failingStart set to Hub, "start hub" gives false and the other starts give true. A stop
    // passes None, which equals the default failingStart and so gives false; the stops therefore
    // ignore the answer.
    bool Record(const char* call, EStep step)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        return failingStart != step;
    }
};

class CScriptedTicketController : public CJDFTicketController
{
public:
    explicit CScriptedTicketController(SPartsScript& script) : m_script(script) {}
    bool Startup() override
    {
        // The && stops at a scripted failure, so the real controller is not started in that case.
        return m_script.Record("start ticket controller", SPartsScript::TicketController)
               && CJDFTicketController::Startup();
    }
    bool Shutdown() override
    {
        // The answer is dropped on purpose, being false under a default script. The real Shutdown
        // supplies the result.
        m_script.Record("stop ticket controller", SPartsScript::None);
        return CJDFTicketController::Shutdown();
    }

private:
    SPartsScript& m_script;
};

class CScriptedTaskRunner : public CTaskRunner
{
public:
    explicit CScriptedTaskRunner(SPartsScript& script) : m_script(script) {}
    bool Startup() override
    {
        // As with the ticket controller, a scripted failure returns before the real runner is
        // started.
        return m_script.Record("start task runner", SPartsScript::TaskRunner) && CTaskRunner::Startup();
    }
    bool Shutdown() override
    {
        m_script.Record("stop task runner", SPartsScript::None);
        return CTaskRunner::Shutdown();
    }

private:
    SPartsScript& m_script;
};

// Unlike the other scripted parts it does not pass its calls on to the base class, so no real
// monitors are started or stopped through it.
class CScriptedHub : public CTestServerMonitorHub
{
public:
    explicit CScriptedHub(SPartsScript& script) : m_script(script) {}
    bool Init(CStatusSignalingController* signaling, IJobAuditor*, IJDFTicketController*) override
    {
        // Kept for the signal sent in Shutdown. The other two arguments are not needed here.
        m_pSignaling = signaling;
        return true;
    }
    bool StartUp() override { return m_script.Record("start hub", SPartsScript::Hub); }
    // Noted with whether transfers were already stopped: ending them frees
    // task threads that would import.
    void StopPrinterIntake() override
    {
        m_script.Record(CTransferStop::IsStopping() ? "stop printer intake after the transfers" : "stop printer intake",
                        SPartsScript::None);
    }
    bool Shutdown() override
    {
        m_script.Record("stop hub", SPartsScript::None);
        if (!m_script.deviceSignalUrl.empty())
        {
            // The record lives on the stack for the length of the send, with just the URL and the
            // message text filled in.
            StatusSubTableRecord signal;
            signal.m_url = m_script.deviceSignalUrl;
            signal.m_lastSignal = L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"test\" Version=\"1.3\">"
                                  L"<Signal ID=\"s1\" Type=\"Status\"><DeviceInfo DeviceStatus=\"Stopped\"/></Signal>"
                                  L"</JMF>";
            // Uses the pointer from Init, so Init must have run, and the signaling controller must
            // still exist while the hub shuts down. A server that deleted the controller first
            // would break here.
            m_pSignaling->GetDeviceStatusSignalSenderInterface()->SendStatusSignal(&signal);
        }
        return !m_script.hubShutdownFails;
    }

private:
    SPartsScript& m_script;
    // Not owned, and null until Init.
    CStatusSignalingController* m_pSignaling = nullptr;
};

class CScriptedSignalingController : public CStatusSignalingController
{
public:
    explicit CScriptedSignalingController(SPartsScript& script) : m_script(script) {}
    bool Startup() override
    {
        return m_script.Record("start signaling controller", SPartsScript::SignalingController)
               && CStatusSignalingController::Startup();
    }
    bool Shutdown() override
    {
        m_script.Record("stop signaling controller", SPartsScript::None);
        return CStatusSignalingController::Shutdown();
    }

private:
    SPartsScript& m_script;
};

// Records its start alone. Shutdown is inherited unchanged, so no stop line for the queue
// controller appears in the call list.
class CScriptedQueueController : public CQueueController
{
public:
    explicit CScriptedQueueController(SPartsScript& script) : m_script(script) {}
    bool Startup() override
    {
        return m_script.Record("start queue controller", SPartsScript::QueueController)
               && CQueueController::Startup();
    }

private:
    SPartsScript& m_script;
};

// Each Make call returns a new object and keeps no pointer to it, so the caller becomes the owner.
class CScriptedParts : public CConnectorParts
{
public:
    explicit CScriptedParts(SPartsScript& script) : m_script(script) {}
    CStatusSignalingController* MakeStatusSignalingController() override
    {
        return new CScriptedSignalingController(m_script);
    }
    IServerMonitorHub* MakeServerMonitorHub() override
    {
        return m_script.noHub ? nullptr : new CScriptedHub(m_script);
    }
    IJDFTicketController* MakeTicketController() override { return new CScriptedTicketController(m_script); }
    ITaskRunner* MakeTaskRunner() override { return new CScriptedTaskRunner(m_script); }
    CQueueController* MakeQueueController() override { return new CScriptedQueueController(m_script); }
    std::vector<SHostInterface> ListHostInterfaces() override { return m_script.interfaces; }

private:
    SPartsScript& m_script;
};

class CConnectorTestSuite : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The folder has to exist first, because the job
    // store is set up with its path.
    static void SetUpTestSuite()
    {
        Folder() = std::make_unique<CScratchFolder>();
        ASSERT_TRUE(TestDatabase::UseForJobStore(Folder()->Path()));
    }
    static void TearDownTestSuite()
    {
        // The data provider goes before the folder whose path the job store was given.
        CDataAccessProvider::DeleteInstance();
        // Ends the folder here instead of leaving it to the destruction of statics at program
        // exit.
        Folder().reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(TestDatabase::ResetTables());
        // The port must be chosen before the configuration is written, since the Listener element
        // carries it.
        m_port = FreePort();
        WriteConfiguration();
    }

    // A fresh "configuration.xml" in the working folder; extra is more XML
    // inside the ticket element.
    void WriteConfiguration(const std::string& extra = std::string())
    {
        const std::string folder = Folder()->Path().string();
        // Truncating lets a test call this again with extra XML: the second file replaces the one
        // from SetUp entirely and keeps the same port.
        std::ofstream file(Folder()->Path() / "configuration.xml", std::ios::trunc);
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n"
             << "<DB><IP type=\"string\">" << TestDatabase::Host() << "</IP></DB>\n"
             << "<Listener><Port type=\"int\">" << m_port << "</Port>"
             << "<FileCacheFolder type=\"string\">" << folder << "/cache</FileCacheFolder>"
             << "<SleepTimeBetweenReads type=\"int\">0</SleepTimeBetweenReads></Listener>\n"
             << "<DownloadPath><Path type=\"string\">" << folder << "/download</Path></DownloadPath>\n"
             << "<LogPath><Path type=\"string\">" << folder << "/log</Path></LogPath>\n"
             << "<Temp><Path type=\"string\">" << folder << "/temp</Path></Temp>\n"
             << "<Log><Level type=\"int\">5</Level></Log>\n"
             << "<ThreadPoolCapacity><Min type=\"int\">1</Min><Max type=\"int\">4</Max></ThreadPoolCapacity>\n"
             << extra << "</ticket>\n";
    }

    // Lets the system choose a port by binding to port 0 on the loopback address, reads the choice
    // back, and closes the socket so that the connector can bind the port itself.
    static int FreePort()
    {
        const int sock = socket(AF_INET, SOCK_STREAM, 0);
        // The empty braces zero the structure, which leaves sin_port at 0, the request for any
        // free port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(sock, reinterpret_cast<sockaddr*>(&address), length);
        // bind does not write the chosen port into the structure, so it has to be asked for.
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
        close(sock);
        return ntohs(address.sin_port);
    }

    // A static inside a function lets this header hold the folder without a separate definition in
    // a source file. Returning a reference lets the suite's set-up fill it and its tear-down empty
    // it.
    static std::unique_ptr<CScratchFolder>& Folder()
    {
        static std::unique_ptr<CScratchFolder> folder;
        return folder;
    }

    // Asks for the instance on each call instead of storing a pointer, which would be left
    // dangling once TearDownTestSuite deletes the provider.
    static IServerDataProvider* Servers() { return CDataAccessProvider::GetInstance()->GetServerDataProvider(); }
    static IDeviceDataProvider* Devices() { return CDataAccessProvider::GetInstance()->GetDeviceDataProvider(); }

    int m_port = 0;
};

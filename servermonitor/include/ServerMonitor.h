#pragma once

#include "IServerMonitor.h"
#include "JobProgress.h"
#include "PollingThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CDeviceEventWatcher;
class CJobEventWatcher;
class CStatusSignalGeneratorThread;
class CStatusSignalingController;
class IJDFTicketController;
class IJobAuditor;
class IServerMonitorHub;

// Watches one print server (one SERVER row) on its own polling thread:
// logs in, checks the connection every "PrintServer/PollIntervalMs", and
// after a lost connection tears down and rebuilds the machine object, the
// job and device event watchers and the signal generator, then logs in
// again. After each login every stored job is checked against the machine
// and the ticket controller sends the server's waiting jobs. Each poll also
// flushes the configuration and applies its log level.
//
// Other threads reach it through IServerMonitor. The machine object goes
// out as a shared handle, so it lives until its last user lets go. The
// signal generator goes out as a plain pointer, valid until the connection
// is rebuilt: a lost connection stops it once its watchers have stopped,
// and frees it once it has served its queue. The login password is never
// logged.
class CServerMonitor : public CPollingThread, public IServerMonitor
{
public:
    // The hub that makes the monitor is taken and not kept: the monitor
    // never calls it.
    CServerMonitor(IServerMonitorHub* hub, int serverId, IMachine::ServerType serverType, std::wstring serverName,
                   std::wstring loginUserName, std::wstring loginPassword);
    ~CServerMonitor() override;

    // Builds the signal generator, the machine object and the watchers and
    // creates the polling thread; false when there is no machine object for
    // the server type and name. Collaborators are borrowed.
    bool Init(CStatusSignalingController* signalingController, IJobAuditor* auditor,
              IJDFTicketController* ticketController);
    // Runs the generator and the watchers, then the polling thread, which
    // polls at once.
    bool StartUp();
    // The process's stop: stops polling (a poll in progress ends first) and
    // logs the machine object, which the process's monitors share, out: it
    // starts no import and takes no printer event any more, and every event
    // it took is with the watchers. Once.
    void StopPrinterIntake();
    // Stops polling unless it was, sends a stop signal per device of the
    // server and stops the watchers (which apply or keep every event they
    // took) and the generator, each after what it holds. Once; true. Alone
    // (a server deleted) it leaves the machine object logged in for the
    // other servers.
    bool Shutdown() override;

    bool IsConnected() override { return m_connected; }
    std::shared_ptr<IMachine> GetMachine() override;
    int GetServerID() override { return m_serverId; }
    IMachine::ServerType GetType() override { return m_serverType; }
    IStatusSignalGenerator* GetStatusSignalGenerator() override;
    void OnServerDown() override;
    std::wstring AddDevice(CDevice& device) override;
    bool DeleteDevice(std::wstring& deviceId) override;
    bool SetDeviceStatus(std::wstring& deviceId, int& status, int& errorCode) override;

protected:
    bool Poll() override;

private:
    bool ConnectToServer();
    // One level-1 line when the print server stops being reached by the
    // login, and one when it is reached again; nothing while it stays so.
    void LogReachability(bool reached);
    void DisConnectToServer();
    void StopPolling();
    void RetrieveStatusPostLogin();
    void SendJobsAhead();
    void SendDeviceStopSignals();
    // A new generator thread over the signaling controller's senders.
    void CreateSignalGenerator();
    bool InitializeMachineAndItsEventWatchers();
    bool CreateMachineObj();
    void StartMachineEventWatchers();
    void ShutdownMachineEventWatchers();
    // Stops and deletes the watchers, stops the generator (which serves its
    // queue first) and frees it, and drops the monitor's share of the
    // machine object.
    void TearDown();
    bool HasMachine();
    bool RegisterDeviceWithBroker(const std::wstring& deviceId);

    Logger* m_logger;
    std::atomic<bool> m_connected{false};
    bool m_intakeStopped = false;
    bool m_pollingStopped = false;
    int m_serverId;
    IMachine::ServerType m_serverType;
    std::wstring m_serverName;
    std::wstring m_loginUserName;
    std::wstring m_loginPassword;
    // What the job signals reported as percentages, kept across the
    // generators of reconnections so that no signal goes back.
    CJobProgress m_jobProgress;
    // Guards the machine handle and the generator pointer that other
    // threads read; never held while a machine or watcher call runs.
    std::mutex m_objectsMutex;
    std::shared_ptr<IMachine> m_machine;
    std::unique_ptr<CDeviceEventWatcher> m_deviceWatcher;
    std::unique_ptr<CJobEventWatcher> m_jobWatcher;
    std::unique_ptr<CStatusSignalGeneratorThread> m_generator;
    CStatusSignalingController* m_signalingController = nullptr;
    IJobAuditor* m_auditor = nullptr;
    IJDFTicketController* m_ticketController = nullptr;
    bool m_initialised = false;
    bool m_shutDown = false;
    // Only the polling thread reads and writes it.
    bool m_unreachable = false;
};

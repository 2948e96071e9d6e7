#pragma once

class CSignalDispatcher;
class CTimedStatusSignalSender;
class IStatusSignalSender;

// Owns the connector-wide dispatcher that every print server's signal
// generator hands its signals and return packages to (the job sender and
// the device sender are that one dispatcher, which keeps each destination
// apart) and the timed sender, which is built but never runs.
class CStatusSignalingController
{
public:
    // Builds the dispatcher and the timed sender; nothing is posted yet,
    // work queued meanwhile waits.
    CStatusSignalingController();
    virtual ~CStatusSignalingController();
    CStatusSignalingController(const CStatusSignalingController&) = delete;
    CStatusSignalingController& operator=(const CStatusSignalingController&) = delete;

    // Lets the dispatcher post; true.
    virtual bool Startup();
    // Stops the dispatcher once it has posted what was queued, within
    // "Signals/StopDrainSeconds"; true.
    virtual bool Shutdown();

    IStatusSignalSender* GetJobStatusSignalSenderInterface();
    IStatusSignalSender* GetDeviceStatusSignalSenderInterface();
    CTimedStatusSignalSender* GetTimedStatuSignalSender() { return m_pTimedSender; }

private:
    CSignalDispatcher* m_pDispatcher;
    CTimedStatusSignalSender* m_pTimedSender;
};

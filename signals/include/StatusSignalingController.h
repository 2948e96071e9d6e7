#pragma once

class CStatusSignalSenderThread;
class CTimedStatusSignalSender;
class IStatusSignalSender;

// Owns the connector-wide sender threads that every print server's signal
// generator hands its signals to (job signals and return packages to the
// job sender, device signals to the device sender) and the timed sender,
// which is built but never runs.
class CStatusSignalingController
{
public:
    // Builds the job sender, the device sender and the timed sender; no
    // thread runs yet, work queued meanwhile waits.
    CStatusSignalingController();
    virtual ~CStatusSignalingController();
    CStatusSignalingController(const CStatusSignalingController&) = delete;
    CStatusSignalingController& operator=(const CStatusSignalingController&) = delete;

    // Runs the job and device senders; true.
    virtual bool Startup();
    // Stops the senders once they have handled what was queued; true.
    virtual bool Shutdown();

    IStatusSignalSender* GetJobStatusSignalSenderInterface();
    IStatusSignalSender* GetDeviceStatusSignalSenderInterface();
    CTimedStatusSignalSender* GetTimedStatuSignalSender() { return m_pTimedSender; }

private:
    CStatusSignalSenderThread* m_pJobSender;
    CStatusSignalSenderThread* m_pDeviceSender;
    CTimedStatusSignalSender* m_pTimedSender;
};

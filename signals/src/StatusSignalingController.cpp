#include "StatusSignalingController.h"

#include "StatusSignalSenderThread.h"
#include "TimedStatusSignalSender.h"

namespace
{
const int TIMED_SENDER_INTERVAL_MS = 1200000;
}

CStatusSignalingController::CStatusSignalingController()
    : m_pJobSender(new CStatusSignalSenderThread())
    , m_pDeviceSender(new CStatusSignalSenderThread())
    , m_pTimedSender(new CTimedStatusSignalSender(m_pJobSender, TIMED_SENDER_INTERVAL_MS))
{
}

CStatusSignalingController::~CStatusSignalingController()
{
    delete m_pTimedSender;
    delete m_pJobSender;
    delete m_pDeviceSender;
}

bool CStatusSignalingController::Startup()
{
    m_pJobSender->StartUp();
    m_pDeviceSender->StartUp();
    m_pTimedSender->Startup();
    return true;
}

bool CStatusSignalingController::Shutdown()
{
    m_pTimedSender->Shutdown();
    m_pDeviceSender->Shutdown();
    m_pJobSender->Shutdown();
    return true;
}

IStatusSignalSender* CStatusSignalingController::GetJobStatusSignalSenderInterface()
{
    return m_pJobSender;
}

IStatusSignalSender* CStatusSignalingController::GetDeviceStatusSignalSenderInterface()
{
    return m_pDeviceSender;
}

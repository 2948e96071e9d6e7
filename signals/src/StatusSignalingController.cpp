#include "StatusSignalingController.h"

#include "SignalDispatcher.h"
#include "TimedStatusSignalSender.h"

namespace
{
const int TIMED_SENDER_INTERVAL_MS = 1200000;
}

CStatusSignalingController::CStatusSignalingController()
    : m_pDispatcher(new CSignalDispatcher())
    , m_pTimedSender(new CTimedStatusSignalSender(m_pDispatcher, TIMED_SENDER_INTERVAL_MS))
{
}

CStatusSignalingController::~CStatusSignalingController()
{
    delete m_pTimedSender;
    delete m_pDispatcher;
}

bool CStatusSignalingController::Startup()
{
    m_pDispatcher->StartUp();
    m_pTimedSender->Startup();
    return true;
}

bool CStatusSignalingController::Shutdown()
{
    m_pTimedSender->Shutdown();
    m_pDispatcher->Shutdown();
    return true;
}

IStatusSignalSender* CStatusSignalingController::GetJobStatusSignalSenderInterface()
{
    return m_pDispatcher;
}

IStatusSignalSender* CStatusSignalingController::GetDeviceStatusSignalSenderInterface()
{
    return m_pDispatcher;
}

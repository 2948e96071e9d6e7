// Putting work on the printer: jobs, previews, download progress and media.

#include "MarloMachine.h"

#include "IMachineResources.h"
#include "Logger.h"

bool CMarloMachine::LoadJob(IDeviceJob* job, std::wstring&)
{
    m_logger->Log(5, L"CMarloMachine::LoadJob : jobs cannot be loaded yet.");
    delete job;
    return false;
}

void CMarloMachine::UpdateDownloadProgressOfJob(std::wstring&, int, std::wstring)
{
}

bool CMarloMachine::LoadPreview(const std::wstring&, std::wstring&)
{
    return false;
}

bool CMarloMachine::LoadResources(IMachineResources* resources, bool, bool)
{
    delete resources;
    return false;
}

bool CMarloMachine::DeleteResources(IMachineResources*)
{
    return false;
}

int CMarloMachine::DeleteRTLFolder(const std::wstring&)
{
    return 0;
}

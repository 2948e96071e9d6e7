/*
 * Zeroes the three drop-size arrays of a job's ink counts when the job is made; the attribute
 * calls ignore their arguments and return 0, and setting a device id has no effect.
 */
#include "MarloMachineJob.h"

#include <algorithm>
#include <iterator>

CMarloMachineJob::CMarloMachineJob()
{
    std::fill(std::begin(m_inkCounts.firstDropSize), std::end(m_inkCounts.firstDropSize), 0);
    std::fill(std::begin(m_inkCounts.secondDropSize), std::end(m_inkCounts.secondDropSize), 0);
    std::fill(std::begin(m_inkCounts.thirdDropSize), std::end(m_inkCounts.thirdDropSize), 0);
}

int CMarloMachineJob::GetJobAttributes(std::wstring&, std::wstring&)
{
    return 0;
}

int CMarloMachineJob::SetJobAttributes(std::wstring&, std::wstring&)
{
    return 0;
}

void CMarloMachineJob::SetDeviceId(std::wstring&)
{
}

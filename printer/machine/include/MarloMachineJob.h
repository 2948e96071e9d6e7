#pragma once

// A job converted for the printer: the ordered job properties the job
// server receives, the drop-size counts, the content files imported one
// printer job each, and the job's media, workspace and name. The converter
// fills it; the machine object owns it once it is loaded.

#include "IDeviceJob.h"
#include "QvORB.hh"

#include <wx/filename.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using JobProperties = std::vector<std::pair<std::string, std::string>>;

class CMarloMachineJob : public IDeviceJob
{
public:
    CMarloMachineJob();
    ~CMarloMachineJob() override = default;
    CMarloMachineJob(const CMarloMachineJob&) = delete;
    CMarloMachineJob& operator=(const CMarloMachineJob&) = delete;

    // 0, changing nothing.
    int GetJobAttributes(std::wstring& name, std::wstring& value) override;
    int SetJobAttributes(std::wstring& name, std::wstring& value) override;
    int GetDeviceJobId() override { return m_deviceJobId; }
    // Always empty; SetDeviceId keeps nothing.
    std::wstring GetDeviceId() override { return std::wstring(); }
    void SetDeviceId(std::wstring& deviceId) override;

    void SetDeviceJobId(int deviceJobId) { m_deviceJobId = deviceJobId; }

    // Printer job id, 0 before an import.
    int m_deviceJobId = 0;
    std::wstring m_queueEntryId;
    // The properties in the job server's form, as last sent.
    QvORB::ModuleBase::StringPairSequence m_propertySequence;
    // (name, value) in the order the job server receives them.
    JobProperties m_properties;
    // Dot counts of the first, second and third drop size by ink position;
    // all 0 until the converter fills them.
    QvORB::Adapter::InkCounts m_inkCounts;
    // m_contentFileCount entries each; no run ids for a preview job.
    std::unique_ptr<wxFileName[]> m_contentFiles;
    int m_contentFileCount = 0;
    std::unique_ptr<std::wstring[]> m_runIds;
    // The Media's product id, the key of the machine's media map.
    std::wstring m_mediaProductId;
    int m_mediaType = 0;
    // Imported from its preview image; its content arrives later.
    bool m_isPreview = false;
    std::wstring m_workspaceName;
    std::wstring m_jobName;
};

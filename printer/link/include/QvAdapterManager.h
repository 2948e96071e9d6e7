#pragma once

// The printer adapter's one way to the job server. The first manager of
// the process starts the ORB thread, which hosts the adapter service
// (QvAdapterCallback) under "QvAdapter" and a number from 0 to 99; later
// managers take over that name, so one servant and one ORB thread serve the
// process, however often the manager is rebuilt. Each manager logs in
// through the adapter reference (CCorbaManager) and keeps the printer's
// capabilities as last read.
//
// The manager of the process is handed out as a share, as the CORBA
// manager is: DeleteInstance drops the process's own share, and a caller
// still holding one (another thread) keeps using that manager until it
// lets go.

#include "DeviceCapabilityData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>

class CMarloMachineJob;
class CMarloMediaRes;
class Logger;
class wxFileName;

class CQvAdapterManager
{
public:
    // The manager; the first call (and the first after DeleteInstance)
    // creates it, which returns once the adapter service is registered or
    // "Corba/StartTimeoutMs" has passed.
    static std::shared_ptr<CQvAdapterManager> GetInstance();
    // The next GetInstance makes a new manager; this one, with its adapter
    // reference, goes once the last share of it is dropped. The ORB thread
    // and the hosted service stay for the next manager.
    static void DeleteInstance();
    ~CQvAdapterManager();
    CQvAdapterManager(const CQvAdapterManager&) = delete;
    CQvAdapterManager& operator=(const CQvAdapterManager&) = delete;

    // True when the hosted adapter service answers that the job server is
    // connected. When the adapter service is not hosted yet, the start is
    // tried again first.
    bool Login();

    // Starts the ORB thread (or takes over the service it hosts) and waits
    // for it, at most "Corba/StartTimeoutMs".
    void StartQvAdapterORBServer();
    // The ORB thread: registers the adapter service and runs the ORB (as
    // the thread named "QvAdapterORB"); once the ORB is shut down, or the
    // registration failed, it releases what it held and destroys the ORB.
    static void* orbRunThread(void* startRecord);
    // Ends the ORB thread: shuts the ORB down and returns once calls in
    // progress have completed (each bounded by "Corba/CallTimeoutMs") and
    // the thread has released what it held, destroyed the ORB and ended;
    // the next Login starts anew. The end of the process does the same.
    // Nothing in the connector calls it.
    void StopQvAdapterORBServer();

    // Refills the capability record from the job server; true when it was
    // refilled completely. A non-zero answer of the job server leaves the
    // record as it was.
    bool SetDevCapsData();
    // A copy of the capability record.
    void GetDevCapsData(DeviceCapabilityData& out);
    // The first value of a feature of the record; false (and an empty
    // value) when the record has no such feature.
    bool GetFeaturepoolValue(const std::string& name, std::string& value);
    // Empties the record's maps; its working texts and state stay.
    void ClearMapData();

    // Imports one print file of the job: appends "Function", "WorkspaceID"
    // and "JobName" to its properties, announces the staging and sends the
    // properties with the drop counts. True when the import call returned,
    // with the job server's id (not checked here) in printerJobId; false
    // (printerJobId as it was) without an adapter or on a failure.
    bool ImportJob(const wxFileName& file, CMarloMachineJob& job, int16_t& printerJobId);
    // Announces a preview file; true when the job server accepted it.
    bool LoadPreview(const std::string& previewPath, int16_t& printerJobId);
    // Reports a job's download percentage; above 99 the print file is
    // moved into place first and the report says complete. Failures end
    // the report silently.
    void UpdateJobDownloadProgress(int16_t printerJobId, int32_t percent, const std::wstring& rtlPath);

    // Printer media (MediaOperations.cpp). addMedia sends the record with
    // the media id 0 and leaves the new id in mediaId (what the job server
    // answered, less than 1 when it refused; unchanged on a failure);
    // updates are only logged. deleteMedia answers false when the delete
    // did not reach the job server or failed there, so the printer may
    // still hold the medium; a refused delete (an id the job server does
    // not know) is logged and answers true.
    void addMedia(const CMarloMediaRes& media, int16_t& mediaId);
    void updateMedia(const CMarloMediaRes& media, const int16_t& mediaId);
    bool deleteMedia(const int16_t& mediaId);

    // The name the adapter service is bound under.
    std::string GetServiceName() const;
    // True once the adapter service is hosted.
    bool IsOrbRunning() const { return m_orbRunning; }

private:
    CQvAdapterManager();
    // A new reference to the hosted adapter service; nil without one.
    QvORB::Adapter_ptr Adapter();
    // The id of the last (highest) workspace of that name; 0 when none.
    int WorkspaceId(const std::string& name);

    Logger* m_logger;
    mutable std::mutex m_nameMutex;
    std::string m_serviceName;
    std::atomic<bool> m_orbRunning{false};
    std::mutex m_devCapsMutex;
    DeviceCapabilityData m_devCaps;
    std::mt19937 m_random;

    static std::shared_ptr<CQvAdapterManager> m_ptrQvAdapterManager;
};

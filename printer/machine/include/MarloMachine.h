#pragma once

// The printer's machine object: login and the connection check through the
// adapter manager, the printer jobs and media it created (mirrored in the
// id-map files "PrintBridgeData.xml" and "PrintBridgeMediaData.xml" of the
// working directory), and the one way printer events reach the event
// monitor's receivers.
//
// There is one machine object per process. It is reached through shares
// (GetInstance) and handles (CreateMarloMachine, one per caller): it lives
// while any share does, the last release destroys it, and the next
// GetInstance builds a fresh one that reads the id-map files again.
//
// Printer events reach the receivers in the order they arrived, per
// printer job: an event of a printer job not yet mapped to its queue entry
// waits while an import is under way, and goes on once the job is mapped
// (or, when no import is under way any more, without an entry). A job event
// that comes while no job receiver is registered waits for the next one,
// of this machine object or the next (UnreceivedJobEvents). A queue
// entry imported as several printer jobs is one entry to the receivers: its
// progress covers them all, and it ends once, when the last of them ended,
// with their consumption summed (CPrinterJobBook). The book keeps the end
// until the event monitor's receipt says it was applied or kept on disk; a
// new machine object hands on again, before anything else, the ends an
// earlier one left unconfirmed.
//
// Locks: the job map with the printer job book and the waiting events has
// one mutex, the media map another; neither is taken while the other is
// held. Each id-map file rewrite has a lock of its own, always taken inside
// its map's mutex. Job events are handed on one at a time (a lock of their
// own, outside the others).

#include "BookedDelivery.h"
#include "DeviceCapabilityData.h"
#include "EndReceipts.h"
#include "EventData.h"
#include "IMachine.h"
#include "LinkReports.h"
#include "MarloMachineJob.h"
#include "PrinterDefaults.h"
#include "PrinterJobBook.h"
#include "ReceiverSlot.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

class CQvAdapterManager;
class CIdMapFile;
class CSerialCalls;
class Logger;

namespace JDF
{
class JDFBooleanState;
class JDFEnumerationState;
class JDFFeaturePool;
} // namespace JDF

class CMarloMachine : public IMachine
{
public:
    // A share of the machine object, built first when there is none.
    static std::shared_ptr<CMarloMachine> GetInstance();

    // Keeps the first device id (user name and password are not read),
    // logs in through the adapter manager and, when logged in, reads the
    // capabilities.
    bool Login(std::wstring& userName, std::wstring& password, std::list<std::wstring>& deviceIds) override;
    // Ends the machine object's work with the printer, for a stop: from now
    // on no import starts (LoadJob answers false, and the connection counts
    // as lost, so that the entry waits for the printer) and a load under way
    // stops before its next file, its printer jobs withdrawn, so that the
    // next start imports the entry whole. Device events are refused (level
    // 1); job events are still taken for as long as the process hears them:
    // into the printer job book, its file written before the callback
    // answers, and on to the job receiver while one is registered, so that
    // an entry's end no receiver took is handed on by the next start.
    // Returns once the loads under way have stopped and every event taken
    // before was handed to the receivers, its change of the book written.
    // Once only.
    void Logout() override;
    void UpdateDownloadProgressOfJob(std::wstring& queueEntryId, int percent, std::wstring rtlFilePath) override;
    bool LoadJob(IDeviceJob* job, std::wstring& queueEntryId) override;
    // One medium per product id: a known product is updated when asked,
    // else left as it is; an unknown one is added and mapped.
    bool LoadResources(IMachineResources* resources, bool updateExisting, bool replaceAll) override;
    // Deletes the media of known products, each with all of its pairs.
    bool DeleteResources(IMachineResources* resources) override;
    bool LoadPreview(const std::wstring& previewPath, std::wstring& queueEntryId) override;
    // Job commands do nothing for this printer.
    void DeleteJob(std::wstring& queueEntryId) override;
    void HoldJob(std::wstring& queueEntryId) override;
    void ResumeJob(std::wstring& queueEntryId) override;
    void SuspendJob(std::wstring& queueEntryId) override;
    void AbortJob(std::wstring& queueEntryId) override;
    void DoAction(std::wstring& queueEntryId, int action) override;
    void AddRun(std::wstring& first, std::wstring& second, std::wstring third) override;
    void RemoveRun(std::wstring& first, std::wstring& second) override;
    // The receiver replaces an earlier one; null clears only the machine
    // object's own registration. 0.
    int64_t RegisterForJobEvents(IJobEventReceiver* receiver) override;
    int64_t RegisterForDeviceEvents(IDeviceEventReceiver* receiver) override;
    // The same for a registration that belongs to owner (a handle): null
    // clears it only while it is owner's, and returns once no call to the
    // receiver is in progress.
    void RegisterForJobEvents(const void* owner, IJobEventReceiver* receiver);
    void RegisterForDeviceEvents(const void* owner, IDeviceEventReceiver* receiver);
    bool IsServerReady() override;
    // Whether the job server is reachable and logged in. A change since the
    // last report (of any machine object of the process) goes to the device
    // receiver with the capability text, or with the default text while the
    // capabilities cannot be read; those are read again at every check until
    // they can be, and only then reported once more. Unreadable
    // capabilities never make a connected printer count as lost. Besides
    // the device of the last login, the devices told the link was lost hear
    // every report until the link is reported up with its capabilities.
    // False without a report once logged out.
    bool IsConnectionValid() override;
    // "1" whatever the id.
    std::wstring GetQueueEntryId(int deviceJobId) override;
    // True, leaving both outputs as they were.
    bool GetJobStatus(std::wstring& queueEntryId, int& status, std::wstring& statusText) override;
    IDeviceJob* GetMachineJob(std::wstring& queueEntryId) override;
    // A printer job of the entry in the job id map, its load not cut short.
    bool HasJob(const std::wstring& queueEntryId) override;

    // Takes the record (a device event only until the logout), fills in its
    // queue entry id and device job status, keeps the printer job book and
    // hands the record to the job or device
    // receiver; a record that reaches no receiver is deleted here. A job
    // event of a printer job not yet mapped waits while an import is under
    // way. A job event leaves once the book's file holds what it changed,
    // in the order the events came; the call waits for that unless wait is
    // false (so that events coming one after another share the file's
    // writes).
    void ForwardEventData(EventData* data, bool wait = true);
    // Sets the record's device job status and JDF status text from its
    // printer-side state.
    void ConvertDeviceJobStateToJDFJobState(EventData* data);
    // Forgets a printer job: its map entry, its id-map pair and its record
    // in the book.
    void RemoveJob(int16_t deviceJobId);
    // Whether the book keeps a record of the printer job (every mapped job
    // has one). Job ids are cut to 16 bits.
    bool KnowsPrinterJob(int deviceJobId);

    // Adds the pair to, or removes it from, "PrintBridgeData.xml".
    void SaveDataInAdapterFile(int16_t deviceJobId, const std::wstring& queueEntryId, bool remove);
    // Reads "PrintBridgeData.xml" into the job map; every job gets a record
    // in the book.
    void FillDataInMap();
    // Adds the pair to "PrintBridgeMediaData.xml", or removes every pair of
    // the product id from it; the media ids of the pairs removed.
    std::vector<int16_t> SaveDataInMediaFile(int16_t mediaId, const std::wstring& productId, bool remove);
    // Reads "PrintBridgeMediaData.xml" into the media map.
    void FillDataInMediaMap();

    using FeaturePool = std::map<std::string, std::vector<std::string>>;
    using Settings = std::map<std::string, std::string>;

    // A copy of the printer's default settings.
    PrinterDefaults GetPrinterDefaults() const;
    // Refills the defaults from the capability record (a field whose setting
    // is absent becomes true or 0; the carriage speed never changes, the
    // continuous run mode only with its feature).
    void GetPrinterDefaults(const DeviceCapabilityData& caps);
    // True for the setting "1" and for an empty or absent one: the text
    // compared with "1" ignoring case over its own length.
    static bool GetBoolValue(const std::string& name, const DeviceCapabilityData& caps);
    // 0 for a setting that is absent or does not begin with a number.
    static double GetDoubleValue(const std::string& name, const DeviceCapabilityData& caps);
    // The job server's value of the feature's value at the index the
    // default setting names: the first table text it begins (ignoring
    // case); the "other" value when none, the "error" value (logged) for an
    // index outside the feature's values.
    int32_t GetInterlaceMode(const std::string& defaultName, const std::string& featureName,
                             const DeviceCapabilityData& caps);
    int32_t GetSmoothingLevel(const std::string& defaultName, const std::string& featureName,
                              const DeviceCapabilityData& caps);
    int32_t GetGlossMode(const std::string& defaultName, const std::string& featureName,
                         const DeviceCapabilityData& caps);
    int32_t GetShutterMode(const std::string& defaultName, const std::string& featureName,
                           const DeviceCapabilityData& caps);
    int32_t GetLampCuringLevel(const std::string& defaultName, const std::string& featureName,
                               const DeviceCapabilityData& caps);
    // The setting read as an int; -1 when absent or unreadable.
    int GetDefaultValueIndex(const std::string& name, const Settings& settings);
    // The feature's first value; false (and empty) when there is none.
    bool GetFeaturepoolValue(const std::string& name, const FeaturePool& pool, std::string& value);
    std::wstring WStringfromstring(const std::string& text);

    // The device's capability text, a JDF DeviceInfo with the printer's
    // status, identity and DigitalPrinting capabilities; false when it could
    // not be built.
    bool GetDevCapsString(const DeviceCapabilityData& caps, std::wstring& text, const std::wstring& deviceId);
    // "<DeviceInfo> </DeviceInfo>", sent when the capabilities cannot be read.
    static std::wstring GetDefaultDevCaps();
    // The device id of the model the job server's configuration file names
    // (unused).
    std::wstring GetDefaultDeviceId(const std::string& qvwareConf = "/etc/qvware.conf");
    // The IPv4 address of eth1, else eth0, else "127.0.0.1" (unused).
    static std::wstring GetSystemIPAddress();
    // Removes a job's downloaded print data, the folder named by the queue
    // entry id inside the download folder; 0 when removed or nothing to
    // remove.
    int DeleteRTLFolder(const std::wstring& queueEntryId);
    // The same for a given download folder, without a shell. An empty
    // download folder, and an id that is empty, "." or "..", or holds "/",
    // a backslash or NUL, are refused (level 0) with -1; 1 when the folder
    // could not be removed.
    static int RemoveRTLFolder(const std::wstring& downloadFolder, const std::wstring& queueEntryId);

private:
    // What a printer job keeps once imported: the entry its events go to,
    // and whether it was a preview's import. The converted job itself goes
    // when its load ends.
    struct SMappedJob
    {
        std::wstring queueEntryId;
        bool isPreview = false;
    };
    using JobMap = std::map<int16_t, SMappedJob>;

    // The events of a printer job waiting for its mapping.
    struct SWaitingEvents
    {
        std::deque<std::unique_ptr<EventData>> events;
        bool released = false;
    };

    explicit CMarloMachine(const wchar_t* name);
    ~CMarloMachine() override;
    static void ReleaseShare();

    std::wstring DeviceId() const;
    // Removal steps of RemoveJob with m_jobMapMutex already held.
    void RemoveJobLocked(int16_t deviceJobId);
    // The map entry and id-map pair of the job, m_jobMapMutex held.
    void UnmapJobLocked(int16_t deviceJobId);

    // Keeps a job event of an unmapped printer job while an import is under
    // way (or while earlier events of the job wait); true when kept.
    bool WaitForMapping(std::unique_ptr<EventData>& data);
    // Hands on the waiting events of jobs mapped since, and of every job
    // when no import is under way any more.
    void ReleaseWaitingEvents();
    void ReleaseWaitingEventsOf(int16_t deviceJobId);
    // ForwardEventData once the record may go on; waits for a job event's
    // delivery when wait is set.
    void Forward(std::unique_ptr<EventData> data, bool wait = true);
    // The job event's effect on the book and on its queue entry: the job's
    // consumption, its end (the entry's end once every job of the entry
    // ended, else the entry's progress), the entry's percentage, and the
    // import of its last file; m_jobMapMutex held.
    void FoldIntoEntryLocked(EventData& data);
    // Turns data into the end of the entry's printer jobs taken from the
    // book; m_jobMapMutex held.
    void MakeEntryEndLocked(const std::wstring& queueEntryId, EventData& data);
    // Turns data into the end, with its receipt.
    void FillEntryEnd(const CPrinterJobBook::SEntryEnd& end, EventData& data);
    // The ends an earlier run left unconfirmed in the book go on again,
    // before any event of this run.
    void HandOnUnconfirmedEnds();
    // The event monitor applied or kept the end of that number.
    void ConfirmEnd(uint64_t number);
    // The media id the JDF side is told in a consumption report.
    void NameReportMedia(EventData& data);
    // After an entry was loaded: its folder once every import completed, its
    // end once every printer job ended meanwhile.
    void FinishLoading(const std::wstring& queueEntryId);
    // Lets a load begin unless logged out, counting it; EndLoad ends it.
    // ImportMayStart answers the same for each file of a load begun.
    bool BeginLoad();
    bool ImportMayStart();
    void EndLoad();
    // LoadJob once it may begin.
    bool LoadBegun(IDeviceJob* job, std::wstring& queueEntryId);
    // Imports one file of the job and maps the printer job id it got (0 or
    // less when it got none); events of the job wait meanwhile.
    int16_t ImportFile(const wxFileName& file, CMarloMachineJob& printerJob,
                       const std::wstring& queueEntryId);
    // The printer jobs mapped to the entry; m_jobMapMutex held.
    std::vector<int16_t> JobsOfEntryLocked(const std::wstring& queueEntryId) const;
    // Takes back printer jobs of an entry whose load did not complete:
    // forgotten here, their download reported failed so the job server
    // drops them.
    void WithdrawJobs(const std::vector<int16_t>& deviceJobIds);
    // Takes the capabilities just loaded: refills the defaults and gives the
    // record the printer state and the capability text (empty when it could
    // not be built); true when the text was built.
    bool DescribeDevice(EventData& data);
    // A record without a job state: a printer state or a change of the
    // printer's data goes to the device receiver (in order with the job
    // events, waiting for its delivery when wait is set), anything else is
    // deleted.
    void ForwardDeviceEvent(std::unique_ptr<EventData> data, bool wait);
    void DeliverDeviceEventInOrder(std::unique_ptr<EventData> data, bool wait);
    void ConvertImportState(EventData& data);
    // Fill one state of the capability text's feature pool.
    void SetEnumState(JDF::JDFEnumerationState& state, const std::wstring& id, const std::string& feature,
                      const int& index, const FeaturePool& pool);
    void SetBooleanState(JDF::JDFBooleanState& state, const std::wstring& id, const std::string& feature,
                         const int& index, const FeaturePool& pool);
    void SetStringState(JDF::JDFFeaturePool& poolElement, const std::wstring& id, const std::string& feature,
                        const int& index, const FeaturePool& pool);
    // Deletes the product's medium on the printer, with any other medium
    // the media file pairs with the product, and removes their pairs but
    // those of media whose delete failed. Answers the medium the product
    // keeps (mediaId when its own delete failed, the last pair of the
    // file), 0 when none; the caller holds m_mediaMapMutex and updates the
    // map.
    int16_t DeleteMediumLocked(CQvAdapterManager& manager, const std::wstring& productId, int16_t mediaId);
    void DeliverJobEvent(EventData* data);
    // A job event no receiver took: kept for the next receiver, or, once
    // logged out, left to the printer job book.
    void KeepUnreceived(EventData* data);
    void DeliverDeviceEvent(EventData* data);

    Logger* m_logger;
    // Held shared by each event taken, whole by Logout.
    std::shared_mutex m_intakeMutex;
    // Set by Logout under both m_intakeMutex and m_jobMapMutex: no import
    // starts, no device event is taken.
    std::atomic<bool> m_loggedOut{false};
    // Loads begun and not ended, and their end; under m_jobMapMutex.
    int m_loadsUnderWay = 0;
    std::condition_variable m_loadEnded;
    std::mutex m_forwardMutex;
    std::mutex m_jobMapMutex;
    std::mutex m_mediaMapMutex;
    // Every read and write of the id-map files, one at a time.
    std::unique_ptr<CSerialCalls> m_fileCalls;
    // The id-map files, used on the file thread only.
    std::unique_ptr<CIdMapFile> m_jobMapFile;
    std::unique_ptr<CIdMapFile> m_mediaMapFile;
    JobMap m_jobMap;
    std::unique_ptr<CPrinterJobBook> m_book;
    // Job events leave through it in the order they were folded into the
    // book, once its file holds what they changed.
    std::unique_ptr<CBookedDelivery> m_delivery;
    // Word that an entry's end was applied or kept takes it off the book.
    std::shared_ptr<CEndReceipts> m_endReceipts;
    std::map<int16_t, SWaitingEvents> m_waitingEvents;
    int m_importsUnderWay = 0;
    std::set<std::wstring> m_loadingEntries;
    std::map<std::wstring, int16_t> m_mediaMap;
    CReceiverSlot<IJobEventReceiver> m_jobEventReceiver;
    CReceiverSlot<IDeviceEventReceiver> m_deviceEventReceiver;
    // Guards the defaults and the device id (never held with the maps').
    mutable std::mutex m_stateMutex;
    PrinterDefaults m_printerDefaults;
    std::wstring m_deviceId;

    static CMarloMachine* m_marloMachineInstance;
    // What the connection checks of the process reported, and to whom.
    static CLinkReports s_linkReports;
};

// The machine object behind a machine of this adapter (a handle or the
// object itself); null for any other machine.
CMarloMachine* MarloMachineOf(IMachine* machine);

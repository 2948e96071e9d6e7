#pragma once

// The double's scripted answers and its records of what it was asked.
// Every operation is safe from any thread.

#include "QvJobServerControl.hh"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CJobServerState
{
public:
    CJobServerState();

    // Back to the starting state (connected, default device, ids from 1,
    // staging answer 1, no media, no records, no scripted failure).
    void Reset();

    void SetConnected(bool connected);
    bool IsConnected() const;

    void SetPingAnswer(bool alive);
    bool PingAnswer() const;

    void SetDeviceCapability(const QvORB::Adapter::MarloDevice& device, CORBA::Long answer);
    // The scripted answer; device receives the scripted device.
    CORBA::Long DeviceCapability(QvORB::Adapter::MarloDevice& device) const;

    void SetImportIds(const std::vector<CORBA::Short>& ids);
    // Takes the next import id and records the import under it; a refused
    // import is recorded with the id 0, which it answers, taking none.
    CORBA::Short Import(const QvORB::ModuleBase::StringPairSequence& properties,
                        const QvORB::Adapter::InkCounts& counts, bool refused = false);

    void SetStagingAnswer(CORBA::Long answer);
    CORBA::Long StagingAnswer() const;
    void RecordCall(const std::string& operation, const std::string& arguments);

    void SetMediaAnswers(const std::vector<CORBA::Short>& addIds);
    // The new media id, or the scripted refusal (0 or less) storing nothing.
    CORBA::Short AddMedia(const QvORB::PrintCap::MediaData& media);
    // 0 for a known id, 1 otherwise.
    CORBA::Long UpdateMedia(const QvORB::PrintCap::MediaData& media);
    CORBA::Long DeleteMedia(CORBA::UShort mediaId);

    // False for a name that is no adapter operation raising
    // ServiceException.
    bool FailNext(const std::string& operation);
    // True once for each scripted failure of operation.
    bool TakeFailure(const char* operation);

    QvJobServerDouble::ImportRecordSequence* Imports() const;
    QvJobServerDouble::CallRecordSequence* Calls() const;
    QvJobServerDouble::MediaSequence* Media() const;

private:
    mutable std::mutex m_mutex;
    bool m_connected = true;
    bool m_pingAnswer = true;
    QvORB::Adapter::MarloDevice m_device;
    CORBA::Long m_deviceAnswer = 0;
    std::vector<CORBA::Short> m_scriptedImportIds;
    CORBA::Short m_nextImportId = 1;
    CORBA::Long m_stagingAnswer = 1;
    std::vector<CORBA::Short> m_scriptedMediaIds;
    std::map<CORBA::Short, QvORB::PrintCap::MediaData> m_media;
    std::multiset<std::string> m_failures;
    std::vector<QvJobServerDouble::ImportRecord> m_imports;
    std::vector<QvJobServerDouble::CallRecord> m_calls;
};

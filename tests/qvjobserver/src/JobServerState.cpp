/*
 * Keeps the scripted answers and the records of calls behind one mutex. Setters store what later
 * calls answer, and the operations use it up or add to the records, each under a single lock so
 * that choosing an id and storing its record cannot be split by another thread. The mutex is not
 * recursive, so no method here calls another public one while holding it. Readers get copies,
 * never references into the state.
 */
#include "JobServerState.h"

#include "DefaultDevice.h"
#include "FailableOperations.h"

namespace
{
// Copies the records into a new sequence that the caller owns, as CORBA expects of a returned
// sequence.
template <typename Sequence, typename Records>
Sequence* ToSequence(const Records& records)
{
    Sequence* sequence = new Sequence;
    sequence->length(static_cast<CORBA::ULong>(records.size()));
    CORBA::ULong i = 0;
    for (const auto& record : records)
        (*sequence)[i++] = record;
    return sequence;
}

// The next id after the one just answered, kept at 1 or more.
CORBA::Short After(CORBA::Short id, CORBA::Short next)
{
    // The counter never goes back: with next at 10, a scripted 3 leaves it at 10, while a scripted
    // 50 moves it to 51. 32767 is the largest Short, so adding 1 to it is avoided.
    if (id < next || id == 32767)
        return next;
    return static_cast<CORBA::Short>(id + 1);
}
} // namespace

CJobServerState::CJobServerState()
{
    // Sets the device too, which has no default among the member initialisers.
    Reset();
}

void CJobServerState::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected = true;
    m_pingAnswer = true;
    m_device = DefaultDevice();
    m_deviceAnswer = 0;
    m_scriptedImportIds.clear();
    m_nextImportId = 1;
    m_stagingAnswer = 1;
    m_scriptedMediaIds.clear();
    m_media.clear();
    m_failures.clear();
    m_imports.clear();
    m_calls.clear();
}

void CJobServerState::SetConnected(bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected = connected;
}

bool CJobServerState::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}

void CJobServerState::SetPingAnswer(bool alive)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pingAnswer = alive;
}

bool CJobServerState::PingAnswer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pingAnswer;
}

void CJobServerState::SetDeviceCapability(const QvORB::Adapter::MarloDevice& device, CORBA::Long answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_device = device;
    m_deviceAnswer = answer;
}

CORBA::Long CJobServerState::DeviceCapability(QvORB::Adapter::MarloDevice& device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    device = m_device;
    return m_deviceAnswer;
}

void CJobServerState::SetImportIds(const std::vector<CORBA::Short>& ids)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any scripted ids still unused instead of adding to them.
    m_scriptedImportIds = ids;
}

CORBA::Short CJobServerState::Import(const QvORB::ModuleBase::StringPairSequence& properties,
                                     const QvORB::Adapter::InkCounts& counts, bool refused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CORBA::Short id = 0;
    // A refused import touches neither the scripted ids nor the counter, so the next accepted one
    // gets the id this one would have had.
    if (!refused)
    {
        id = m_nextImportId;
        if (!m_scriptedImportIds.empty())
        {
            id = m_scriptedImportIds.front();
            m_scriptedImportIds.erase(m_scriptedImportIds.begin());
        }
        m_nextImportId = After(id, m_nextImportId);
    }
    QvJobServerDouble::ImportRecord record;
    record.assignedId = id;
    record.properties = properties;
    record.counts = counts;
    m_imports.push_back(record);
    return id;
}

void CJobServerState::SetStagingAnswer(CORBA::Long answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stagingAnswer = answer;
}

CORBA::Long CJobServerState::StagingAnswer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stagingAnswer;
}

void CJobServerState::RecordCall(const std::string& operation, const std::string& arguments)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QvJobServerDouble::CallRecord record;
    record.operation = operation.c_str();
    record.arguments = arguments.c_str();
    m_calls.push_back(record);
}

void CJobServerState::SetMediaAnswers(const std::vector<CORBA::Short>& addIds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scriptedMediaIds = addIds;
}

CORBA::Short CJobServerState::AddMedia(const QvORB::PrintCap::MediaData& media)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map is ordered by id, so its last key is the largest: after 7 comes 8, and an empty map
    // starts at 1.
    CORBA::Short id = m_media.empty() ? 1 : After(m_media.rbegin()->first, 1);
    if (!m_scriptedMediaIds.empty())
    {
        id = m_scriptedMediaIds.front();
        m_scriptedMediaIds.erase(m_scriptedMediaIds.begin());
    }
    // A scripted refusal has been taken from the list by now, so it applies to one call only.
    if (id < 1)
        return id;
    QvORB::PrintCap::MediaData stored = media;
    // The stored copy must carry the assigned id, as UpdateMedia looks media up by their mediaId.
    stored.mediaId = id;
    m_media[id] = stored;
    return id;
}

CORBA::Long CJobServerState::UpdateMedia(const QvORB::PrintCap::MediaData& media)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto entry = m_media.find(media.mediaId);
    if (entry == m_media.end())
        return 1;
    entry->second = media;
    return 0;
}

CORBA::Long CJobServerState::DeleteMedia(CORBA::UShort mediaId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keys are 1 or more, so an id above 32767, which the cast makes negative (40000 becomes
    // -25536), matches nothing and answers 1.
    return m_media.erase(static_cast<CORBA::Short>(mediaId)) == 1 ? 0 : 1;
}

bool CJobServerState::FailNext(const std::string& operation)
{
    if (!IsFailableOperation(operation))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A multiset keeps duplicates: scripting the same operation twice fails its next two calls.
    m_failures.insert(operation);
    return true;
}

bool CJobServerState::TakeFailure(const char* operation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto failure = m_failures.find(operation);
    if (failure == m_failures.end())
        return false;
    // Erasing by iterator removes one entry; erasing by name would drop all the failures scripted
    // for the operation.
    m_failures.erase(failure);
    return true;
}

QvJobServerDouble::ImportRecordSequence* CJobServerState::Imports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ToSequence<QvJobServerDouble::ImportRecordSequence>(m_imports);
}

QvJobServerDouble::CallRecordSequence* CJobServerState::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ToSequence<QvJobServerDouble::CallRecordSequence>(m_calls);
}

QvJobServerDouble::MediaSequence* CJobServerState::Media() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QvJobServerDouble::MediaSequence* sequence = new QvJobServerDouble::MediaSequence;
    sequence->length(static_cast<CORBA::ULong>(m_media.size()));
    CORBA::ULong i = 0;
    // Going through the map lists the media by ascending id, not in the order they were added.
    for (const auto& entry : m_media)
        (*sequence)[i++] = entry.second;
    return sequence;
}

// The id-map files: queue entry ids with printer job ids in
// "PrintBridgeData.xml", media product ids with printer media ids in
// "PrintBridgeMediaData.xml", each as two parallel arrays of an XML ticket
// file, written in pairs and read back at construction. Each change reads
// and writes a whole file, with memory that grows with its pairs (every
// printer job the printer still holds): the files are read and written on
// the machine's file thread only, one access at a time.

#include "MarloMachine.h"

#include "Logger.h"
#include "SerialCalls.h"
#include "StringUtils.h"
#include "ticket/TicketAccessApi.h"

#include <algorithm>
#include <vector>

namespace
{
const char* const QUEUE_ENTRY_KEY = "JDF/QueueEntry/Id";
const char* const JOB_KEY = "Device/Job/Id";
const char* const PRODUCT_KEY = "JDF/Product/Id";
const char* const MEDIA_KEY = "Device/Media/Id";

// An XML ticket file, released (and written when it changed) at the end of
// the scope; IsOpen is false when no ticket could be made.
class CTicketFile
{
public:
    explicit CTicketFile(const std::wstring& path)
        : m_ticket(CreateTicket(StringUtils::stringFromwstring(path).c_str()))
    {
    }
    ~CTicketFile() { DestroyTicket(m_ticket); }
    CTicketFile(const CTicketFile&) = delete;
    CTicketFile& operator=(const CTicketFile&) = delete;

    bool IsOpen() const { return m_ticket != nullptr; }
    const STICKET_MODIFY& Ticket() const { return *static_cast<const STICKET_MODIFY*>(m_ticket); }
    // Writes the file now when it changed; false when that failed.
    bool Write() const { return static_cast<const STICKET_ADMIN*>(m_ticket)->Flush(); }

private:
    HSTICKET_ACCESS m_ticket;
};

// The file's two arrays; a file whose arrays differ in length (edited by
// hand or cut short) is paired up to the shorter one.
struct SIdPairs
{
    std::vector<std::string> texts;
    std::vector<int> ids;

    size_t Count() const { return std::min(texts.size(), ids.size()); }
};

SIdPairs ReadPairs(const STICKET_MODIFY& ticket, const char* textKey, const char* idKey, const std::wstring& path,
                   Logger* logger)
{
    SIdPairs pairs;
    ticket.GetVectorParameter(textKey, pairs.texts);
    ticket.GetVectorParameter(idKey, pairs.ids);
    if (pairs.texts.size() != pairs.ids.size())
        logger->Log(1, L"Id-map file \"%ls\" holds %d values of \"%s\" and %d of \"%s\"; only the first %d pairs are "
                       L"read",
                    path, static_cast<int>(pairs.texts.size()), textKey, static_cast<int>(pairs.ids.size()), idKey,
                    static_cast<int>(pairs.Count()));
    return pairs;
}

// One id-map file: its path, the two keys of its arrays, whether a removal
// takes the pair of the text and the id (or every pair of the text), and
// its changes that are not in the file yet; operation names the caller in
// log lines.
struct SIdMapFile
{
    const std::wstring& path;
    const char* textKey;
    const char* idKey;
    bool matchId;
    std::vector<SIdPairChange>& unsaved;
    const wchar_t* operation;
};

bool HoldsPair(const SIdPairs& pairs, const SIdPairChange& change)
{
    for (size_t i = 0; i < pairs.Count(); ++i)
    {
        if (pairs.texts[i] == change.text && pairs.ids[i] == change.id)
            return true;
    }
    return false;
}

// Appends the pair (the text, then, when that worked, the id), or removes
// the first pair of the text and the id (matchId set) or every pair of the
// text, adding the ids of the pairs removed to removedIds. A pair made
// again is not appended when the file holds it: the file's own save may
// have written it after the write that reported failure.
void ApplyChange(const STICKET_MODIFY& ticket, const SIdMapFile& map, const SIdPairChange& change, bool madeAgain,
                 Logger* logger, std::vector<int>* removedIds)
{
    if (!change.remove)
    {
        if (madeAgain && HoldsPair(ReadPairs(ticket, map.textKey, map.idKey, map.path, logger), change))
            return;
        if (ticket.AddParameter(map.textKey, change.text))
            ticket.AddParameter(map.idKey, change.id);
        return;
    }
    const SIdPairs pairs = ReadPairs(ticket, map.textKey, map.idKey, map.path, logger);
    std::vector<size_t> matches;
    for (size_t i = 0; i < pairs.Count(); ++i)
    {
        if (pairs.texts[i] == change.text && (!map.matchId || pairs.ids[i] == change.id))
            matches.push_back(i);
    }
    if (map.matchId && matches.size() > 1)
        matches.resize(1);
    // From the last, so that the positions before stay where they are.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match)
    {
        const int position = static_cast<int>(*match);
        if (ticket.DelParameter(map.textKey, position) && ticket.DelParameter(map.idKey, position) &&
            removedIds != nullptr)
            removedIds->push_back(pairs.ids[*match]);
    }
}

// Makes the changes that an earlier write could not, then this one, and
// writes the file; the ids of the pairs this change removed are added to
// removedIds. False when the file could not be opened or written: every
// change stays unsaved for the next write.
bool SavePair(const SIdMapFile& map, const SIdPairChange& change, Logger* logger,
              std::vector<int>* removedIds = nullptr)
{
    map.unsaved.push_back(change);
    try
    {
        CTicketFile file(map.path);
        if (file.IsOpen())
        {
            for (const SIdPairChange& made : map.unsaved)
            {
                const bool current = &made == &map.unsaved.back();
                ApplyChange(file.Ticket(), map, made, !current, logger, current ? removedIds : nullptr);
            }
            if (file.Write())
            {
                map.unsaved.clear();
                return true;
            }
        }
    }
    catch (...)
    {
        logger->Log(5, L"CMarloMachine::%ls : Unknown exception caught.", map.operation);
    }
    logger->Log(0, L"Id-map file \"%ls\" could not be written; its %d changes since are made again at its next "
                   L"write",
                map.path, static_cast<int>(map.unsaved.size()));
    return false;
}

// The file's pairs; none when it could not be read.
SIdPairs ReadAllPairs(const SIdMapFile& map, Logger* logger)
{
    try
    {
        CTicketFile file(map.path);
        if (file.IsOpen())
            return ReadPairs(file.Ticket(), map.textKey, map.idKey, map.path, logger);
    }
    catch (...)
    {
        logger->Log(5, L"CMarloMachine::%ls : Unknown exception caught.", map.operation);
    }
    return SIdPairs();
}

// Calls take(text, id) for every pair of the file from the last to the
// first; the file is read on the file thread.
template <typename Take>
void ReadPairsBackwards(CSerialCalls& fileCalls, const SIdMapFile& map, Logger* logger, Take take)
{
    SIdPairs pairs;
    fileCalls.Run([&] {
        pairs = ReadAllPairs(map, logger);
        return true;
    });
    for (size_t i = pairs.Count(); i-- > 0;)
        take(pairs.texts[i], pairs.ids[i]);
}
} // namespace

void CMarloMachine::SaveDataInAdapterFile(int16_t deviceJobId, const std::wstring& queueEntryId, bool remove)
{
    m_logger->Log(5, L"Inside CMarloMachine::SaveDataInAdapterFile");
    const SIdMapFile file{m_jobMapFilePath, QUEUE_ENTRY_KEY, JOB_KEY, true, m_unsavedJobPairs, L"SaveDataInAdapterFile"};
    const SIdPairChange change{StringUtils::stringFromwstring(queueEntryId), deviceJobId, remove};
    if (m_fileCalls->Run([&] { return SavePair(file, change, m_logger); }) && !remove)
        m_logger->Log(5, L"Entry added: Marlo job id = %d, QEntryId = %s", deviceJobId, change.text);
    m_logger->Log(5, L"Exiting CMarloMachine::SaveDataInAdapterFile");
}

void CMarloMachine::FillDataInMap()
{
    m_logger->Log(5, L"Inside CMarloMachine::FillDataInMap");
    const SIdMapFile file{m_jobMapFilePath, QUEUE_ENTRY_KEY, JOB_KEY, true, m_unsavedJobPairs, L"FillDataInMap"};
    // The first insertion wins: the entry nearest the end of the file.
    ReadPairsBackwards(*m_fileCalls, file, m_logger, [this](const std::string& entry, int id) {
        const std::wstring queueEntryId = StringUtils::wstringFromstring(entry);
        const auto deviceJobId = static_cast<int16_t>(id);
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        if (m_jobMap.emplace(deviceJobId, SMappedJob{queueEntryId, false}).second)
            m_book->Add(deviceJobId, queueEntryId);
    });
    m_logger->Log(5, L"Exiting CMarloMachine::FillDataInMap");
}

std::vector<int16_t> CMarloMachine::SaveDataInMediaFile(int16_t mediaId, const std::wstring& productId, bool remove)
{
    m_logger->Log(5, L"Inside CMarloMachine::SaveDataInMediaFile");
    const SIdMapFile file{m_mediaMapFilePath, PRODUCT_KEY, MEDIA_KEY, false, m_unsavedMediaPairs,
                          L"SaveDataInMediaFile"};
    // UTF-8, so that every product id reads back as it was.
    const SIdPairChange change{StringUtils::UTF8FromUni(productId), mediaId, remove};
    std::vector<int> removed;
    m_fileCalls->Run([&] { return SavePair(file, change, m_logger, &removed); });
    m_logger->Log(5, L"Exiting CMarloMachine::SaveDataInMediaFile");
    return std::vector<int16_t>(removed.begin(), removed.end());
}

void CMarloMachine::FillDataInMediaMap()
{
    m_logger->Log(5, L"Inside CMarloMachine::FillDataInMediaMap");
    const SIdMapFile file{m_mediaMapFilePath, PRODUCT_KEY, MEDIA_KEY, false, m_unsavedMediaPairs,
                          L"FillDataInMediaMap"};
    ReadPairsBackwards(*m_fileCalls, file, m_logger, [this](const std::string& product, int id) {
        std::lock_guard<std::mutex> lock(m_mediaMapMutex);
        m_mediaMap.emplace(StringUtils::UniFromUTF8(product), static_cast<int16_t>(id));
    });
    m_logger->Log(5, L"Exiting CMarloMachine::FillDataInMediaMap");
}

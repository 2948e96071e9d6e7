/*
 * Keeps pairs of query id and URL in a sorted set and carries each change over to a ticket file.
 * Lookups are answered from memory; the file is read when the set is built and opened again for
 * each save. AddRecord and DeleteRecord change the set first and then call SaveSenderDataSet with
 * m_lock held. The save takes no lock itself, because the lock is not recursive.
 */
#include "JobSenderDataProvider.h"

#include "Logger.h"
#include "StringUtils.h"
#include "ticket/TicketAccessApi.h"

#include <cwchar>
#include <mutex>
#include <vector>

namespace
{
// Element i of one array belongs to element i of the other, so whatever adds or deletes an element
// must do it in both.
const char* const QUERY_IDS = "QZ/QUERYID";
const char* const URLS = "QZ/URL";

// The file ticket, destroyed (and saved when changed) on leaving.
class CSenderFile
{
public:
    explicit CSenderFile(const std::string& fileName) : m_ticket(CreateTicket(fileName.c_str())) {}
    ~CSenderFile()
    {
        if (m_ticket)
            DestroyTicket(m_ticket);
    }
    // A copy would destroy the same ticket a second time.
    CSenderFile(const CSenderFile&) = delete;
    CSenderFile& operator=(const CSenderFile&) = delete;

    bool IsOpen() const { return m_ticket != nullptr; }
    // Dereferences the handle, as Write does, so IsOpen must have returned true first.
    const STICKET_MODIFY& Ticket() const { return *static_cast<const STICKET_MODIFY*>(m_ticket); }
    // Writes the file now when it changed; false when that failed.
    bool Write() const { return static_cast<const STICKET_ADMIN*>(m_ticket)->Flush(); }

private:
    HSTICKET_ACCESS m_ticket;
};
} // namespace

// Two records are the same only when both parts match, so one URL can be held with several query
// ids. They then lie side by side, lowest query id first.
bool CJobSenderDataProvider::cmpp::operator()(const CJobSenderData& a, const CJobSenderData& b) const
{
    const int url = std::wcscmp(a.m_url.c_str(), b.m_url.c_str());
    return url < 0 || (url == 0 && std::wcscmp(a.m_queryId.c_str(), b.m_queryId.c_str()) < 0);
}

CJobSenderDataProvider::CJobSenderDataProvider(std::string fileName)
    : m_fileName(std::move(fileName)), m_logger(Logger::Initialise())
{
    InitializeSenderDataSet();
}

bool CJobSenderDataProvider::InitializeSenderDataSet()
{
    std::lock_guard<mutex> guard(m_lock);
    m_logger->Log(5, L"Initializing Sender Data Set");
    CSenderFile file(m_fileName);
    if (!file.IsOpen())
        return false;
    std::vector<std::string> queryIds;
    std::vector<std::string> urls;
    const bool read = file.Ticket().GetVectorParameter(QUERY_IDS, queryIds) &&
                      file.Ticket().GetVectorParameter(URLS, urls);
    m_logger->Log(5, L"Got %d Records", static_cast<int>(queryIds.size()));
    // The shorter array sets the bound: with 3 ids and 2 URLs, i runs 1, 0 and the third id is
    // left out. The set drops repeated pairs.
    for (size_t i = std::min(queryIds.size(), urls.size()); i-- > 0;)
        m_senders.insert(CJobSenderData(StringUtils::UniFromUTF8(queryIds[i]), StringUtils::UniFromUTF8(urls[i])));
    return read;
}

bool CJobSenderDataProvider::SaveSenderDataSet(std::wstring queryId, std::wstring url, bool remove)
{
    CSenderFile file(m_fileName);
    bool changed = false;
    if (file.IsOpen())
        changed = m_unsaved ? WriteWholeSet(file.Ticket()) : ChangePair(file.Ticket(), queryId, url, remove);
    // Flushed here and not left to the destructor, which could not report a failure.
    const bool written = file.IsOpen() && file.Write();
    if (!written)
        m_logger->Log(0, L"The JMF recipients file \"%s\" could not be written; the whole set is written with the "
                         L"next change",
                      m_fileName);
    m_unsaved = !written;
    return changed && written;
}

bool CJobSenderDataProvider::WriteWholeSet(const STICKET_MODIFY& ticket) const
{
    // Without this the pairs would be appended behind the old ones.
    bool written = ticket.Clear();
    for (const CJobSenderData& sender : m_senders)
        written = ticket.AddParameter(QUERY_IDS, StringUtils::UTF8FromUni(sender.m_queryId)) &&
                  ticket.AddParameter(URLS, StringUtils::UTF8FromUni(sender.m_url)) && written;
    return written;
}

bool CJobSenderDataProvider::ChangePair(const STICKET_MODIFY& ticket, const std::wstring& queryId,
                                        const std::wstring& url, bool remove)
{
    const std::string narrowId = StringUtils::UTF8FromUni(queryId);
    const std::string narrowUrl = StringUtils::UTF8FromUni(url);
    if (!remove)
        return ticket.AddParameter(QUERY_IDS, narrowId) && ticket.AddParameter(URLS, narrowUrl);

    // Every element pair equal to the pair goes, so that the file loads the
    // same set as the one in memory.
    bool removed = false;
    // Positions shift with every deletion, so both arrays are read again each time. For ids a, b,
    // a and URLs x, y, x, removing (a, x) deletes position 0, then position 1 of what is left, and
    // then finds no more.
    for (;;)
    {
        std::vector<std::string> queryIds;
        std::vector<std::string> urls;
        ticket.GetVectorParameter(QUERY_IDS, queryIds);
        ticket.GetVectorParameter(URLS, urls);
        size_t position = 0;
        while (position < std::min(queryIds.size(), urls.size()) &&
               !(queryIds[position] == narrowId && urls[position] == narrowUrl))
            ++position;
        if (position == std::min(queryIds.size(), urls.size()))
            return removed;
        const int at = static_cast<int>(position);
        if (!ticket.DelParameter(QUERY_IDS, at) || !ticket.DelParameter(URLS, at))
            return false;
        removed = true;
    }
}

void CJobSenderDataProvider::AddRecord(CJobSenderData& sender)
{
    std::lock_guard<mutex> guard(m_lock);
    // A pair that is already in the set leaves the file untouched.
    if (m_senders.insert(sender).second)
        SaveSenderDataSet(sender.m_queryId, sender.m_url, false);
}

bool CJobSenderDataProvider::DeleteRecord(CJobSenderData& sender)
{
    std::lock_guard<mutex> guard(m_lock);
    for (auto it = m_senders.begin(); it != m_senders.end(); ++it)
    {
        // Only the URL is compared, and one pair goes per call: the one with the lowest query id.
        if (it->m_url == sender.m_url)
        {
            // Copied first, since erasing destroys the element that the save still needs.
            const CJobSenderData removed = *it;
            m_senders.erase(it);
            SaveSenderDataSet(removed.m_queryId, removed.m_url, true);
            return true;
        }
    }
    return false;
}

bool CJobSenderDataProvider::GetRecord(std::wstring url, CJobSenderData& sender)
{
    std::lock_guard<mutex> guard(m_lock);
    // The set is sorted by URL, so the first match has the lowest query id. Without a match the
    // caller's record stays as it was.
    for (const CJobSenderData& pair : m_senders)
    {
        if (pair.m_url == url)
        {
            sender = pair;
            return true;
        }
    }
    return false;
}

bool CJobSenderDataProvider::GetRecordByQueryId(std::wstring queryId, CJobSenderData& sender)
{
    std::lock_guard<mutex> guard(m_lock);
    for (const CJobSenderData& pair : m_senders)
    {
        if (pair.m_queryId == queryId)
        {
            sender = pair;
            return true;
        }
    }
    return false;
}

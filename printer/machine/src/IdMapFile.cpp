#include "IdMapFile.h"

#include "Logger.h"
#include "StringUtils.h"
#include "ticket/TicketAccessApi.h"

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

bool HoldsPair(const SIdPairs& pairs, const SIdPairChange& change)
{
    for (size_t i = 0; i < pairs.Count(); ++i)
    {
        if (pairs.texts[i] == change.text && pairs.ids[i] == change.id)
            return true;
    }
    return false;
}
} // namespace

std::unique_ptr<CIdMapFile> CIdMapFile::JobMap(const std::wstring& folder, Logger* logger)
{
    return std::unique_ptr<CIdMapFile>(
        new CIdMapFile(folder + L"/PrintBridgeData.xml", QUEUE_ENTRY_KEY, JOB_KEY, true, logger));
}

std::unique_ptr<CIdMapFile> CIdMapFile::MediaMap(const std::wstring& folder, Logger* logger)
{
    return std::unique_ptr<CIdMapFile>(
        new CIdMapFile(folder + L"/PrintBridgeMediaData.xml", PRODUCT_KEY, MEDIA_KEY, false, logger));
}

CIdMapFile::CIdMapFile(std::wstring path, const char* textKey, const char* idKey, bool matchId, Logger* logger)
    : m_path(std::move(path)), m_textKey(textKey), m_idKey(idKey), m_matchId(matchId), m_logger(logger)
{
}

SIdPairs CIdMapFile::ReadPairs(const STICKET_MODIFY& ticket) const
{
    SIdPairs pairs;
    ticket.GetVectorParameter(m_textKey, pairs.texts);
    ticket.GetVectorParameter(m_idKey, pairs.ids);
    if (pairs.texts.size() != pairs.ids.size())
        m_logger->Log(1, L"Id-map file \"%ls\" holds %d values of \"%s\" and %d of \"%s\"; only the first %d pairs are "
                         L"read",
                      m_path, static_cast<int>(pairs.texts.size()), m_textKey, static_cast<int>(pairs.ids.size()),
                      m_idKey, static_cast<int>(pairs.Count()));
    return pairs;
}

// Appends the pair (the text, then, when that worked, the id), or removes
// the first pair of the text and the id (matchId set) or every pair of the
// text, adding the ids of the pairs removed to removedIds. A pair made
// again is not appended when the file holds it: the file's own save may
// have written it after the write that reported failure.
void CIdMapFile::ApplyChange(const STICKET_MODIFY& ticket, const SIdPairChange& change, bool madeAgain,
                             std::vector<int>* removedIds) const
{
    if (!change.remove)
    {
        if (madeAgain && HoldsPair(ReadPairs(ticket), change))
            return;
        if (ticket.AddParameter(m_textKey, change.text))
            ticket.AddParameter(m_idKey, change.id);
        return;
    }
    const SIdPairs pairs = ReadPairs(ticket);
    std::vector<size_t> matches;
    for (size_t i = 0; i < pairs.Count(); ++i)
    {
        if (pairs.texts[i] == change.text && (!m_matchId || pairs.ids[i] == change.id))
            matches.push_back(i);
    }
    if (m_matchId && matches.size() > 1)
        matches.resize(1);
    // From the last, so that the positions before stay where they are.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match)
    {
        const int position = static_cast<int>(*match);
        if (ticket.DelParameter(m_textKey, position) && ticket.DelParameter(m_idKey, position) &&
            removedIds != nullptr)
            removedIds->push_back(pairs.ids[*match]);
    }
}

bool CIdMapFile::Save(const SIdPairChange& change, const wchar_t* operation, std::vector<int>* removedIds)
{
    m_unsaved.push_back(change);
    try
    {
        CTicketFile file(m_path);
        if (file.IsOpen())
        {
            for (const SIdPairChange& made : m_unsaved)
            {
                const bool current = &made == &m_unsaved.back();
                ApplyChange(file.Ticket(), made, !current, current ? removedIds : nullptr);
            }
            if (file.Write())
            {
                m_unsaved.clear();
                return true;
            }
        }
    }
    catch (...)
    {
        m_logger->Log(5, L"CMarloMachine::%ls : Unknown exception caught.", operation);
    }
    m_logger->Log(0, L"Id-map file \"%ls\" could not be written; its %d changes since are made again at its next "
                     L"write",
                  m_path, static_cast<int>(m_unsaved.size()));
    return false;
}

SIdPairs CIdMapFile::ReadAll(const wchar_t* operation) const
{
    try
    {
        CTicketFile file(m_path);
        if (file.IsOpen())
            return ReadPairs(file.Ticket());
    }
    catch (...)
    {
        m_logger->Log(5, L"CMarloMachine::%ls : Unknown exception caught.", operation);
    }
    return SIdPairs();
}

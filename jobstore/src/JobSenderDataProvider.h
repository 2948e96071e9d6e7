#pragma once

#include "DataProviders.h"
#include "JobStoreMutex.h"

#include <memory>
#include <set>
#include <string>

class Logger;
class STICKET_MODIFY;

// The registered JMF recipients (query id and URL): a set in memory,
// mirrored into the XML ticket file "./QueryURL" as the parallel arrays
// "QZ/QUERYID" and "QZ/URL", and loaded from it when built.
class CJobSenderDataProvider : public IJobSenderDataProvider
{
public:
    explicit CJobSenderDataProvider(std::string fileName = "./QueryURL");

    void AddRecord(CJobSenderData& sender) override;
    bool DeleteRecord(CJobSenderData& sender) override;
    bool GetRecord(std::wstring url, CJobSenderData& sender) override;
    bool GetRecordByQueryId(std::wstring queryId, CJobSenderData& sender) override;

    bool InitializeSenderDataSet();
    // Appends the pair to the file, or removes every element pair equal to
    // it. After a write that failed, the next one writes the whole set.
    bool SaveSenderDataSet(std::wstring queryId, std::wstring url, bool remove);

private:
    bool WriteWholeSet(const STICKET_MODIFY& ticket) const;
    static bool ChangePair(const STICKET_MODIFY& ticket, const std::wstring& queryId, const std::wstring& url,
                           bool remove);

    // By URL, then query id.
    struct cmpp
    {
        bool operator()(const CJobSenderData& a, const CJobSenderData& b) const;
    };

    std::string m_fileName;
    std::set<CJobSenderData, cmpp> m_senders;
    // The file misses a change: its last write failed.
    bool m_unsaved = false;
    mutex m_lock;
    Logger* m_logger;
};

#include "SignalMakers.h"

#include "GuardedCall.h"
#include "IStatusSignalSender.h"
#include "Logger.h"
#include "StatusSignalGeneratorThread.h"
#include "StatusSignalMaker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// The rows of one request, each made by whichever thread took it next.
class CSignalMakers::CBatch
{
public:
    CBatch(std::shared_ptr<SStatusSignalRecord> record, Logger* logger)
        : m_record(std::move(record))
        , m_logger(logger)
        , m_rows(m_record->m_vSubscriptions.rbegin(), m_record->m_vSubscriptions.rend())
        , m_states(m_rows.size(), EState::WAITING)
    {
    }

    size_t Size() const { return m_rows.size(); }

    // A helper's part: makes rows until none is left to take.
    void Help()
    {
        size_t index = 0;
        if (!Take(index))
            return;
        const std::unique_ptr<CDeviceJobEventInfo> info = OwnEventInfo();
        CStatusSignalMaker maker = NewMaker();
        do
            Settle(index, Make(maker, index, info.get()));
        while (Take(index));
    }

    // The caller's part: makes rows too and hands the made ones on in order.
    void MakeAndSend(IStatusSignalSender* sender)
    {
        const std::unique_ptr<CDeviceJobEventInfo> info = OwnEventInfo();
        CStatusSignalMaker maker = NewMaker();
        for (size_t next = 0; next < m_rows.size(); ++next)
        {
            size_t index = 0;
            while (!Settled(next) && Take(index))
                Settle(index, Make(maker, index, info.get()));
            if (WaitFor(next) == EState::MADE && sender)
                sender->SendStatusSignal(&m_rows[next]);
        }
    }

private:
    enum class EState
    {
        WAITING,
        MADE,
        SKIPPED
    };

    // The maker may change the event record it is given: each thread has a
    // copy of its own, and the request's record is only read.
    std::unique_ptr<CDeviceJobEventInfo> OwnEventInfo() const
    {
        if (!m_record->m_pEventInfo)
            return nullptr;
        auto info = std::make_unique<CDeviceJobEventInfo>();
        info->AssignWhole(*m_record->m_pEventInfo);
        return info;
    }

    CStatusSignalMaker NewMaker() const
    {
        CStatusSignalMaker maker(m_logger);
        if (m_record->m_eType == SStatusSignalRecord::StatusSignalRecord_Device)
            maker.Init(m_record->m_DeviceRecord);
        else
            maker.Init(m_record->m_TicketRecord);
        return maker;
    }

    bool Take(size_t& index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nTaken == m_rows.size())
            return false;
        index = m_nTaken++;
        return true;
    }

    // Only the taker touches a row until it is settled.
    EState Make(CStatusSignalMaker& maker, size_t index, CDeviceJobEventInfo* info)
    {
        StatusSubTableRecord& row = m_rows[index];
        bool made = false;
        GuardedCall(m_logger, L"Exception caught while making a status signal, it is not sent",
                    [&] { made = maker.MakeStatusSignal(&row, info) == 0; });
        if (!made)
        {
            m_logger->Log(5, L"%s", L"CStatusSignalGeneratorThread::ProcessTask(): May be exception caught ");
            return EState::SKIPPED;
        }
        row.m_lastSignal = maker.GetSignal();
        return EState::MADE;
    }

    void Settle(size_t index, EState state)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_states[index] = state;
        }
        m_settled.notify_one();
    }

    bool Settled(size_t index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states[index] != EState::WAITING;
    }

    EState WaitFor(size_t index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_settled.wait(lock, [&] { return m_states[index] != EState::WAITING; });
        return m_states[index];
    }

    const std::shared_ptr<SStatusSignalRecord> m_record;
    Logger* const m_logger;
    // In the order they are handed on: the last subscription first.
    std::vector<StatusSubTableRecord> m_rows;
    std::mutex m_mutex;
    std::condition_variable m_settled;
    std::vector<EState> m_states;
    size_t m_nTaken = 0;
};

CSignalMakers::CSignalMakers(size_t helpers, Logger* logger)
    : m_nHelpers(std::max<size_t>(helpers, 1))
    , m_logger(logger)
    , m_helpers(m_nHelpers, L"Exception caught in a helper making status signals")
{
}

CSignalMakers::~CSignalMakers()
{
    Stop();
}

bool CSignalMakers::Start()
{
    m_bHelping = m_helpers.Start();
    return m_bHelping;
}

void CSignalMakers::Stop()
{
    m_bHelping = false;
    m_helpers.Stop();
}

void CSignalMakers::MakeAndSend(const std::shared_ptr<SStatusSignalRecord>& record, IStatusSignalSender* sender)
{
    const auto batch = std::make_shared<CBatch>(record, m_logger);
    // Each helper lane takes rows until none is left; one that comes late
    // finds none and ends at once.
    const size_t helpers = m_bHelping ? std::min(m_nHelpers, batch->Size() > 0 ? batch->Size() - 1 : 0) : 0;
    for (size_t lane = 0; lane < helpers; ++lane)
        m_helpers.Submit(std::to_wstring(lane), [batch] { batch->Help(); });
    batch->MakeAndSend(sender);
}

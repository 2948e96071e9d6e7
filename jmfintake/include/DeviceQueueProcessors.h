#pragma once

#include "DefaultJMFCommandProcessor.h"

#include <list>
#include <string>

class CQueue;
class CQueueController;
class IJDFTicketController;
class ITicketDataProvider;

// Base of HoldQueue and ResumeQueue, which act on the queue of the request's
// device and on every entry whose row names the device. Process refuses a
// device for which the queue controller holds no queue (ReturnCode 6,
// nothing changed); otherwise it changes the queue's status and, when that
// status really changed, the entries, answers with the Queue and its
// entries, and last hands every entry whose new state was stored to the
// ticket controller. The entries sent to the connector itself follow the
// queue when every other device's queue is held: the last HoldQueue holds
// them and the first ResumeQueue gives them back; the answer lists those
// it changed after the device's own.
class CDeviceQueueProcessor : public CRequestProcessor
{
public:
    // 0.
    int Process(JDF::JDFResponse& response, bool isMime) override;

protected:
    // Neither is owned.
    CDeviceQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

    // Sets the queue's new status; true when the entries must follow.
    virtual bool ChangeQueue(CQueue& queue) const = 0;
    // Changes one entry; true when its new state was stored.
    virtual bool ChangeEntry(ITicketDataProvider& tickets, const std::wstring& queueEntryID) const = 0;
    // Appends what the answer's Queue holds.
    virtual void AnswerQueueContent(JDF::JDFQueue& queue, ITicketDataProvider& tickets,
                                    const std::list<std::wstring>& queueEntryIDs) const = 0;
    virtual void HandOver(std::wstring& queueEntryID) const = 0;

    IJDFTicketController* m_ticketController;

private:
    CQueueController* m_queueController;
};

// Holds the device's queue when it is not held yet, and with it every
// Waiting entry whose job the printer does not have (it would print that
// one all the same); answers with the device and every entry of the device.
class CHoldQueueProcessor : public CDeviceQueueProcessor
{
public:
    CHoldQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

protected:
    bool ChangeQueue(CQueue& queue) const override;
    bool ChangeEntry(ITicketDataProvider& tickets, const std::wstring& queueEntryID) const override;
    void AnswerQueueContent(JDF::JDFQueue& queue, ITicketDataProvider& tickets,
                            const std::list<std::wstring>& queueEntryIDs) const override;
    void HandOver(std::wstring& queueEntryID) const override;
};

// Resumes the device's queue when it is held, giving every Held entry back
// the state it had before; answers with every entry's state.
class CResumeQueueProcessor : public CDeviceQueueProcessor
{
public:
    CResumeQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

protected:
    bool ChangeQueue(CQueue& queue) const override;
    bool ChangeEntry(ITicketDataProvider& tickets, const std::wstring& queueEntryID) const override;
    void AnswerQueueContent(JDF::JDFQueue& queue, ITicketDataProvider& tickets,
                            const std::list<std::wstring>& queueEntryIDs) const override;
    void HandOver(std::wstring& queueEntryID) const override;
};

#pragma once

#include "IJMFIntake.h"

class IJDFTicketController;
class CTimedStatusSignalSender;
class CQueueController;

// Answers the JMF server: checks request paths against the devices, makes
// one processor per received message and builds the HTML device page. Holds
// no state of its own; safe to call from every connection thread at once.
class CJMFIntake : public IJMFIntake
{
public:
    // None of the three is owned; the intake sends no status signals itself,
    // so timedSignalSender is not kept.
    CJMFIntake(IJDFTicketController* ticketController, CTimedStatusSignalSender* timedSignalSender,
               CQueueController* queueController);
    virtual ~CJMFIntake() = default;

    // Every "%20" reads as a space. pathCopy must begin with "/dorurezizezo/",
    // "/jc/" or "/"; what follows it in path is the device id (from UTF-8),
    // stored into deviceID. 0 when that id is empty or a device of the job
    // database (compared exactly), 6 otherwise; without a prefix 6 and
    // deviceID is left as it was.
    int ProcessURIHeader(std::string path, std::string pathCopy, std::wstring& deviceID) override;
    // A message of a handled type is taken only in the families the
    // connector handles it in; every other message is answered as not
    // implemented.
    IJMFCommandProcessor* GetJMFCommandProcessor(JMF_Command_Type type) override;
    // The devices from the last to the first id of the device list.
    int GetGenericWebPage(std::string& page) override;

private:
    // The processor of a handled type; null for the others.
    IJMFCommandProcessor* MakeTypeProcessor(JMF_Command_Type type);

    IJDFTicketController* m_ticketController;
    CQueueController* m_queueController;
};

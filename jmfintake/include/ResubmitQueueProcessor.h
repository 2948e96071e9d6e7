#pragma once

#include "JobSubmissionProcessor.h"
#include "TableRecords.h"

#include "jdf/JDFDoc.h"
#include "jdf/JDFNode.h"
#include "jdf/MIME.h"

#include <string>
#include <vector>

class CQueueController;

// Answers ResubmitQueueEntry: replaces the JDF of a queue entry that has not
// started printing with the one the ResubmissionParams' URL names (or the
// request's MIME package carries). The new JDF, its job ids and, for a
// package, its CONTENT rows are stored in one transaction before the
// answer (the device's Queue holding the entry with the state it kept),
// decided on the entry's row as it is then, and marked to be processed
// again (JDFSENDSTATUS 3); then the entry is handed to the ticket
// controller again, which processes the new ticket once the work under way
// on the entry ended. An entry whose submission took its ticket for the
// printer refuses it as a running one. A refusal changes nothing.
class CResubmitQueueProcessor : public CJobSubmissionProcessor
{
public:
    CResubmitQueueProcessor(IJDFTicketController* ticketController, CQueueController* queueController);

    // 0 after a resubmission and after a refusal by the entry's state; 1
    // after a JDF that could not be had or stored.
    int Process(JDF::JDFResponse& response, bool isMime) override;

private:
    // Refuses by the entry's state; true when the entry may be resubmitted.
    bool AcceptsState(JDF::JDFResponse& response, const std::wstring& queueEntryID);
    // The return code by which an entry refuses a resubmission; 0 when it
    // takes one.
    static int RefusalCode(const TicketTableRecord& entry);
    // Answers the refusal of the entry (null: it has no row).
    void RefuseByState(JDF::JDFResponse& response, const std::wstring& queueEntryID, const TicketTableRecord* entry);
    // Reads the new JDF into m_document and its text; false after answering
    // the refusal.
    bool ReadJDF(JDF::JDFResponse& response, const std::wstring& url, bool isMime, std::wstring& jdfText);
    // Stores the new JDF, its job ids and the package's CONTENT rows; false
    // after answering the refusal, with nothing changed.
    bool StoreResubmission(JDF::JDFResponse& response, const std::wstring& queueEntryID, const std::wstring& jdfText,
                           bool isMime);
    void RefuseDownload(JDF::JDFResponse& response, const std::wstring& url);
    void AnswerResubmitted(JDF::JDFResponse& response, const std::wstring& queueEntryID);

    CQueueController* m_queueController;

    JDF::JDFDoc m_document;
    JDF::JDFNode m_activeNode;
};

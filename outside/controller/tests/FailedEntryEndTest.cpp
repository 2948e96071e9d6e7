#include "ControllerDatabase.h"
#include "FailedEntryEnd.h"
#include "JDFTicketAccessController.h"
#include "TicketTaskTexts.h"

#include <gtest/gtest.h>

#include <string>

class FailedEntryEnd : public ControllerDatabaseTest
{
};

// An entry ends Aborted only when its row says it failed: one whose row
// still says it waits for the printer (its failure was not written, or
// not read) stays as it is, for the close check to carry on.
TEST_F(FailedEntryEnd, EndsOnlyAnEntryWhoseRowSaysItFailed)
{
    const struct
    {
        const char* name;
        int state;
        std::wstring message;
        int endState;
        IJDFCTask::Status status;
    } cases[] = {
        {"waiting", 2, L"Waiting", 2, IJDFCTask::Status_Failed},
        {"waiting for its print server", 6, TicketTask::SERVER_OFFLINE, 6, IJDFCTask::Status_Failed},
        {"refused by the printer", 6, TicketTask::LOAD_FAILED, 8, IJDFCTask::Status_NotRun},
        {"its download failed", 1, TicketTask::DOWNLOAD_FAILED, 8, IJDFCTask::Status_NotRun},
        {"aborted on its failure", 8, TicketTask::NO_PRINTABLE_NODE, 8, IJDFCTask::Status_NotRun},
    };
    CJDFTicketAccessController access;
    for (const auto& given : cases)
    {
        SCOPED_TRACE(given.name);
        const std::wstring id = AddTicket(L"<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"DP1\" "
                                          L"Type=\"DigitalPrinting\" Status=\"Waiting\" Version=\"1.3\"/>");
        TicketTableRecord change;
        change.m_state = given.state;
        change.m_statusMessage = given.message;
        ASSERT_TRUE(Tickets()->UpdateTicketRecord(id, change));
        CFailedEntryEndTask task(id, &access);
        task.DoTask(nullptr);
        TicketTableRecord row;
        ASSERT_TRUE(Tickets()->GetTicketRecord(id, &row));
        EXPECT_EQ(row.m_state, given.endState);
        EXPECT_EQ(row.m_statusMessage, given.message);
        EXPECT_EQ(task.GetStatus(), given.status);
    }
}

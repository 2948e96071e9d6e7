/*
 * Checks the state number that CommandState derives from a ticket row, which can differ from the
 * state stored in it. Each case is a row built by Row with the number expected for it.
 */
#include "PrinterJobStatus.h"
#include "QueueEntryState.h"
#include "TicketTaskTexts.h"

#include <gtest/gtest.h>

namespace
{
// The fields not set here keep their defaults, so the cases differ in these four alone.
TicketTableRecord Row(int state, const wchar_t* statusMessage, int sendStatus, int status)
{
    TicketTableRecord row;
    row.m_state = state;
    row.m_statusMessage = statusMessage;
    row.m_jdfSendStatus = sendStatus;
    row.m_status = status;
    return row;
}
} // namespace

TEST(QueueEntryStateTest, OnlyAnEntryWaitingForItsPrintServerThatThePrinterNeverHadCountsAsWaiting)
{
    using namespace TicketTask;
    // A State_PendingReturn row gives 2 with SERVER_OFFLINE, Send_ToBeReturned and status 1 or 10.
    // Changing one of the three, such as the status to 3, gives 6. The offline text does not
    // matter to an aborted row, which stays 8.
    const struct
    {
        const char* what;
        TicketTableRecord row;
        int commandState;
    } cases[] = {
        {"processed, its print server away", Row(State_PendingReturn, SERVER_OFFLINE, Send_ToBeReturned, 1), 2},
        {"held before, its print server away", Row(State_PendingReturn, SERVER_OFFLINE, Send_ToBeReturned, 10), 2},
        {"taken for the printer when it went away",
         Row(State_PendingReturn, SERVER_OFFLINE, Send_ToPrinter, PrinterJobStatus::INTAKE_WAITING), 6},
        {"told of by the printer, its download waiting", Row(State_PendingReturn, SERVER_OFFLINE, Send_ToBeReturned, 3),
         6},
        {"another status message", Row(State_PendingReturn, LOAD_FAILED, Send_ToBeReturned, 1), 6},
        {"Waiting", Row(State_Waiting, L"", Send_ToBeReturned, 1), 2},
        {"Aborted with the offline text", Row(State_Aborted, SERVER_OFFLINE, Send_ToBeReturned, 1), 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandState(c.row), c.commandState) << c.what;
}

#pragma once

#include "PollingThread.h"

#include <string>

class IStatusSignalSender;

// Would resend the signals whose last post failed and upload the finished
// tickets still to be returned, once per interval. It stays inactive: its
// Startup and Shutdown do nothing, and nothing calls Poll. Failed returns
// are tried again by the ticket controller.
class CTimedStatusSignalSender : public CPollingThread
{
public:
    // The sender is borrowed.
    CTimedStatusSignalSender(IStatusSignalSender* sender, int intervalMs);

    // false; no thread is created.
    bool Startup();
    // false; nothing to stop.
    bool Shutdown() override;

    // Hands every subscription row whose last signal was not delivered
    // back to the sender and uploads each ticket waiting to be returned
    // (JDFSENDSTATUS -2); true.
    bool Poll() override;
    // Posts the entry's JDF to its UPLOADURL; on success its JDFSENDSTATUS
    // becomes 0.
    void SendJDFToURL(std::wstring& queueEntryId);

private:
    IStatusSignalSender* m_pSender;
};

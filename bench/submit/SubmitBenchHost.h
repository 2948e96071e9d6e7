#pragma once

#include "RecordingTicketController.h"
#include "WorkFolder.h"

#include "JMFIntake.h"
#include "JMFServer.h"
#include "QueueController.h"

#include <string>

// The JMF server with the real intake and job database, in this process,
// on loopback, with a "configuration.xml" of its own in the work folder
// and a ticket controller that only records its calls. Needs wx initialised.
class CSubmitBenchHost
{
public:
    explicit CSubmitBenchHost(const CWorkFolder& work);
    ~CSubmitBenchHost();
    CSubmitBenchHost(const CSubmitBenchHost&) = delete;
    CSubmitBenchHost& operator=(const CSubmitBenchHost&) = delete;

    // Writes the configuration (database at databaseHost, a free port) and
    // starts the server; false when it does not accept connections.
    bool Start(const std::string& databaseHost);
    int Port() const { return m_port; }

private:
    bool WriteConfiguration(const std::string& databaseHost);

    const CWorkFolder& m_work;
    CRecordingTicketController m_ticketController;
    CQueueController m_queues;
    CJMFIntake m_intake;
    CJMFServer m_server;
    int m_port = 0;
    bool m_configured = false;
    bool m_started = false;
};

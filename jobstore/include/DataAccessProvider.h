#pragma once

// The job database's single entry point: one provider per table.

#include "DataProviders.h"

class CDataAccessProvider
{
public:
    // Builds the registry and its providers on first use (also while the
    // database is down: their operations then fail until it is back).
    static CDataAccessProvider* GetInstance();
    // Deletes the registry; a later GetInstance builds a new one.
    static void DeleteInstance();

    ~CDataAccessProvider();
    CDataAccessProvider(const CDataAccessProvider&) = delete;
    CDataAccessProvider& operator=(const CDataAccessProvider&) = delete;

    // The registry keeps ownership.
    ITicketDataProvider* GetTicketDataProvider() { return m_tickets; }
    IDeviceDataProvider* GetDeviceDataProvider() { return m_devices; }
    IStatusSubDataProvider* GetStatusSubDataProvider() { return m_subscriptions; }
    IContentDataProvider* GetContentDataProvider() { return m_content; }
    IServerDataProvider* GetServerDataProvider() { return m_servers; }
    IJobSenderDataProvider* GetJobSenderDataProvider() { return m_senders; }

private:
    CDataAccessProvider();

    ITicketDataProvider* m_tickets = nullptr;
    IDeviceDataProvider* m_devices = nullptr;
    IStatusSubDataProvider* m_subscriptions = nullptr;
    IContentDataProvider* m_content = nullptr;
    IServerDataProvider* m_servers = nullptr;
    IJobSenderDataProvider* m_senders = nullptr;

    static CDataAccessProvider* onlyObjectP;
};

/*
 * Runs a table of hold devices against a hub with three monitors, an empty hub and no hub, and
 * compares the ID of the monitor that comes back with the expected one.
 */
#include "TableRecords.h"
#include "TestServerMonitors.h"
#include "TicketRoutingPolicy.h"

#include <gtest/gtest.h>

TEST(TicketRoutingPolicy, RoutesToTheHoldDeviceServerElseToTheLowestServerId)
{
    CTestServerMonitorHub hub;
    for (int serverId : {7, 3, 12})
        hub.AddMonitor(serverId);
    // Places the device on the highest ID, so the result 12 can't come from the fallback, which
    // gives 3.
    hub.AddDevice(L"dev-a", 12);
    CTestServerMonitorHub emptyHub;

    CTicketRoutingPolicy policy(nullptr);
    const struct
    {
        const char* row;
        const wchar_t* holdDeviceId;
        IServerMonitorHub* hub;
        int serverId; // -1: no monitor
    } cases[] = {
        {"device with a DEVICE row", L"dev-a", &hub, 12},
        {"device without a row", L"dev-gone", &hub, 3},
        {"no device", L"", &hub, 3},
        {"no monitor at all", L"dev-a", &emptyHub, -1},
        {"no hub", L"dev-a", nullptr, -1},
    };
    for (const auto& c : cases)
    {
        TicketTableRecord row;
        row.m_queueEntryId = L"qe-1";
        row.m_holdDeviceId = c.holdDeviceId;
        IServerMonitor* monitor = policy.SelectServerMonitor(row, c.hub);
        EXPECT_EQ(monitor ? monitor->GetServerID() : -1, c.serverId) << c.row;
    }
}

#pragma once

#include "IServerMonitorHub.h"

// The hub of a connector built without the print-server monitor library:
// it knows no print server, so jobs are taken in and wait for one.
class CNoPrintServerHub : public IServerMonitorHub
{
public:
    IServerMonitor* GetServerMonitor(int) override { return nullptr; }
    IServerMonitor* GetServerMonitor(std::wstring&) override { return nullptr; }
    void GetAllServerMonitors(std::list<IServerMonitor*>&) override {}
    bool AddServer(CDevice&, int& error) override { return error = 1, false; }
    bool DeleteServer(int, std::wstring&, int& error) override { return error = 1, false; }
    bool Init(CStatusSignalingController*, IJobAuditor*, IJDFTicketController*) override { return true; }
    bool StartUp() override { return true; }
    bool Shutdown() override { return true; }
};

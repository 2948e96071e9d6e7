#pragma once

#include "IJDFTicketController.h"

// Takes every queue entry handed over and does nothing with it.
class CNullTicketController : public IJDFTicketController
{
public:
    void SubmitTicket(std::wstring&) override {}
    void HoldTicket(std::wstring&) override {}
    void ResumeTicket(std::wstring&) override {}
    void SuspendTicket(std::wstring&) override {}
    void AbortTicket(std::wstring&) override {}
    void RemoveTicket(std::wstring&) override {}
    void ModifyResource(std::wstring&) override {}
};

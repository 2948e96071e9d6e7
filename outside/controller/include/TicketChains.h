#pragma once

#include "TicketSteps.h"

#include <memory>

// The connector's chains of ticket tasks: what each public operation of the
// ticket controller runs, and what follows each task.
//
// - Submit: the processing task, the submission task, and the content
//   download when the content is not cached yet. A held entry waits after
//   its processing for a resume; an entry whose print server is offline
//   waits for that server's next login.
// - Hold, resume, abort: the printer's command task for an entry on the
//   printer; before that, the controller's own hold (a resume continues at
//   the submission), and an abort that drops the waiting chain.
// - Suspend: the suspend task.
// - Remove: the remove task for an entry on the printer, then the entry's
//   rows and files go and the controller forgets it.
// - Close: the close task (for an entry found finished, after its
//   DigitalPrinting node was marked); then the controller forgets it.
// - Return: a failed return's stored JDF sent again.
// - Carry-on (an entry an earlier run left unfinished): the processing
//   task, the submission task or the content download, as it stood; its
//   submission imports no job the printer holds already. A held entry's
//   resume carries it on the same way.
// - Resource commands: the resource task for every print server.
// - A chain that stops on a failure ends with the signal task.
class CTicketChains : public ITicketSteps
{
public:
    CTicketChains();
    ~CTicketChains() override;
    CTicketChains(const CTicketChains&) = delete;
    CTicketChains& operator=(const CTicketChains&) = delete;

    const CTicketStep* FirstStep(const STicketWork& work, const TicketTableRecord& row,
                                 STicketEntryFlags& flags) const override;

    struct SSteps;

private:
    const CTicketStep* FirstSubmitStep(const STicketWork& work, const TicketTableRecord& row,
                                       STicketEntryFlags& flags) const;
    const CTicketStep* CarryOnStep(const STicketWork& work, const TicketTableRecord& row,
                                   STicketEntryFlags& flags) const;

    std::unique_ptr<SSteps> m_pSteps;
};

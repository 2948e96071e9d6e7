#pragma once

// Word back to whoever sent a job event: the event monitor applied it to
// its queue entry, or kept it on disk to apply it once it can. Safe from
// any thread; a second word changes nothing.
class IJobEventReceipt
{
public:
    virtual ~IJobEventReceipt() = default;
    virtual void Settled() = 0;
};

#pragma once

// The receipts that travel with the queue entry ends the machine object
// hands on: each passes the event monitor's word that its end was applied
// or kept on disk to the machine object, by the end's number, while the
// machine object lives. Safe from any thread.

#include "IJobEventReceipt.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CEndReceipts : public std::enable_shared_from_this<CEndReceipts>
{
public:
    using Confirm = std::function<void(uint64_t)>;

    // confirm gets the number of each end settled, on the thread that
    // settled it.
    static std::shared_ptr<CEndReceipts> Make(Confirm confirm);
    // A receipt for the end of that number.
    std::shared_ptr<IJobEventReceipt> For(uint64_t number);
    // Returns once no word is being passed; later words go unheard.
    void Close();

private:
    explicit CEndReceipts(Confirm confirm) : m_confirm(std::move(confirm)) {}
    void Settled(uint64_t number);

    class CReceipt;

    std::mutex m_mutex;
    Confirm m_confirm;
    bool m_closed = false;
};

/*
 * Passes a receipt's number to the confirm callback when the receipt is settled, until Close;
 * every receipt shares ownership of the object, so one settled late still finds it.
 */
#include "EndReceipts.h"

class CEndReceipts::CReceipt : public IJobEventReceipt
{
public:
    CReceipt(std::shared_ptr<CEndReceipts> receipts, uint64_t number)
        : m_receipts(std::move(receipts)), m_number(number)
    {
    }
    void Settled() override { m_receipts->Settled(m_number); }

private:
    std::shared_ptr<CEndReceipts> m_receipts;
    uint64_t m_number;
};

std::shared_ptr<CEndReceipts> CEndReceipts::Make(Confirm confirm)
{
    return std::shared_ptr<CEndReceipts>(new CEndReceipts(std::move(confirm)));
}

std::shared_ptr<IJobEventReceipt> CEndReceipts::For(uint64_t number)
{
    return std::make_shared<CReceipt>(shared_from_this(), number);
}

void CEndReceipts::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
}

void CEndReceipts::Settled(uint64_t number)
{
    // Held during the callback, so none runs once Close has returned; the callback must not call
    // Close itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_closed)
        m_confirm(number);
}

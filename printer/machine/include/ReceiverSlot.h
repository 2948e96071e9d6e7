#pragma once

// The one event receiver of a kind that the machine object hands records
// to. A registration belongs to whoever made it (a handle, or the machine
// object itself): a later registration replaces it, and only its owner
// clears it. Calls to the receiver and changes of the registration
// exclude each other, so once a clear has returned the receiver it
// replaced is never called again and may go.

#include <mutex>

template <typename Receiver>
class CReceiverSlot
{
public:
    // A receiver replaces the registration held; null clears it when owner
    // made it, and leaves another owner's registration alone.
    void Register(const void* owner, Receiver* receiver)
    {
        Register(owner, receiver, [](Receiver&) {});
    }

    // The same; registered(receiver) runs before any call to a receiver
    // given here, and before a later Deliver.
    template <typename Registered>
    void Register(const void* owner, Receiver* receiver, Registered&& registered)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (receiver != nullptr)
        {
            m_owner = owner;
            m_receiver = receiver;
            registered(*receiver);
        }
        else if (m_owner == owner)
        {
            m_owner = nullptr;
            m_receiver = nullptr;
        }
    }

    // Runs call(receiver) with the receiver registered; false, without the
    // call, when none is.
    template <typename Call>
    bool Deliver(Call&& call)
    {
        return Deliver(call, [] {});
    }

    // The same, with otherwise() run instead of the call when none is, before
    // a receiver registered later sees anything.
    template <typename Call, typename Otherwise>
    bool Deliver(Call&& call, Otherwise&& otherwise)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver == nullptr)
        {
            otherwise();
            return false;
        }
        call(*m_receiver);
        return true;
    }

private:
    std::mutex m_mutex;
    const void* m_owner = nullptr;
    Receiver* m_receiver = nullptr;
};

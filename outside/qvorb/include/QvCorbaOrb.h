#pragma once

// The one ORB of the process. Its options come from the configuration:
// "Corba/NameService" (the naming service's reference), "Corba/EndPoint"
// (where this process's own objects listen; loopback by default) and
// "Corba/CallTimeoutMs" (the bound of every outgoing call and connect).

#include <omniORB4/CORBA.h>

#include <atomic>

namespace Qv
{
class CorbaOrb
{
public:
    // Makes the ORB on the first call and keeps it on later ones; safe
    // from any thread. Null when the ORB could not be made.
    static CorbaOrb* createInstance();
    // The holder, null before the first createInstance.
    static CorbaOrb* getInstance();
    // The ORB; nil after shutdownOrb until the next createInstance.
    CORBA::ORB_ptr getOrb() const { return m_orb.load(); }
    // Ends the ORB. Without wait it asks for the shutdown and returns at
    // once. With wait it destroys the ORB, shutting it down first (waiting
    // for calls in progress) unless that has happened already, so the next
    // createInstance makes a new one. Once an ORB was destroyed, omniORB
    // frees its own globals at the end of the process: a reference released
    // after that crashes it. A failure (such as waiting on a thread that
    // serves a call) is logged and leaves the ORB as it was.
    static void shutdownOrb(bool wait);

private:
    CorbaOrb() = default;

    std::atomic<CORBA::ORB_ptr> m_orb{CORBA::ORB::_nil()};
};
} // namespace Qv

/*
 * Makes, hands out and ends the process's single ORB. A holder, created on first use and never
 * deleted, carries the ORB pointer; one mutex serializes creation and shutdown, while readers use
 * the atomics without it. After a destroying shutdown the holder is empty, and the next
 * createInstance fills it again.
 */
#include "QvCorbaOrb.h"

#include "ConfigStore.h"
#include "Logger.h"

#include <mutex>
#include <string>

namespace Qv
{
namespace
{
std::mutex g_orbMutex;
// Made once and kept for the life of the process, so a holder handed out
// stays valid across shutdownOrb.
std::atomic<CorbaOrb*> g_holder{nullptr};

CORBA::ORB_ptr InitOrb()
{
    const std::string names = "NameService=" + ConfigStore::GetCorbaNameService();
    const std::string endPoint = ConfigStore::GetCorbaEndPoint();
    const int timeoutMs = ConfigStore::GetCorbaCallTimeoutMs();
    const std::string timeout = std::to_string(timeoutMs);
    // The pairs point into the strings above, which must therefore outlive ORB_init; the null pair
    // ends the list.
    const char* options[][2] = {{"InitRef", names.c_str()},
                                {"endPoint", endPoint.c_str()},
                                {"clientCallTimeOutPeriod", timeout.c_str()},
                                {"clientConnectTimeOutPeriod", timeout.c_str()},
                                {nullptr, nullptr}};
    // ORB_init takes non-const argument strings, so this is a writable array and not a literal.
    static char program[] = "jdfconnector";
    char* argv[] = {program, nullptr};
    int argc = 1;
    CORBA::ORB_ptr orb = CORBA::ORB_init(argc, argv, "omniORB4", options);
    // Also when this process made its ORB before with other options.
    omniORB::setClientCallTimeout(static_cast<CORBA::ULong>(timeoutMs));
    omniORB::setClientConnectTimeout(static_cast<CORBA::ULong>(timeoutMs));
    return orb;
}
} // namespace

CorbaOrb* CorbaOrb::createInstance()
{
    std::lock_guard<std::mutex> lock(g_orbMutex);
    CorbaOrb* holder = g_holder.load();
    if (holder == nullptr)
    {
        holder = new CorbaOrb();
        g_holder.store(holder);
    }
    // Reached with an existing holder too: after a failed ORB_init the holder stays with a nil
    // ORB, and the next call tries again.
    if (CORBA::is_nil(holder->m_orb.load()))
    {
        try
        {
            holder->m_orb.store(InitOrb());
        }
        catch (const CORBA::Exception& error)
        {
            Logger::Initialise()->Log(0, L"Qv::CorbaOrb::createInstance : ORB_init failed: %s", error._name());
            return nullptr;
        }
    }
    return holder;
}

CorbaOrb* CorbaOrb::getInstance()
{
    return g_holder.load();
}

void CorbaOrb::shutdownOrb(bool wait)
{
    std::lock_guard<std::mutex> lock(g_orbMutex);
    CorbaOrb* holder = g_holder.load();
    if (holder == nullptr || CORBA::is_nil(holder->m_orb.load()))
        return;
    CORBA::ORB_ptr orb = holder->m_orb.load();
    try
    {
        if (!wait)
        {
            // The pointer stays in the holder, so a later call with wait can still destroy this
            // ORB.
            orb->shutdown(false);
            return;
        }
        // Cleared before the destruction starts, so getOrb does not hand out an ORB that is going
        // away; the handler below puts it back on failure.
        holder->m_orb.store(CORBA::ORB::_nil());
        // Also after a shutdown, which a second shutdown would refuse.
        orb->destroy();
        CORBA::release(orb);
    }
    catch (const CORBA::Exception& error)
    {
        holder->m_orb.store(orb);
        Logger::Initialise()->Log(0, L"Qv::CorbaOrb::shutdownOrb : %s", error._name());
    }
}
} // namespace Qv

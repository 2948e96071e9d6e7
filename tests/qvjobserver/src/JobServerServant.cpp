/*
 * Carries out the adapter's remote calls by passing them to the shared state, publisher, simulated
 * printer and call hold, which it only references and which must outlive it. The operations that
 * can be scripted to fail run through Answer, which registers the call with the hold, takes a
 * scripted failure or does the work, and then waits before replying. The others, such as ping and
 * subscribe, reply directly.
 */
#include "JobServerServant.h"

#include <sstream>

namespace
{
// Joins the parts with "|" for a call record. The separator starts empty and is set after the
// first part, so 7 and "a" give "7|a".
template <typename... Parts>
std::string Arguments(const Parts&... parts)
{
    std::ostringstream text;
    const char* separator = "";
    ((text << separator << parts, separator = "|"), ...);
    return text.str();
}
} // namespace

CJobServerServant::CJobServerServant(CJobServerState& state, CEventPublisher& publisher, CAutoPrinter& printer,
                                     CCallHold& hold)
    : m_state(state), m_publisher(publisher), m_printer(printer), m_hold(hold)
{
}

template <typename Work>
auto CJobServerServant::Answer(const char* operation, const Work& work) -> decltype(work())
{
    // The turn is taken on arrival, before the outcome is known, and is waited for on both paths
    // below. A scripted failure is used up first and skips work, so such a call leaves no record
    // and changes no state.
    const CCallHold::STurn turn = m_hold.Arrive(operation);
    if (m_state.TakeFailure(operation))
    {
        m_hold.Wait(turn);
        throw QvORB::Adapter::ServiceException(("scripted failure of " + std::string(operation)).c_str());
    }
    // The work comes before the wait, so the records of a held call can already be seen while its
    // answer is kept back.
    const auto answer = work();
    m_hold.Wait(turn);
    return answer;
}

void CJobServerServant::initialize()
{
    m_state.RecordCall("initialize", "");
}

CORBA::Boolean CJobServerServant::ping()
{
    return m_state.PingAnswer();
}

void CJobServerServant::subscribe(QvORB::Subscriber_ptr listener, CORBA::ULong mask, CORBA::Long flags,
                                  const char* name)
{
    if (CORBA::is_nil(listener))
        throw CORBA::BAD_PARAM();
    m_publisher.Subscribe(listener, mask, flags, name);
}

void CJobServerServant::unsubscribe(QvORB::Subscriber_ptr listener)
{
    if (!CORBA::is_nil(listener))
        m_publisher.Unsubscribe(listener);
}

CORBA::Short CJobServerServant::Import(const QvORB::ModuleBase::StringPairSequence& properties,
                                       const QvORB::Adapter::InkCounts& dropCounts)
{
    return Answer("Import", [&] {
        // The printer is given the recording step as a callback, through which it passes on
        // whether the import is refused; the state then picks the id.
        return m_printer.Import(properties,
                                [&](bool refused) { return m_state.Import(properties, dropCounts, refused); });
    });
}

CORBA::Long CJobServerServant::StagingBegun(const char* name, CORBA::UShort id, const char* workspace)
{
    return Answer("StagingBegun", [&] {
        m_state.RecordCall("StagingBegun", Arguments(name, id, workspace));
        return m_state.StagingAnswer();
    });
}

CORBA::Long CJobServerServant::UpdatePercentageRTLDownloaded(CORBA::UShort jobId, CORBA::Double percent,
                                                             CORBA::Boolean complete)
{
    return Answer("UpdatePercentageRTLDownloaded", [&] {
        m_state.RecordCall("UpdatePercentageRTLDownloaded", Arguments(jobId, percent, complete ? "true" : "false"));
        // A failed download: the job's print data never comes.
        if (percent < 0)
            m_printer.Withdraw(static_cast<CORBA::Short>(jobId));
        return CORBA::Long(0);
    });
}

CORBA::Long CJobServerServant::MoveRTLInPlace(CORBA::UShort jobId, const char* path)
{
    return Answer("MoveRTLInPlace", [&] {
        m_state.RecordCall("MoveRTLInPlace", Arguments(jobId, path));
        return CORBA::Long(0);
    });
}

CORBA::Short CJobServerServant::AddNewMedia(const QvORB::PrintCap::MediaData& media)
{
    return Answer("AddNewMedia", [&] {
        // The id recorded is the one the caller sent; the one assigned by AddMedia is only in the
        // answer.
        m_state.RecordCall("AddNewMedia", Arguments(media.mediaId, media.integrationId.in()));
        return m_state.AddMedia(media);
    });
}

CORBA::Long CJobServerServant::UpdateMedia(const QvORB::PrintCap::MediaData& media)
{
    return Answer("UpdateMedia", [&] { return m_state.UpdateMedia(media); });
}

CORBA::Long CJobServerServant::DeleteMedia(CORBA::UShort mediaId)
{
    return Answer("DeleteMedia", [&] { return m_state.DeleteMedia(mediaId); });
}

CORBA::Long CJobServerServant::GetDeviceCapability(QvORB::Adapter::MarloDevice_out device)
{
    return Answer("GetDeviceCapability", [&] {
        // The out parameter hands this object to the caller's side, which frees it. It is made
        // inside the work, so a scripted failure allocates nothing.
        device = new QvORB::Adapter::MarloDevice;
        return m_state.DeviceCapability(*device.ptr());
    });
}

CORBA::Boolean CJobServerServant::IsConnected()
{
    return m_state.IsConnected();
}

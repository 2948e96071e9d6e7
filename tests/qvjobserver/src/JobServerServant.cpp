#include "JobServerServant.h"

#include <sstream>

namespace
{
template <typename... Parts>
std::string Arguments(const Parts&... parts)
{
    std::ostringstream text;
    const char* separator = "";
    ((text << separator << parts, separator = "|"), ...);
    return text.str();
}
} // namespace

CJobServerServant::CJobServerServant(CJobServerState& state, CEventPublisher& publisher, CAutoPrinter& printer)
    : m_state(state), m_publisher(publisher), m_printer(printer)
{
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
    FailIfScripted("Import");
    return m_printer.Import(properties,
                            [&](bool refused) { return m_state.Import(properties, dropCounts, refused); });
}

CORBA::Long CJobServerServant::StagingBegun(const char* name, CORBA::UShort id, const char* workspace)
{
    FailIfScripted("StagingBegun");
    m_state.RecordCall("StagingBegun", Arguments(name, id, workspace));
    return m_state.StagingAnswer();
}

CORBA::Long CJobServerServant::UpdatePercentageRTLDownloaded(CORBA::UShort jobId, CORBA::Double percent,
                                                             CORBA::Boolean complete)
{
    FailIfScripted("UpdatePercentageRTLDownloaded");
    m_state.RecordCall("UpdatePercentageRTLDownloaded", Arguments(jobId, percent, complete ? "true" : "false"));
    // A failed download: the job's print data never comes.
    if (percent < 0)
        m_printer.Withdraw(static_cast<CORBA::Short>(jobId));
    return 0;
}

CORBA::Long CJobServerServant::MoveRTLInPlace(CORBA::UShort jobId, const char* path)
{
    FailIfScripted("MoveRTLInPlace");
    m_state.RecordCall("MoveRTLInPlace", Arguments(jobId, path));
    return 0;
}

CORBA::Short CJobServerServant::AddNewMedia(const QvORB::PrintCap::MediaData& media)
{
    FailIfScripted("AddNewMedia");
    m_state.RecordCall("AddNewMedia", Arguments(media.mediaId, media.integrationId.in()));
    return m_state.AddMedia(media);
}

CORBA::Long CJobServerServant::UpdateMedia(const QvORB::PrintCap::MediaData& media)
{
    FailIfScripted("UpdateMedia");
    return m_state.UpdateMedia(media);
}

CORBA::Long CJobServerServant::DeleteMedia(CORBA::UShort mediaId)
{
    FailIfScripted("DeleteMedia");
    return m_state.DeleteMedia(mediaId);
}

CORBA::Long CJobServerServant::GetDeviceCapability(QvORB::Adapter::MarloDevice_out device)
{
    FailIfScripted("GetDeviceCapability");
    device = new QvORB::Adapter::MarloDevice;
    return m_state.DeviceCapability(*device.ptr());
}

CORBA::Boolean CJobServerServant::IsConnected()
{
    return m_state.IsConnected();
}

void CJobServerServant::FailIfScripted(const char* operation)
{
    if (m_state.TakeFailure(operation))
        throw QvORB::Adapter::ServiceException(("scripted failure of " + std::string(operation)).c_str());
}

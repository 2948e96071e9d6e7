// The adapter manager's media operations: printer media entries added,
// rewritten and deleted for the Media of Resource commands.

#include "QvAdapterManager.h"

#include "Logger.h"
#include "MarloMachineResources.h"
#include "StringUtils.h"
#include "jdf/Exception.h"

namespace
{
// Microns to inches, as the job server has always been sent it.
const double INCHES_PER_MICRON = 3.93700787e-05;

// The job server's media record of a media resource under mediaId (0 for
// a new medium: the job server chooses).
QvORB::PrintCap::MediaData MediaRecord(const CMarloMediaRes& media, int16_t mediaId)
{
    // The braces zero the plain number fields, so one that is not set below does not carry a
    // random value.
    QvORB::PrintCap::MediaData record{};
    record.mediaId = mediaId;
    record.name = StringUtils::stringFromwstring(media.m_descriptiveName).c_str();
    record.mediaType = media.m_mediaType;
    record.width = media.m_width;
    record.height = media.m_height;
    // Only the thickness is converted: 254 microns become about 0.01 inch. Width and height go out
    // in the unit the resource holds.
    record.thickness = media.m_thickness * INCHES_PER_MICRON;
    // The advance factor, heater, pass count, dry time, comment, flags and tension are fixed and
    // do not come from the resource. updateMedia sends them too, so an update carries these values
    // and not the ones the entry had.
    record.advanceFactor = 1.0;
    record.heaterPercent = 100.0;
    record.passCount = 2;
    record.dryTime = 3;
    record.comment = "Auto Imported";
    record.integrationId = StringUtils::stringFromwstring(media.m_productId).c_str();
    record.flags = 0;
    record.tensionPercent = 100.0;
    return record;
}
} // namespace

// Adds a medium and gives its new id back through mediaId. With a nil adapter or an exception,
// mediaId keeps the value it came with, so a caller that wants to notice a failure should set it
// below 1 first.
void CQvAdapterManager::addMedia(const CMarloMediaRes& media, int16_t& mediaId)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::addMedia()");
    try
    {
        QvORB::Adapter_var adapter = Adapter();
        if (!CORBA::is_nil(adapter))
        {
            mediaId = adapter->AddNewMedia(MediaRecord(media, 0));
            m_logger->Log(5, L"Media Added");
            // Ids start at 1 here; a lower answer is an error, but it has already been stored in
            // mediaId and reaches the caller.
            if (mediaId < 1)
                m_logger->Log(5, L"Error occurred in CQvAdapterManager::addMedia() call");
            else
                m_logger->Log(5, L"Media was added successfully and the new Media Id is: %d", mediaId);
        }
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        m_logger->Log(5, L"CQvAdapterManager::addMedia : Caught ServiceException.");
    }
    catch (const QvORB::PrintCap::ServiceException&)
    {
        // A separate type from the adapter's own ServiceException, so it needs its own handler to
        // be logged as a service error.
        m_logger->Log(5, L"CQvAdapterManager::addMedia : Caught Service Exception.");
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::addMedia : Unknown exception caught.");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::addMedia()");
}

// Sends a complete record under an existing id, not just the changed fields. The outcome goes to
// the log only; the caller is not told whether the update took effect.
void CQvAdapterManager::updateMedia(const CMarloMediaRes& media, const int16_t& mediaId)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::updateMedia()");
    try
    {
        QvORB::Adapter_var adapter = Adapter();
        if (!CORBA::is_nil(adapter))
        {
            // Zero means success here, unlike AddNewMedia, where an answer below 1 is the error.
            if (adapter->UpdateMedia(MediaRecord(media, mediaId)) == 0)
                m_logger->Log(5, L"Media was successfully updated from the KQM for MediaID : %d", mediaId);
            else
                m_logger->Log(5, L"Error occurred in CQvAdapterManager::updateMedia() call");
        }
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        m_logger->Log(5, L"CQvAdapterManager::updateMedia : Caught ServiceException.");
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"CQvAdapterManager::updateMedia : Caught JDF Exception.");
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::updateMedia : Caught unknown exception");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::updateMedia()");
}

// Returns whether the job server answered, not whether the medium is gone: a refused deletion is
// logged and still gives true. False means a nil adapter or an exception.
bool CQvAdapterManager::deleteMedia(const int16_t& mediaId)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::deleteMedia()");
    bool answered = false;
    try
    {
        QvORB::Adapter_var adapter = Adapter();
        if (!CORBA::is_nil(adapter))
        {
            if (adapter->DeleteMedia(static_cast<CORBA::UShort>(mediaId)) == 0)
                m_logger->Log(5, L"Media was successfully deleted from the KQM for MediaID : %d", mediaId);
            else
                m_logger->Log(5, L"Error occurred in CQvAdapterManager::deleteMedia() call");
            // Placed after the call and outside its result check, so both answers count while an
            // exception skips it.
            answered = true;
        }
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        m_logger->Log(5, L"CQvAdapterManager::deleteMedia : Caught ServiceException.");
    }
    catch (const JDF::Exception&)
    {
        m_logger->Log(5, L"CQvAdapterManager::deleteMedia : Caught JDF Exception.");
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::deleteMedia : Unknown exception");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::deleteMedia()");
    return answered;
}

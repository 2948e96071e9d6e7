// Printer media resources and their making from a JMF Resource command.

#include "MarloMachineResources.h"

#include "JDFToMarloJobConverter.h"
#include "jdf/JDF.h"

CMarloMachineResources::~CMarloMachineResources()
{
    while (!m_resources.empty())
        m_resources.pop_back();
}

// The record is in m_resources before it is returned, and the caller fills it in through the
// pointer.
CMarloMediaRes* CMarloMachineResources::CreateMarloMediaResource()
{
    auto* media = new CMarloMediaRes;
    m_resources.emplace_back(media);
    return media;
}

// Makes one record per Media child; without such children the result is an empty resources object,
// not null. The unique_ptr frees a half-filled object if a read throws, and the release at the end
// hands ownership to the caller.
IMachineResources* CJDFToMarloJobConverter::ConvertJDFResourceToMachineResource(JDF::JDFResourceCmdParams& params)
{
    auto resources = std::make_unique<CMarloMachineResources>();
    // Media in the JDF namespace, with or without a prefix.
    for (const JDF::KElement& child : params.GetChildElementVector(L"Media"))
    {
        const JDF::JDFMedia media(child);
        CMarloMediaRes* record = resources->CreateMarloMediaResource();
        record->m_descriptiveName = media.GetDescriptiveName();
        record->m_mediaType = getMediaType(media.GetMediaUnit());
        record->m_productId = media.GetProductID();
        record->m_thickness = media.GetThickness();
        record->m_resourceName = child.GetLocalName();
        const JDF::JDFXYPair size = media.GetDimensionInch();
        record->m_width = size.GetX();
        record->m_height = size.GetY();
    }
    return resources.release();
}

#pragma once

#include "ContentFiles.h"

#include <string>

namespace JDF
{
class JDFNode;
class JDFResourceCmdParams;
} // namespace JDF

class IDeviceJob;
class IMachineResources;

// Turns a JDF node into a printer job and a JMF resource command into
// printer resources.
class IJDFToJobConverter
{
public:
    virtual ~IJDFToJobConverter() = default;
    // A new job owned by the caller, or null. contentFiles is read when the
    // content is cached, previewPath when it is not.
    virtual IDeviceJob* ConvertJDFToMachineJob(JDF::JDFNode& node, std::wstring queueEntryId, std::wstring senderId,
                                               bool isHeld, bool contentCached, ContentFileMap& contentFiles,
                                               std::wstring previewPath) = 0;
    // New resources owned by the caller.
    virtual IMachineResources* ConvertJDFResourceToMachineResource(JDF::JDFResourceCmdParams& params) = 0;
};

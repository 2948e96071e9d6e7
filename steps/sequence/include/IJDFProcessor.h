#pragma once

#include <string>

// The one place where the processing steps meet the JDF kit's node type.
// The sequence only passes the node on, so a declaration is enough here;
// steps include the JDF kit themselves.
namespace JDF
{
class JDFNode;
}

// One processing step. Step objects are created and destroyed as their
// concrete type by their own library, hence no virtual destructor.
class IJDFProcessor
{
public:
    virtual int Process(std::wstring queueEntryId, JDF::JDFNode& node, int index) = 0;

protected:
    ~IJDFProcessor() = default;
};

// Signature of the unmangled "Process" entry every step library exports.
// Results: 0 or more success, negative failure, -200 a failed or refused
// content download, -300 a fetch the connector's stop ended. A step may
// re-seat the node; later steps see the new one.
using JDFProcessEntry = int (*)(std::wstring queueEntryId, JDF::JDFNode& node);

// Result of a step whose content download failed or was refused.
constexpr int JDF_STEP_DOWNLOAD_REFUSED = -200;

// Result of a step whose content fetch the connector's stop ended: the
// entry is to stay as it stood before its processing.
constexpr int JDF_STEP_STOPPED = -300;

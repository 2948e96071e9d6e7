#pragma once

#include "DefaultJMFCommandProcessor.h"

// Answers a message type the connector does not handle (ReturnQueueEntry,
// a type without processor, an unknown type): a Query or Command is
// refused with ReturnCode 5 (not implemented); any other family (a Signal,
// for example) keeps the prepared Response.
class CNotImplementedProcessor : public CRequestProcessor
{
public:
    // 0.
    int Process(JDF::JDFResponse& response, bool isMime) override;
};

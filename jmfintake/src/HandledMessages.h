#pragma once

#include "jdf/JDFJMF.h"

#include <vector>

// A JMF message type the connector handles and the families it takes it in.
struct SHandledMessage
{
    const wchar_t* type;
    bool command;
    bool query;
    // A query of the type may carry a Subscription, which is kept.
    bool persistent;
};

// Every handled type, in the order KnownMessages lists them: the commands,
// then the types that are queries.
const std::vector<SHandledMessage>& HandledMessages();

// Whether the connector handles the message's type (matched exactly) in the
// message's family; anything else is answered as not implemented.
bool IsHandledMessage(const JDF::JDFMessage& message);

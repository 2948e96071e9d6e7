#pragma once

#include "jdf/JDFJMF.h"

// Refuses a message inside its Response: sets the ReturnCode and appends a
// Notification of Class Error holding an Error whose ErrorID is the code
// in decimal and a Comment with the text. Returns the Notification so that
// a processor can add to it.
JDF::JDFNotification AnswerRefusal(JDF::JDFResponse& response, int returnCode, const JDF::WString& comment);
// The same refusal without a Comment.
JDF::JDFNotification AnswerRefusal(JDF::JDFResponse& response, int returnCode);
// Gives the refusal's Error a reason text, as a Comment inside the Error
// (an Error holds no text of its own).
void AddErrorReason(JDF::JDFNotification& notification, const JDF::WString& reason);

// JMF ReturnCode values the processors answer with.
enum JMFReturnCode
{
    JMF_RC_OK = 0,
    JMF_RC_GENERAL_ERROR = 1,
    JMF_RC_NOT_IMPLEMENTED = 5,
    JMF_RC_UNKNOWN_PARAMETER = 6,
    JMF_RC_INSUFFICIENT_PARAMETERS = 7,
    JMF_RC_QUEUE_ENTRY_NOT_FOUND = 105,
    JMF_RC_QUEUE_ENTRY_NOT_REMOVABLE = 106,
    JMF_RC_QUEUE_ENTRY_RUNNING = 107,
    JMF_RC_SUBSCRIPTION_NOT_ACCEPTED = 111,
    JMF_RC_QUEUE_ENTRY_ALREADY_IN_STATE = 113,
    JMF_RC_QUEUE_ENTRY_CLOSED = 114,
    JMF_RC_QUEUE_ENTRY_NOT_RUNNING = 115
};

/*
 * Fills a Response with a refusal, the longer AnswerRefusal building on the shorter so both give
 * the same code and Error.
 */
#include "JMFErrorAnswer.h"

#include <string>

JDF::JDFNotification AnswerRefusal(JDF::JDFResponse& response, int returnCode, const JDF::WString& comment)
{
    JDF::JDFNotification notification = AnswerRefusal(response, returnCode);
    notification.AppendComment().SetText(comment);
    return notification;
}

JDF::JDFNotification AnswerRefusal(JDF::JDFResponse& response, int returnCode)
{
    response.SetReturnCode(returnCode);
    JDF::JDFNotification notification = response.AppendNotification();
    notification.SetClass(JDF::JDFNotification::Class_Error);
    notification.AppendError().SetErrorID(std::to_wstring(returnCode));
    return notification;
}

void AddErrorReason(JDF::JDFNotification& notification, const JDF::WString& reason)
{
    // Looks up the Error that AnswerRefusal appended, so call this on a Notification it returned.
    notification.GetElement(L"Error").AppendElement(L"Comment").SetText(reason);
}

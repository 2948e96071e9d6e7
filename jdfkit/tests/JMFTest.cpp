/*
 * Checks how JMF messages are built, typed and read back through the typed element classes. A test
 * either parses a small literal document or starts from an empty JMF document, takes the root with
 * GetJMFRoot and appends messages and their parameters below it. The results are compared both as
 * attribute text and through the typed getters, so a setter and its getter can't be wrong in the
 * same way unnoticed. The sender ID is static state shared by the whole process, and the test that
 * sets it empties it again at its end.
 */
#include "TestDocuments.h"

#include <set>

using namespace JDF;

TEST(JMFTest, InitWritesTheRootAttributes)
{
    // Has to be set before init(), which writes it to the root: the same text is expected back
    // from GetSenderID below.
    JDFJMF::SetTheSenderID(L"Connector");
    JDFDoc doc(JDFDoc::DocType_JMF);
    JDFJMF jmf = doc.GetJMFRoot();
    jmf.init();
    EXPECT_EQ(jmf.GetAttribute(L"xmlns"), L"http://www.CIP4.org/JDFSchema_1_1");
    EXPECT_EQ(jmf.GetVersion(), L"1.3");
    EXPECT_EQ(jmf.GetSenderID(), L"Connector");
    EXPECT_EQ(jmf.GetAttribute(L"xsi:type"), L"JMFRootMessage");
    EXPECT_EQ(jmf.GetAttribute(L"xmlns:xsi"), XSI_NAMESPACE_URI);
    // ISO 8601 with an offset, and readable back.
    const WString stamp = jmf.GetTimeStamp();
    // YYYY-MM-DDThh:mm:ss takes 19 characters and the offset +hh:mm another 6, which makes 25 and
    // puts the sign at index 19. ASSERT ends the test on another length, because stamp[19] could
    // otherwise lie past the end.
    ASSERT_EQ(stamp.size(), 25u) << stamp.GetUTF8String();
    EXPECT_TRUE(stamp[19] == L'+' || stamp[19] == L'-');
    // Five seconds leave room for a slow run. Where the local offset isn't zero, this also fails
    // if the offset is written but not applied on reading.
    EXPECT_NEAR(static_cast<double>(JDFDate(stamp).GetSecondsSinceEpoch()), static_cast<double>(std::time(nullptr)), 5);
    // The static value outlives this test, so it is emptied for tests that run later in the same
    // process.
    JDFJMF::SetTheSenderID(L"");
}

TEST(JMFTest, MessagesOfAllFamiliesComeInDocumentOrder)
{
    // The Comment is a child that isn't a message and must be skipped. The ZQL:Query has an
    // undeclared prefix and no Type, yet still counts as a Query.
    JDFDoc doc = ParseText(L"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" SenderID=\"S\">"
                           L"<Query ID=\"q1\" Type=\"KnownDevices\"/><Comment/>"
                           L"<Command ID=\"c1\" Type=\"SubmitQueueEntry\"/>"
                           L"<Signal ID=\"s1\" Type=\"Status\"/><Query ID=\"q2\" Type=\"Status\"/>"
                           L"<ZQL:Query ID=\"x\"/></JMF>");
    const JDFJMF jmf = doc.GetJMFRoot();
    std::wstring ids;
    for (const JDFMessage& message : jmf.GetMessageVector())
        ids += message.GetID() + L" ";
    EXPECT_EQ(ids, L"q1 c1 s1 q2 x ");
    // q1, q2 and the prefixed x.
    EXPECT_EQ(jmf.GetMessageVector(JDFMessage::Family_Query).size(), 3u);
    // Family_Unknown acts as a wildcard: the type alone selects here, which gives s1 and q2 from
    // two families.
    EXPECT_EQ(jmf.GetMessageVector(JDFMessage::Family_Unknown, JDFMessage::Type_Status).size(), 2u);
    EXPECT_EQ(jmf.GetMessageElement(JDFMessage::Family_Command).GetEnumType(), JDFMessage::Type_SubmitQueueEntry);
    EXPECT_EQ(jmf.GetMessageElement(JDFMessage::Family_Signal).GetFamily(), JDFMessage::Family_Signal);
    // A family that isn't present gives a null handle, not an exception.
    EXPECT_TRUE(jmf.GetMessageElement(JDFMessage::Family_Response).isNull());
}

TEST(JMFTest, ResponsesAnswerTheirMessageWithTypeRefIDAndXsiType)
{
    JDFDoc received = ParseText(L"<JMF><Query ID=\"Q7\" Type=\"QueueStatus\"/><Signal ID=\"S1\" Type=\"Gossip\"/></JMF>");
    JDFDoc answer(JDFDoc::DocType_JMF);
    JDFJMF jmf = answer.GetJMFRoot();
    jmf.init();
    std::set<std::wstring> ids;
    for (const JDFMessage& message : received.GetJMFRoot().GetMessageVector())
    {
        JDFResponse response = jmf.AppendResponse(message.GetEnumType());
        // Copies the message's ID to refID and its Type as text. The enumeration value passed to
        // AppendResponse can't carry the word Gossip, so that text has to come from the message
        // itself.
        response.SetQuery(message);
        response.SetReturnCode(0);
        // insert returns false for a value already in the set, so two responses sharing an ID fail
        // here.
        EXPECT_TRUE(ids.insert(response.GetID()).second);
    }
    const std::vector<JDFMessage> responses = jmf.GetMessageVector(JDFMessage::Family_Response);
    // Must hold before the two elements are indexed below.
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].GetrefID(), L"Q7");
    EXPECT_EQ(responses[0].GetType(), L"QueueStatus");
    EXPECT_EQ(responses[0].GetAttribute(L"xsi:type"), L"ResponseQueueStatus");
    // A type outside the standard list keeps its text and gets no xsi:type.
    EXPECT_EQ(responses[1].GetType(), L"Gossip");
    EXPECT_FALSE(responses[1].HasAttribute(L"xsi:type"));
    EXPECT_EQ(JDFResponse(responses[0]).GetReturnCode(), 0);
    EXPECT_NE(answer.Write2String().find(L"xsi:type=\"ResponseQueueStatus\""), WString::npos);
}

TEST(JMFTest, ANotificationIsTypedOnlyAsASignal)
{
    JDFDoc doc(JDFDoc::DocType_JMF);
    JDFJMF jmf = doc.GetJMFRoot();
    jmf.init();
    // The value is the family name followed by the type name: Signal and Notification.
    EXPECT_EQ(jmf.AppendSignal(JDFMessage::Type_Notification).GetAttribute(L"xsi:type"), L"SignalNotification");
    // No ResponseNotification in the schema: the answer to a query of that type is untyped.
    EXPECT_FALSE(jmf.AppendResponse(JDFMessage::Type_Notification).HasAttribute(L"xsi:type"));
}

TEST(JMFTest, RequestParametersReadTheirDefaults)
{
    JDFDoc doc = ParseText(L"<JMF><Command ID=\"c\" Type=\"SubmitQueueEntry\">"
                           L"<QueueSubmissionParams URL=\"http://h/j.jdf\" Hold=\"true\" ReturnJMF=\"http://r\"/>"
                           L"<QueueFilter MaxEntries=\"5\"/></Command>"
                           L"<Query ID=\"k\" Type=\"KnownMessages\"><KnownMsgQuParams ListQueries=\"false\"/></Query>"
                           L"<Query ID=\"s\" Type=\"Status\"><StatusQuParams DeviceDetails=\"Brief\" JobDetails=\"MIS\"/>"
                           L"<Subscription URL=\"http://s\" RepeatTime=\"30.9\"/></Query></JMF>");
    const JDFJMF jmf = doc.GetJMFRoot();
    const JDFCommand submit = jmf.GetMessageElement(JDFMessage::Family_Command);
    EXPECT_TRUE(submit.GetQueueSubmissionParams().GetHold());
    EXPECT_EQ(submit.GetQueueSubmissionParams().GetReturnJMF(), L"http://r");
    EXPECT_EQ(submit.GetQueueFilter().GetMaxEntries(), 5);
    // A missing child gives a null handle, and reading from that gives an empty string, so getters
    // can be chained without a check in between.
    EXPECT_TRUE(submit.GetQueueEntryDef().isNull());
    EXPECT_EQ(submit.GetQueueEntryDef().GetQueueEntryID(), L"");
    const JDFQuery known = jmf.GetMessageElement(JDFMessage::Family_Query, JDFMessage::Type_KnownMessages);
    // ListCommands isn't in the element, so true is its default. ListQueries is written as false
    // and must win over any default.
    EXPECT_TRUE(known.GetKnownMsgQuParams().GetListCommands());
    EXPECT_FALSE(known.GetKnownMsgQuParams().GetListQueries());
    const JDFQuery status = jmf.GetMessageElement(JDFMessage::Family_Query, JDFMessage::Type_Status);
    EXPECT_EQ(status.GetStatusQuParams().GetDeviceDetails(), JDFStatusQuParams::DeviceDetails_Brief);
    EXPECT_EQ(status.GetStatusQuParams().GetJobDetails(), JDFStatusQuParams::JobDetails_MIS);
    // The fraction is cut off, not rounded: 30.9 gives 30.
    EXPECT_EQ(static_cast<int>(status.GetSubscription().GetRepeatTime()), 30);
    // status refers to a Query element, and a JDFCommand can't be made from that.
    EXPECT_THROW(JDFCommand wrong(status), JDFException);
}

TEST(JMFTest, AnswerElementsBuildTheQueueAndDeviceDescriptions)
{
    JDFDoc doc(JDFDoc::DocType_JMF);
    JDFJMF jmf = doc.GetJMFRoot();
    jmf.init();
    JDFResponse response = jmf.AppendResponse(JDFMessage::Type_KnownDevices);
    JDFNotification notification = response.AppendNotification();
    notification.SetClass(JDFNotification::Class_Error);
    notification.AppendError().SetErrorID(L"105");
    notification.AppendComment().SetText(L"IDS_FAIL_FIND_QUEUEID");
    // No line above sets TimeStamp, so building the notification has to supply it.
    EXPECT_TRUE(notification.HasAttribute(L"TimeStamp"));
    JDFDeviceInfo info = response.AppendDeviceList().AppendDeviceInfo();
    info.init();
    info.SetDeviceStatus(JDFDeviceInfo::DeviceStatus_Idle);
    JDFModuleStatus module = info.AppendModuleStatus();
    module.SetModuleIndex(JDFIntegerRangeList(3));
    // A number without a matching status is dropped silently: 7 creates no attribute, while 1 is
    // written as Idle.
    module.SetDeviceStatus(7);
    EXPECT_FALSE(module.HasAttribute(L"DeviceStatus"));
    module.SetDeviceStatus(1);
    EXPECT_EQ(module.GetAttribute(L"DeviceStatus"), L"Idle");
    EXPECT_EQ(module.GetAttribute(L"ModuleIndex"), L"3");
    JDFReturnQueueEntryParams params = jmf.AppendCommand(JDFMessage::Type_ReturnQueueEntry).AppendReturnQueueEntryParams();
    // An empty list still writes the attribute, which keeps "none" apart from "not stated".
    // Several IDs are joined by single spaces.
    params.SetCompleted({});
    params.SetAborted({L"q1", L"q2"});
    EXPECT_TRUE(params.HasAttribute(L"Completed"));
    EXPECT_EQ(params.GetAttribute(L"Aborted"), L"q1 q2");
    JDFSubmissionMethods methods = response.AppendSubmissionMethods();
    methods.SetURLSchemes({L"file", L"ftp", L"http"});
    EXPECT_EQ(methods.GetAttribute(L"URLSchemes"), L"file ftp http");
}

TEST(JMFTest, JobPhasesAndMISDetailsOfStatusSignals)
{
    JDFDoc document(JDFDoc::DocType_JMF);
    JDFJMF jmf = document.GetJMFRoot();
    JDFDeviceInfo info(jmf.AppendSignal(JDFMessage::Type_Status).AppendElement(L"DeviceInfo"));
    JDFJobPhase phase = AppendJobPhase(info);
    phase.SetStatus(JDFElement::Status_Completed);
    phase.SetTotalAmount(12);
    phase.SetPercentCompleted(37.5);
    JDFMISDetails details = phase.AppendMISDetails();
    details.SetCostType(JDFMISDetails::CostType_Chargeable);
    details.SetDeviceOperationMode(JDFDeviceInfo::DeviceOperationMode_Productive);
    details.SetWorkType(JDFMISDetails::WorkType_Original);
    // A value outside the enumeration must leave the attribute alone. It comes after the valid
    // call so that there is a Completed to preserve.
    phase.SetStatus(static_cast<JDFElement::EnumStatus>(-1));

    EXPECT_EQ(phase.GetAttribute(L"Status"), L"Completed");
    EXPECT_EQ(phase.GetStatus(), JDFElement::Status_Completed);
    EXPECT_EQ(phase.GetAttribute(L"TotalAmount"), L"12");
    EXPECT_EQ(phase.GetAttribute(L"PercentCompleted"), L"37.5");
    EXPECT_EQ(details.GetAttribute(L"CostType"), L"Chargeable");
    EXPECT_EQ(details.GetAttribute(L"DeviceOperationMode"), L"Productive");
    EXPECT_EQ(details.GetAttribute(L"WorkType"), L"Original");
    EXPECT_EQ(details.GetWorkType(), JDFMISDetails::WorkType_Original);
    EXPECT_EQ(details.GetCostType(), JDFMISDetails::CostType_Chargeable);
    EXPECT_EQ(details.GetDeviceOperationMode(), JDFDeviceInfo::DeviceOperationMode_Productive);
    // The phase has to be found again as a child of info, which shows that AppendJobPhase attached
    // it there.
    EXPECT_EQ(info.GetElement(L"JobPhase"), phase);
}

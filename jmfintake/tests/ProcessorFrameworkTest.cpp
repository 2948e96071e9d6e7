/*
 * Checks how a JMF message type leads to a processor, and what that processor writes into the
 * Response prepared for it. The tests take the caller's part: they build a received message,
 * prepare a Response with return code 0, get a processor from the intake or make one, and call
 * Init before Process. A return code still 0 afterwards therefore means that nothing was refused.
 * Known messages are compared with an answer built here element by element from HandledMessages,
 * and AnswerRefusal is checked for the shape of the refusal it writes.
 */
#include "DefaultJMFCommandProcessor.h"
#include "HandledMessages.h"
#include "JMFErrorAnswer.h"
#include "JMFIntake.h"
#include "NotImplementedProcessor.h"
#include "RecordingTicketController.h"
#include "jdf/JDFDoc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// The caller passes the document in because the returned response is an element of it: what a
// processor does to the response shows when the document is written out.
JDF::JDFResponse NewResponse(JDF::JDFDoc& doc)
{
    JDF::JDFJMF jmf = doc.GetJMFRoot();
    jmf.init();
    JDF::JDFResponse response = jmf.AppendResponse(JDF::WString(L"HoldQueueEntry"));
    // This is the prepared answer that a processor may leave as it is; the tests recognise an
    // untouched response by this 0.
    response.SetReturnCode(0);
    return response;
}

TEST(JMFIntakeFactoryTest, EveryTypeGetsANewProcessorAndUnhandledOnesTheNotImplementedOne)
{
    CRecordingTicketController controller;
    CJMFIntake intake(&controller, nullptr, nullptr);
    // The range runs past both ends of the handled values 0 to 16, so that numbers outside them,
    // such as -1 and 17, are shown to give a processor too and not null.
    for (int value = -2; value <= 17; ++value)
    {
        SCOPED_TRACE(value);
        const JMF_Command_Type type = static_cast<JMF_Command_Type>(value);
        // The caller owns the processor it gets, hence the unique_ptr around the returned pointer.
        std::unique_ptr<IJMFCommandProcessor> processor(intake.GetJMFCommandProcessor(type));
        ASSERT_TRUE(processor);
        const bool handled = value >= 0 && value <= 16 && value != JMF_RETURN_QUEUE_ENTRY;
        EXPECT_EQ(!handled, dynamic_cast<CNotImplementedProcessor*>(processor.get()) != nullptr);
        // The first processor is still alive here, so two different addresses really mean two
        // objects; had it been freed, the second could have been given the same address.
        std::unique_ptr<IJMFCommandProcessor> second(intake.GetJMFCommandProcessor(type));
        EXPECT_NE(processor.get(), second.get());
    }
    EXPECT_TRUE(controller.Calls().empty());
}

TEST(JMFIntakeFactoryTest, UnhandledQueriesAndCommandsAreNotImplementedOtherFamiliesKeepTheirAnswer)
{
    // The flag tells whether the family is refused: queries and commands are, the other three keep
    // the answer they were given.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"Query", true}, {L"Command", true}, {L"Signal", false}, {L"Acknowledge", false}, {L"Registration", false}};
    for (const auto& [family, refused] : cases)
    {
        SCOPED_TRACE(family);
        JDF::JDFDoc received(JDF::JDFDoc::DocType_JMF);
        JDF::JDFMessage message = received.GetJMFRoot().AppendElement(family);
        message.SetType(JDF::WString(L"ResourcePull"));
        JDF::JDFDoc doc(JDF::JDFDoc::DocType_JMF);
        JDF::JDFResponse response = NewResponse(doc);

        CNotImplementedProcessor processor;
        std::wstring device = L"Printer1";
        std::wstring sender = L"FrontEnd";
        EXPECT_EQ(1, processor.Init(device, sender, message));
        // Process returns 0 for refused and unrefused families alike: the refusal is told in the
        // Response, not in the return value.
        EXPECT_EQ(0, processor.Process(response, false));

        EXPECT_EQ(refused ? 5 : 0, response.GetReturnCode());
        const JDF::JDFNotification notification = response.GetNotification();
        // An answer that is not refused must not carry a Notification either, so both signs of a
        // refusal have to agree.
        EXPECT_EQ(refused, !notification.isNull());
        if (refused)
        {
            // The ErrorID repeats the return code as text, and the comment names the type taken
            // from the message passed to Init.
            EXPECT_EQ(L"5", notification.GetElement(L"Error").GetAttribute(L"ErrorID"));
            EXPECT_EQ(L"Not implemented: ResourcePull", notification.GetElement(L"Comment").GetText());
        }
    }
}

TEST(JMFIntakeFactoryTest, HandledTypesAreTakenOnlyInTheFamiliesKnownMessagesLists)
{
    // A query of a type handled as a command is refused as not implemented
    // before its processor sees it; a signal keeps the prepared Response.
    const struct
    {
        JMF_Command_Type type;
        const wchar_t* name;
        const wchar_t* family;
        // 5 is the refusal as not implemented; 0 is the value NewResponse set, left alone.
        int returnCode;
    } cases[] = {
        {JMF_RESOURCE, L"Resource", L"Query", 5},
        {JMF_HOLD_QUEUE_ENTRY, L"HoldQueueEntry", L"Query", 5},
        {JMF_STATUS, L"Status", L"Signal", 0},
        {JMF_STATUS, L"Status", L"Command", 5},
        {JMF_KNOWN_DEVICES, L"KnownDevices", L"Command", 5},
    };
    CRecordingTicketController controller;
    CJMFIntake intake(&controller, nullptr, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::wstring(c.family) + L" " + c.name);
        JDF::JDFDoc received(JDF::JDFDoc::DocType_JMF);
        JDF::JDFMessage message = received.GetJMFRoot().AppendElement(c.family);
        message.SetType(JDF::WString(c.name));
        JDF::JDFDoc doc(JDF::JDFDoc::DocType_JMF);
        JDF::JDFResponse response = NewResponse(doc);
        // The factory is given the type alone, so it cannot tell a wrong family: that is decided
        // later by the processor, which gets the message in Init. Resource sent as a Query thus
        // gets its processor and still ends with 5.
        std::unique_ptr<IJMFCommandProcessor> processor(intake.GetJMFCommandProcessor(c.type));
        std::wstring device = L"Printer1";
        std::wstring sender = L"FrontEnd";
        processor->Init(device, sender, message);
        EXPECT_EQ(0, processor->Process(response, false));
        EXPECT_EQ(c.returnCode, response.GetReturnCode());
    }
    // None of these messages, refused or left alone, may reach the ticket controller.
    EXPECT_TRUE(controller.Calls().empty());
}

// A KnownMessages answer whose per-answer values are fixed, so that two
// such answers differ only in what their processors added.
JDF::JDFResponse KnownMessagesAnswer(JDF::JDFDoc& doc, const JDF::JDFMessage& query)
{
    JDF::JDFJMF jmf = doc.GetJMFRoot();
    jmf.init();
    // Set after init(), so that the fixed value replaces whatever init() may have written; the ID
    // below likewise follows AppendResponse.
    jmf.SetAttribute(L"TimeStamp", JDF::WString(L"2026-12-18T09:00:00+00:00"));
    JDF::JDFResponse response = jmf.AppendResponse(JDF::WString(L"KnownMessages"));
    response.SetID(JDF::WString(L"R_1"));
    response.SetQuery(query);
    response.SetReturnCode(0);
    return response;
}

TEST(KnownMessagesTest, EveryAnswerListsByteForByteWhatItsOwnElementsWouldGive)
{
    // The listing is written once and reused: each answer, the first and
    // those after it, must read as the same elements built into it would,
    // around its own query's ID.
    const struct
    {
        // Null stands for a query without KnownMsgQuParams. The two are null together, as the test
        // looks at this one alone before it adds the element.
        const wchar_t* listCommands;
        const wchar_t* listQueries;
    } cases[] = {
        {nullptr, nullptr}, {L"true", L"true"}, {L"true", L"false"}, {L"false", L"true"}, {L"false", L"false"},
    };
    // This query is answered without a ticket controller or queues, so null pointers are enough.
    // One intake serves all the rounds.
    CJMFIntake intake(nullptr, nullptr, nullptr);
    int queries = 0;
    for (const auto& c : cases)
    {
        // Each combination is asked for twice in a row, so that the second answer can come from a
        // listing that was already written.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(std::to_string(queries));
            JDF::JDFDoc received(JDF::JDFDoc::DocType_JMF);
            JDF::JDFMessage query = received.GetJMFRoot().AppendElement(L"Query");
            // The ten queries are numbered Q_1 to Q_10, so a reused listing that brought along the
            // ID of an earlier query would differ from the expected answer.
            query.SetID(JDF::WString(L"Q_" + std::to_wstring(++queries)));
            query.SetType(JDF::WString(L"KnownMessages"));
            if (c.listCommands)
            {
                JDF::KElement params = query.AppendElement(L"KnownMsgQuParams");
                params.SetAttribute(L"ListCommands", JDF::WString(c.listCommands));
                params.SetAttribute(L"ListQueries", JDF::WString(c.listQueries));
            }

            JDF::JDFDoc answered(JDF::JDFDoc::DocType_JMF);
            JDF::JDFResponse response = KnownMessagesAnswer(answered, query);
            std::unique_ptr<IJMFCommandProcessor> processor(intake.GetJMFCommandProcessor(JMF_KNOWN_MESSAGES));
            std::wstring device = L"Printer1";
            std::wstring sender = L"FrontEnd";
            processor->Init(device, sender, query);
            EXPECT_EQ(0, processor->Process(response, false));

            JDF::JDFDoc built(JDF::JDFDoc::DocType_JMF);
            JDF::JDFResponse expected = KnownMessagesAnswer(built, query);
            // A missing parameter counts as true: a query without KnownMsgQuParams lists both
            // commands and queries.
            const bool listCommands = !c.listCommands || std::wstring(c.listCommands) == L"true";
            const bool listQueries = !c.listQueries || std::wstring(c.listQueries) == L"true";
            for (const SHandledMessage& handled : HandledMessages())
            {
                // An entry marked as a query follows listQueries, any other follows listCommands.
                // With both false every entry is skipped, and the expected answer has no
                // MessageService.
                if (!(handled.query ? listQueries : listCommands))
                    continue;
                JDF::JDFMessageService service = expected.AppendMessageService();
                service.SetAcknowledge(false);
                service.SetCommand(handled.command);
                service.SetPersistent(handled.persistent);
                service.SetQuery(handled.query);
                service.SetSignal(false);
                service.SetType(handled.type);
            }
            // Whole documents are compared as text, so the order of the services and the
            // attributes of each must agree, not just the types listed.
            EXPECT_EQ(built.Write2String(), answered.Write2String());
        }
    }
}

TEST(JMFIntakeFactoryTest, DefaultProcessorLeavesThePreparedResponse)
{
    std::unique_ptr<IJMFCommandProcessor> processor = std::make_unique<CDefaultJMFCommandProcessor>();

    JDF::JDFDoc doc(JDF::JDFDoc::DocType_JMF);
    JDF::JDFResponse response = NewResponse(doc);
    const JDF::WString before = doc.Write2String();

    std::wstring device = L"Printer1";
    std::wstring sender = L"FrontEnd";
    // The response itself serves as the message, so a change made through either of them would
    // show in the comparison at the end.
    JDF::JDFMessage message = response;
    JDF::WString jdf;
    std::vector<std::wstring> files;
    EXPECT_EQ(0, processor->Init(device, sender, message));
    EXPECT_EQ(0, processor->AddMimeComponents(jdf, files, nullptr));
    // The default processor returns 1 here and has -1 as its error code, yet neither finds its way
    // into the Response, which keeps its 0.
    EXPECT_EQ(1, processor->Process(response, true));
    EXPECT_EQ(-1, processor->GetErrorCode());
    EXPECT_TRUE(processor->GetErrorComment().empty());
    EXPECT_EQ(before, doc.Write2String());
}

TEST(JMFErrorAnswerTest, RefusalCarriesCodeNotificationErrorAndComment)
{
    // The last case shows that a code of 0 with an empty comment is no exception: it gets the same
    // Notification with an Error and a Comment in it.
    const std::pair<int, const wchar_t*> cases[] = {
        {105, L"IDS_FAIL_FIND_QUEUEID12IDS_IN_DB_REJ_HOLD_QUERY"},
        {7, L"IDS_NO_URL"},
        {0, L""},
    };
    for (const auto& [code, comment] : cases)
    {
        SCOPED_TRACE(code);
        JDF::JDFDoc doc(JDF::JDFDoc::DocType_JMF);
        JDF::JDFResponse response = NewResponse(doc);

        const JDF::JDFNotification notification = AnswerRefusal(response, code, comment);

        EXPECT_EQ(code, response.GetReturnCode());
        ASSERT_EQ(1, response.NumChildElements());
        EXPECT_EQ(notification, response.GetNotification());
        EXPECT_EQ(L"Error", notification.GetAttribute(L"Class"));
        ASSERT_EQ(2, notification.NumChildElements());
        // With exactly two children and Error as the first, Comment has to be the second, so the
        // order is checked as well.
        EXPECT_EQ(L"Error", notification.GetFirstChildElement().GetNodeName());
        EXPECT_EQ(std::to_wstring(code), notification.GetElement(L"Error").GetAttribute(L"ErrorID"));
        EXPECT_EQ(comment, notification.GetElement(L"Comment").GetText());
    }
}
} // namespace

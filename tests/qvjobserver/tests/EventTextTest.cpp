// Events built from words, and their lines.

#include "EventText.h"
#include "TestJobServer.h"

#include <gtest/gtest.h>

namespace Events = QvORB::AdapterEvents;

namespace
{
// Copying an any marshals it, which needs the ORB's code sets.
class EventTextTest : public ::testing::Test
{
protected:
    // Runs once before the first test. The tests do not use the ORB itself, so the reference can
    // go at once.
    static void SetUpTestSuite() { CORBA::ORB_var orb = TestJobServer::Orb(); }
};

// type and line are compared only when builds is true; the failing cases leave them at 0 and
// empty.
struct Case
{
    std::vector<std::string> words;
    bool builds;
    CORBA::ULong type;
    std::string line;
};

// words[0] is the event's kind, so words must not be empty; the rest are its fields.
CORBA::Any Build(const std::vector<std::string>& words, bool& built, CORBA::ULong& type, std::string& error)
{
    CORBA::Any event;
    built = BuildEvent(words[0], std::vector<std::string>(words.begin() + 1, words.end()), event, type, error);
    return event;
}
} // namespace

TEST_F(EventTextTest, WordsBuildEventsThatWriteBackAsLines)
{
    // The lines show a fixed order of fields, not the order given: jobId comes first in the first
    // case's words but last in its line. Fields not given appear as 0 or empty, and "value=k=v" is
    // split at its first "=". Among the failing cases are a number with a letter after it, an
    // unknown field, a field without "=" and 40000, which a short cannot hold.
    const std::vector<Case> cases = {
        {{"TicketStateChanged", "jobId=5", "status=3"},
         true,
         Events::EVENT_TICKET_STATE_CHANGED,
         "TicketStateChanged status=3 ticketId=0 jobId=5"},
        {{"PrinterStateChanged", "state=20", "detail=A", "detail=B"},
         true,
         Events::EVENT_PRINTER_STATE_CHANGED,
         "PrinterStateChanged state=20 detail=A detail=B"},
        {{"RTLImport", "fileName=a b.rtl", "path=/x"},
         true,
         Events::EVENT_RTL_IMPORT,
         "RTLImport fileName=a b.rtl path=/x transactionId=0 printQueueId=0 printImageId=0 printComponentId=0"},
        {{"DataChanged", "value=k=v"}, true, Events::EVENT_DATA_CHANGED,
         "DataChanged id=0 integrationId= category=0 changeType=0 key= value=k=v"},
        {{"PrinterStateChanged", "state=21"}, false, 0, ""},
        {{"TicketStateChanged", "status=3x"}, false, 0, ""},
        {{"TicketStateChanged", "colour=red"}, false, 0, ""},
        {{"TicketStateChanged", "status"}, false, 0, ""},
        {{"PrintingJobPercentageChanged", "percentComplete=40000"}, false, 0, ""},
        {{"PrintingImageComplete", "completed=yes"}, false, 0, ""},
        {{"NoSuchEvent"}, false, 0, ""},
    };
    for (const auto& c : cases)
    {
        bool built = false;
        CORBA::ULong type = 0;
        std::string error;
        const CORBA::Any event = Build(c.words, built, type, error);
        // ASSERT ends the test here, so the checks below do not look at an event that was not
        // built.
        ASSERT_EQ(built, c.builds) << c.words[0] << ' ' << error;
        if (!c.builds)
        {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(EventLine(event), c.line);
    }
}

TEST_F(EventTextTest, InksAreCountedUpToTheArrayBoundAndAnExplicitCountIsKept)
{
    // Each ink word is name, amount and unit, parted by colons, and takes the next free array
    // entry. No inkCount is given, so the 2 expected below has to come from counting the words.
    std::vector<std::string> words = {"PrintingImageComplete", "ink=C:1.5:ml", "ink=K:2:ml"};
    bool built = false;
    CORBA::ULong type = 0;
    std::string error;
    CORBA::Any event = Build(words, built, type, error);
    ASSERT_TRUE(built) << error;
    const Events::PrintingImageComplete* image = nullptr;
    // The any keeps ownership of the extracted record: image must not be deleted, and is valid
    // only until event is assigned again further down.
    ASSERT_TRUE(event >>= image);
    EXPECT_EQ(image->inkCount, 2);
    EXPECT_STREQ(image->inkUsages[1].inkName.in(), "K");
    EXPECT_DOUBLE_EQ(image->inkUsages[0].consumption, 1.5);
    EXPECT_NE(EventLine(event).find(" inkCount=2 ink=C:1.5:ml ink=K:2:ml"), std::string::npos) << EventLine(event);

    // A count beyond the array writes only the array's entries.
    words.push_back("inkCount=40");
    event = Build(words, built, type, error);
    ASSERT_TRUE(built) << error;
    // The third entry was never filled, yet it is written as "ink=:0:", because the count of 40
    // reaches past the two given inks.
    EXPECT_NE(EventLine(event).find("inkCount=40 ink=C:1.5:ml ink=K:2:ml ink=:0:"), std::string::npos);

    std::vector<std::string> tooMany = {"PrintingImageComplete"};
    // Seventeen inks are more than the array takes, so building has to fail instead of dropping
    // the extra ink or writing past the end.
    for (int i = 0; i < 17; ++i)
        tooMany.push_back("ink=C:1:ml");
    Build(tooMany, built, type, error);
    EXPECT_FALSE(built);
}

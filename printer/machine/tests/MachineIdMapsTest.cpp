// The id-map files: their exact layout, pairs added and removed, and what
// a new machine object reads back.

#include "FileWritesFail.h"
#include "LogCapture.h"
#include "MachineTestSupport.h"
#include "MarloMachine.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace MachineTest;

namespace
{
// The queue entry id the machine gives an event of that printer job.
std::wstring QueueEntryOf(CMarloMachine& machine, int deviceJobId)
{
    // Takes the place of the receiver for one event. A test that has its own receiver must
    // register it after the last use of this helper, because the clear below leaves the
    // handle-less machine with none.
    CRecordingReceivers receivers;
    machine.RegisterForJobEvents(&receivers);
    auto* data = new EventData;
    data->eventType = 2;
    data->jobState = 0;
    data->queueUID = deviceJobId;
    machine.ForwardEventData(data);
    // The machine keeps a plain pointer to the local recorder, so the registration has to end
    // before the function returns.
    machine.RegisterForJobEvents(nullptr);
    // Keeps two outcomes apart: an event of an unknown printer job arrives with an empty entry id,
    // while "(none)" means that no event arrived at all.
    return receivers.LastJobEvent() ? receivers.LastJobEvent()->queueEntryID : L"(none)";
}

bool HasConsumptionRecord(CMarloMachine& machine, int deviceJobId)
{
    return machine.KnowsPrinterJob(deviceJobId);
}
} // namespace

TEST(MachineIdMapsTest, TheJobMapFileHasTheTicketFileLayout)
{
    CWorkingFolder folder;
    auto machine = CMarloMachine::GetInstance();
    // The last argument chooses the change: false adds the pair, true removes it. The file is
    // compared as a whole below, so tabs, line ends and type attributes all count.
    machine->SaveDataInAdapterFile(12, L"Q1", false);
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeData.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ticket>\n"
              "\t<Device>\n"
              "\t\t<Job>\n"
              "\t\t\t<Id type=\"int\">12</Id>\n"
              "\t\t</Job>\n"
              "\t</Device>\n"
              "\t<JDF>\n"
              "\t\t<QueueEntry>\n"
              "\t\t\t<Id type=\"string\">Q1</Id>\n"
              "\t\t</QueueEntry>\n"
              "\t</JDF>\n"
              "</ticket>\n");

    // A negative id is written as it is. The two lists are tied together by position alone: the
    // second Id under Job, -3, belongs to the second Id under QueueEntry, Q2.
    machine->SaveDataInAdapterFile(-3, L"Q2", false);
    EXPECT_EQ(ReadFile(folder.File("PrintBridgeData.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ticket>\n"
              "\t<Device>\n"
              "\t\t<Job>\n"
              "\t\t\t<Id type=\"int\">12</Id>\n"
              "\t\t\t<Id type=\"int\">-3</Id>\n"
              "\t\t</Job>\n"
              "\t</Device>\n"
              "\t<JDF>\n"
              "\t\t<QueueEntry>\n"
              "\t\t\t<Id type=\"string\">Q1</Id>\n"
              "\t\t\t<Id type=\"string\">Q2</Id>\n"
              "\t\t</QueueEntry>\n"
              "\t</JDF>\n"
              "</ticket>\n");
}

TEST(MachineIdMapsTest, RemovingTakesOutExactlyThePairAndTheLastPairTheFile)
{
    CWorkingFolder folder;
    auto machine = CMarloMachine::GetInstance();
    machine->SaveDataInAdapterFile(7, L"Q1", false);
    // Two printer jobs of the same queue entry, as an entry with two content files would leave
    // them. Removal must therefore match the id and the entry together.
    machine->SaveDataInAdapterFile(9, L"Q1", false);
    // Neither removal matches a pair: 9 is in the file but belongs to Q1, and Q1 is in the file
    // but not with 8. Matching on one half alone would take out a good pair.
    machine->SaveDataInAdapterFile(9, L"Q2", true);
    machine->SaveDataInAdapterFile(8, L"Q1", true);
    EXPECT_NE(ReadFile(folder.File("PrintBridgeData.xml")).find(">9<"), std::string::npos)
        << "a pair that is not in the file changes nothing";

    machine->SaveDataInAdapterFile(9, L"Q1", true);
    const std::string file = ReadFile(folder.File("PrintBridgeData.xml"));
    EXPECT_EQ(file.find(">9<"), std::string::npos) << file;
    EXPECT_NE(file.find(">7<"), std::string::npos) << file;
    // Q1 is still there once, as the partner of job 7, although the pair (9, Q1) is gone.
    EXPECT_NE(file.find(">Q1<"), std::string::npos) << file;

    machine->SaveDataInAdapterFile(7, L"Q1", true);
    EXPECT_FALSE(std::filesystem::exists(folder.File("PrintBridgeData.xml")));
}

TEST(MachineIdMapsTest, TheMediaFileRemovesEveryPairOfAProductAndNamesTheirIds)
{
    CWorkingFolder folder;
    auto machine = CMarloMachine::GetInstance();
    machine->SaveDataInMediaFile(3, L"P1", false);
    machine->SaveDataInMediaFile(5, L"P2", false);
    machine->SaveDataInMediaFile(4, L"P1", false);
    // The id 0 passed here matches no pair, so the product alone selects what goes. The ids come
    // back with the later one first: 3 was added before 4, and the answer is 4, 3.
    EXPECT_EQ(machine->SaveDataInMediaFile(0, L"P1", true), (std::vector<int16_t>{4, 3}));
    const std::string file = ReadFile(folder.File("PrintBridgeMediaData.xml"));
    EXPECT_EQ(file.find(">3<"), std::string::npos) << file;
    EXPECT_EQ(file.find(">4<"), std::string::npos) << file;
    EXPECT_NE(file.find(">5<"), std::string::npos) << file;
    EXPECT_NE(file.find(">P2<"), std::string::npos) << file;
    // An unknown product gives an empty list, by which a caller can tell that nothing was removed.
    EXPECT_TRUE(machine->SaveDataInMediaFile(0, L"P9", true).empty());
}

TEST(MachineIdMapsTest, ANewMachineReadsTheFilesBack)
{
    CWorkingFolder folder;
    // Id 5 twice: the entry nearest the end wins. 70000 is job 4464.
    WriteJobMapFile(folder.File(""), {"A", "Q70000", "B", "Q1"}, {5, 70000, 5, 1});
    auto machine = CMarloMachine::GetInstance();
    EXPECT_EQ(QueueEntryOf(*machine, 5), L"B");
    // Ids read from the file are cut to 16 bits: 70000 - 65536 = 4464, so the pair is found under
    // the short id and not under 70000.
    EXPECT_EQ(QueueEntryOf(*machine, 4464), L"Q70000");
    EXPECT_EQ(QueueEntryOf(*machine, 1), L"Q1");
    // No pair names job 2, so its event is still delivered but with an empty entry id.
    EXPECT_EQ(QueueEntryOf(*machine, 2), L"");
    for (int id : {5, 4464, 1})
        EXPECT_TRUE(HasConsumptionRecord(*machine, id)) << id;
    EXPECT_FALSE(HasConsumptionRecord(*machine, 2));
}

TEST(MachineIdMapsTest, ArraysOfUnequalLengthArePairedUpToTheShorter)
{
    CWorkingFolder folder;
    // Three entries against two ids: A goes with 1 and B with 2, while C has no partner and is
    // left out. The media file is short the other way round, with product "0" paired with 3 and
    // the id 4 left over.
    WriteJobMapFile(folder.File(""), {"A", "B", "C"}, {1, 2});
    WriteMediaMapFile(folder.File(""), {"0"}, {3, 4});
    // Set up before the machine is built, because the files are read while the object is created
    // and the messages come from there.
    CLogCapture log;
    auto machine = CMarloMachine::GetInstance();
    EXPECT_EQ(QueueEntryOf(*machine, 1), L"A");
    EXPECT_EQ(QueueEntryOf(*machine, 2), L"B");
    EXPECT_TRUE(log.Contains(L"only the first 2 pairs are read"));
    EXPECT_TRUE(log.Contains(L"only the first 1 pairs are read"));

    // The media pair ("0", 3) was read: "0" is a known product id.
    CRecordingReceivers receivers;
    machine->RegisterForJobEvents(&receivers);
    auto* report = new EventData;
    // A report that names its medium by integration id. The id reaches the receiver as the product
    // id because the pair read from the file makes it known.
    report->eventType = 2;
    report->jobState = 4;
    report->mediaIntegrationId = "0";
    report->mediaName = "Vinyl";
    machine->ForwardEventData(report);
    ASSERT_NE(receivers.LastJobEvent(), nullptr);
    EXPECT_EQ(receivers.LastJobEvent()->mediaProductId, "0");
    machine->RegisterForJobEvents(nullptr);
}

TEST(MachineIdMapsTest, MissingFilesGiveEmptyMapsAndAreNotCreated)
{
    CWorkingFolder folder;
    auto machine = CMarloMachine::GetInstance();
    EXPECT_EQ(QueueEntryOf(*machine, 1), L"");
    // Gives up the one share, so the object is destroyed before the checks. A file written on the
    // way out would be caught as well.
    machine.reset();
    EXPECT_FALSE(std::filesystem::exists(folder.File("PrintBridgeData.xml")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("PrintBridgeMediaData.xml")));
}

TEST(MachineIdMapsTest, ChangesWhoseWriteFailedAreMadeByTheFilesNextWrite)
{
    CWorkingFolder folder;
    CLogCapture log(0);
    {
        auto machine = CMarloMachine::GetInstance();
        machine->SaveDataInAdapterFile(5, L"Q5", false);
        machine->SaveDataInMediaFile(3, L"P3", false);
        {
            // Writes fail while this object is in scope. The four changes cover an add and a
            // removal for each of the two files, and none of them reaches its file here.
            CFileWritesFail full;
            machine->SaveDataInAdapterFile(7, L"Q7", false);
            machine->SaveDataInAdapterFile(5, L"Q5", true);
            machine->SaveDataInMediaFile(4, L"P4", false);
            // The answer names the removed id even though the write failed: the change is made in
            // the machine's own record and only the file lags behind.
            EXPECT_EQ(machine->SaveDataInMediaFile(0, L"P3", true), std::vector<int16_t>{3});
        }
        EXPECT_TRUE(log.Contains(L"could not be written"));
        // A single new pair whose write also brings the file up to date with the two earlier job
        // changes, adding (7, Q7) and taking out (5, Q5).
        machine->SaveDataInAdapterFile(8, L"Q8", false);
        // P9 is unknown, so the answer must be empty, although the removal of P3 held over from
        // before is written along with this call.
        EXPECT_TRUE(machine->SaveDataInMediaFile(0, L"P9", true).empty()) << "only this change's removals count";
    }
    // The earlier share went at the end of the block, so this is a fresh object and its answers
    // come from the file, not from changes remembered in memory.
    auto machine = CMarloMachine::GetInstance();
    EXPECT_EQ(QueueEntryOf(*machine, 7), L"Q7");
    EXPECT_EQ(QueueEntryOf(*machine, 8), L"Q8");
    EXPECT_EQ(QueueEntryOf(*machine, 5), L"");
    const std::string media = ReadFile(folder.File("PrintBridgeMediaData.xml"));
    EXPECT_NE(media.find(">P4<"), std::string::npos) << media;
    EXPECT_EQ(media.find(">P3<"), std::string::npos) << media;
}

// A write can report failure after the file's own save wrote the pair: the
// change made again does not double it, so its removal leaves none behind.
TEST(MachineIdMapsTest, APairTheFileGotDespiteAFailedWriteIsNotDoubledWhenMadeAgain)
{
    CWorkingFolder folder;
    CLogCapture log(0);
    {
        auto machine = CMarloMachine::GetInstance();
        machine->SaveDataInAdapterFile(5, L"Q5", false);
        {
            CFileWritesFail full;
            machine->SaveDataInAdapterFile(7, L"Q7", false);
        }
        // Puts both pairs in the file by hand, as if the write reported as failed had landed after
        // all. The temporary stream closes at the end of the statement, so the text is complete
        // before the machine next touches the file.
        std::ofstream(folder.File("PrintBridgeData.xml"), std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n\t<Device>\n\t\t<Job>\n"
               "\t\t\t<Id type=\"int\">5</Id>\n\t\t\t<Id type=\"int\">7</Id>\n\t\t</Job>\n\t</Device>\n"
               "\t<JDF>\n\t\t<QueueEntry>\n\t\t\t<Id type=\"string\">Q5</Id>\n\t\t\t<Id type=\"string\">Q7</Id>\n"
               "\t\t</QueueEntry>\n\t</JDF>\n</ticket>\n";
        // The machine still holds the add of (7, Q7) as unwritten. Adding it beside the pair
        // already present would give two, and this removal would leave one of them.
        machine->SaveDataInAdapterFile(7, L"Q7", true);
    }
    auto machine = CMarloMachine::GetInstance();
    EXPECT_EQ(QueueEntryOf(*machine, 5), L"Q5");
    // An empty id shows that no second copy of the pair stayed: with one left, a fresh object
    // would answer Q7.
    EXPECT_EQ(QueueEntryOf(*machine, 7), L"");
}

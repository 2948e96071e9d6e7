// The printer job book: an entry's jobs ending together, their percentage
// and consumption, and the file that carries them across a restart.

#include "FileWritesFail.h"
#include "LogCapture.h"
#include "Logger.h"
#include "PrinterEventFactory.h"
#include "PrinterJobBook.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace Events = QvORB::AdapterEvents;

namespace
{
// An image of length inches, half of it printed, with one ink.
Events::PrintingImageComplete Image(double length, double ink, bool canceled = false)
{
    // Later figures rest on this half: an image of 20 counts 10 as printed and, if canceled, 10 as
    // wastage.
    return PrinterEvents::Image(1, length, length / 2, {{"K", ink}}, canceled);
}

namespace fs = std::filesystem;

std::string Read(const fs::path& path)
{
    // Binary mode brings back zero bytes and line ends as they are, which comparing damaged files
    // needs. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrinterJobBookTest : public ::testing::Test
{
protected:
    std::wstring Path() const { return (scratch.Path() / "PrintBridgePrinting.xml").wstring(); }
    // Builds a new book on the same path, which reads the file as it stands at that moment. The
    // tests use this both as a restart and to look at the file while another book is still open.
    std::unique_ptr<CPrinterJobBook> Open() { return std::make_unique<CPrinterJobBook>(Path(), Logger::Initialise()); }

    CScratchFolder scratch;
};
} // namespace

TEST_F(PrinterJobBookTest, AnEntryEndsOnceItsLastJobEndedWithTheWorstOutcomeAndTheSums)
{
    auto book = Open();
    for (int16_t job : {1, 2, 3})
        book->Add(job, L"Q1");
    book->Add(9, L"Q9");
    book->AddImage(1, Image(20.0, 1.0));
    book->AddImage(3, Image(10.0, 0.5));
    book->SetPercent(2, 40);
    // Integer division over the entry's three jobs: (0 + 40 + 0) / 3 is 13. The images added to
    // jobs 1 and 3 do not raise their percentages.
    EXPECT_EQ(book->EntryPercent(L"Q1"), 13);

    // The jobs end in the order 3, 1, 2, which shows that neither number nor order decides when
    // the entry has ended.
    book->End(3, CPrinterJobBook::PRINTED, 11, L"Printed");
    book->End(1, CPrinterJobBook::PRINTED, 11, L"Printed");
    EXPECT_FALSE(book->AllEnded(L"Q1"));
    // An ended job counts as 100, so the entry stands at 240 / 3 = 80 while job 2 is still at 40.
    EXPECT_EQ(book->EntryPercent(L"Q1"), (100 + 40 + 100) / 3);
    book->End(2, CPrinterJobBook::FAILED, 4, L"Print Error");
    ASSERT_TRUE(book->AllEnded(L"Q1"));
    EXPECT_FALSE(book->AllEnded(L"Q9"));

    const CPrinterJobBook::SEntryEnd end = book->TakeEntryEnd(L"Q1");
    // One failed job outweighs two printed ones, and the status and its text come from that same
    // job.
    EXPECT_EQ(end.outcome, CPrinterJobBook::FAILED);
    EXPECT_EQ(end.status, 4);
    EXPECT_EQ(end.statusText, L"Print Error");
    EXPECT_EQ(end.jobs, 3);
    EXPECT_EQ(end.consumption.mediaLengths, (std::vector<double>{20.0, 10.0}));
    // Jobs 1 and 3 had one image of 2 copies each, and job 2 had none. Several images of one job
    // are not added up this way: the read-back test below expects 2 after two images.
    EXPECT_EQ(end.consumption.copiesPrinted, 2 + 2) << "each job's copies, summed";
    // The ink goes in as "K" and is kept under the name "Black".
    ASSERT_EQ(end.consumption.inkConsumptionTotal.names, std::vector<std::string>{"Black"});

    // The jobs start afresh: a reprint is a new end.
    EXPECT_FALSE(book->AllEnded(L"Q1"));
    EXPECT_EQ(book->JobCount(L"Q1"), 3);
    EXPECT_TRUE(book->Find(1)->consumption.mediaPrinted.empty());
}

TEST_F(PrinterJobBookTest, AnEntryOfManyCopiesSumsThemBeyondOneJobsSixteenBits)
{
    auto book = Open();
    for (int16_t job : {1, 2})
    {
        book->Add(job, L"Q1");
        Events::PrintingImageComplete image = Image(20.0, 1.0);
        // One job's 30000 fits in 16 bits, whose largest signed value is 32767, but the entry's
        // 60000 does not. The sum therefore needs a wider type than the job's own count.
        image.copiesPrinted = 30000;
        image.totalCopies = 30000;
        book->AddImage(job, image);
        book->End(job, CPrinterJobBook::PRINTED, 11, L"Printed");
    }
    // Also as the next book reads them back.
    for (const CPrinterJobBook::SEntryEnd& end : {Open()->TakeEntryEnd(L"Q1"), book->TakeEntryEnd(L"Q1")})
    {
        // The list in the loop is evaluated from left to right, so the second book reads the file
        // before this book takes its end and starts the jobs afresh. This book then answers from
        // memory, whatever the other one has written.
        EXPECT_EQ(end.consumption.copiesPrinted, 60000);
        EXPECT_EQ(end.consumption.totalCopies, 60000);
    }
}

TEST_F(PrinterJobBookTest, AJobDeletedOnThePrinterCountsUntilItsEntryEnded)
{
    auto book = Open();
    book->Add(1, L"Q1");
    book->Add(2, L"Q1");
    book->End(1, CPrinterJobBook::DELETED, 12, L"Deleted");
    // Marking does not remove the job yet. Its outcome is still needed for the entry, where
    // deleted outweighs the later canceled.
    book->MarkDeleted(1);
    book->End(2, CPrinterJobBook::CANCELED, 9, L"Canceled");
    EXPECT_EQ(book->TakeEntryEnd(L"Q1").outcome, CPrinterJobBook::DELETED);
    // Taking the entry's end drops the deleted job. Job 2 stays in the book, ready for a reprint.
    EXPECT_EQ(book->Find(1), nullptr);
    EXPECT_NE(book->Find(2), nullptr);
}

TEST_F(PrinterJobBookTest, ActiveReportsAndImportsAreCountedPerJob)
{
    auto book = Open();
    book->Add(1, L"Q1");
    book->Add(2, L"Q1");
    // PrintingEnded tells whether an active report was there to be ended. One PrintingBegun allows
    // one true answer, and after that the count is back at 0.
    EXPECT_FALSE(book->PrintingEnded(1)) << "never reported active";
    book->PrintingBegun(1);
    EXPECT_TRUE(book->AnyPrinting(L"Q1"));
    EXPECT_TRUE(book->PrintingEnded(1));
    EXPECT_FALSE(book->PrintingEnded(1));
    book->PrintingBegun(99);
    EXPECT_EQ(book->Find(99), nullptr) << "a job the book does not know stays unknown";

    book->MarkImported(2);
    // One imported job is not enough: the entry counts as imported once both of its jobs are.
    EXPECT_FALSE(book->AllImported(L"Q1"));
    book->MarkImported(1);
    EXPECT_TRUE(book->AllImported(L"Q1"));
}

TEST_F(PrinterJobBookTest, WhatAJobGatheredIsReadBackByTheNextBook)
{
    {
        auto book = Open();
        // The letter outside ASCII checks that entry names keep their characters on the way
        // through the file.
        book->Add(7, L"Q\u00e47");
        book->Add(8, L"Q8"); // nothing to keep: not written
        book->MarkImported(7);
        book->PrintingBegun(7);
        book->SetPercent(7, 55);
        book->AddImage(7, Image(20.0, 0.1, true));
        // A third has no exact decimal form, so it comes back unchanged only if the file holds
        // enough digits. The check further down compares it without a tolerance.
        book->AddImage(7, Image(12.5, 1.0 / 3));
        book->Add(9, L"Q9");
        book->End(9, CPrinterJobBook::FAILED, 4, L"Error");
    }
    const std::string file = [&] {
        std::ifstream in(scratch.Path() / "PrintBridgePrinting.xml");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Job 8 was added and nothing more, so its record says nothing that a new one would not.
    EXPECT_EQ(file.find("Id=\"8\""), std::string::npos) << file;

    auto book = Open();
    const CPrinterJobBook::SJob* job = book->Find(7);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->entry, L"Q\u00e47");
    EXPECT_TRUE(job->imported);
    EXPECT_EQ(job->active, 1);
    EXPECT_EQ(job->percent, 55);
    const InkMediaData& read = job->consumption;
    EXPECT_EQ(read.mediaLengths, (std::vector<double>{20.0, 12.5}));
    // Just the canceled image adds wastage, 20 less the 10 printed. The second image is also half
    // printed but adds none.
    EXPECT_EQ(read.imageMediaWastage, std::vector<double>{10.0});
    ASSERT_EQ(read.imageInkConsumption.size(), 2u);
    EXPECT_EQ(read.imageInkConsumption[1].values, std::vector<double>{1.0 / 3}) << "exact after the round trip";
    EXPECT_EQ(read.inkWastageTotal.names, std::vector<std::string>{"Black"});
    EXPECT_EQ(read.copiesPrinted, 2);
    EXPECT_EQ(read.mediaIntegrationId, "0");
    EXPECT_EQ(read.startTimes.front(), "2011-03-04 10:20:30");
    // The flag is false after an image that was not canceled, yet the canceled length of the
    // earlier one is kept.
    EXPECT_FALSE(read.canceled);
    EXPECT_DOUBLE_EQ(read.canceledMediaLength, 20.0);
    ASSERT_NE(book->Find(9), nullptr);
    EXPECT_EQ(book->Find(9)->outcome, CPrinterJobBook::FAILED);
    EXPECT_EQ(book->Find(9)->statusText, L"Error");
    // A record left out of the file is unknown to the next book. Find gives null, not a fresh job,
    // so callers have to check for it.
    EXPECT_EQ(book->Find(8), nullptr);
}

// What the book holds of a job, as far as its file carries it.
std::string Describe(const CPrinterJobBook::SJob* job)
{
    // A missing job gets a text as well, so the comparison below can treat absent and present jobs
    // alike.
    if (!job)
        return "none";
    std::ostringstream text;
    // Narrowing character by character is enough for the plain ASCII entry names used with this
    // function.
    text << std::string(job->entry.begin(), job->entry.end()) << " onPrinter=" << job->onPrinter
         << " imported=" << job->imported << " active=" << job->active << " percent=" << job->percent
         << " outcome=" << job->outcome << " status=" << job->status << " images=" << job->consumption.mediaLengths.size();
    return text.str();
}

TEST_F(PrinterJobBookTest, EveryKindOfChangeReachesTheFileAndABookReadBackGoesOnFromIt)
{
    // The steps run on one book and build on each other, so their order matters. Job 2, for
    // example, is marked deleted while it is still active, and it has to stay until its entry's
    // end is taken. A null function stands for a restart.
    const std::vector<std::pair<const char*, std::function<void(CPrinterJobBook&)>>> steps = {
        {"jobs added", [](CPrinterJobBook& book) { book.Add(1, L"Q1"), book.Add(2, L"Q2"), book.Add(3, L"Q3"); }},
        {"imported", [](CPrinterJobBook& book) { book.MarkImported(1); }},
        {"printing", [](CPrinterJobBook& book) { book.PrintingBegun(2); }},
        {"percent", [](CPrinterJobBook& book) { book.SetPercent(2, 40); }},
        {"image", [](CPrinterJobBook& book) { book.AddImage(3, Image(20.0, 0.5)); }},
        {"ended", [](CPrinterJobBook& book) { book.End(1, CPrinterJobBook::PRINTED, 11, L"Printed"); }},
        {"read back", nullptr},
        {"deleted", [](CPrinterJobBook& book) { book.MarkDeleted(2); }},
        {"moved to another entry", [](CPrinterJobBook& book) { book.Add(3, L"Q4"); }},
        {"printing ended", [](CPrinterJobBook& book) { book.PrintingEnded(2); }},
        {"entry of a deleted job ended", [](CPrinterJobBook& book) { book.TakeEntryEnd(L"Q2"); }},
        {"entry ended", [](CPrinterJobBook& book) { book.TakeEntryEnd(L"Q1"); }},
        {"read back", nullptr},
        {"removed", [](CPrinterJobBook& book) { book.Remove(3); }},
    };
    auto book = Open();
    for (const auto& [name, step] : steps)
    {
        if (!step)
        {
            // The new book reads the file before the assignment destroys the old one. The changes
            // must be in the file by then and cannot wait for the old book's end.
            book = Open();
            continue;
        }
        step(*book);
        // Opened while the first book is still alive, so what it finds was written by the step
        // itself.
        const auto reread = Open();
        for (int16_t job = 1; job <= 3; ++job)
        {
            // A record that holds nothing a fresh one would not is left out.
            const CPrinterJobBook::SJob* kept = book->Find(job);
            // A fresh record with the same entry is the measure for what must be in the file.
            // After the imported step, job 1 differs from it and must be written, while jobs 2 and
            // 3 are expected as "none".
            CPrinterJobBook::SJob fresh;
            fresh.entry = kept ? kept->entry : L"";
            const bool written = kept && Describe(kept) != Describe(&fresh);
            EXPECT_EQ(Describe(reread->Find(job)), written ? Describe(kept) : "none") << "job " << job << " after " << name;
        }
    }
}

TEST_F(PrinterJobBookTest, AFileThatCannotBeReadIsLoggedAndTheBookStartsEmpty)
{
    // Three ways to fail: XML cut off within a tag, text that is no XML, and well-formed XML with
    // another root element.
    for (const char* text : {"<PrinterJobs><Job Id=\"7\"", "not xml", "<Other/>"})
    {
        std::ofstream(scratch.Path() / "PrintBridgePrinting.xml") << text;
        // In place before Open, because the file is read while the book is being built.
        CLogCapture log;
        auto book = Open();
        EXPECT_EQ(book->Find(7), nullptr) << text;
        EXPECT_TRUE(log.Contains(L"could not be read")) << text;
    }
}

TEST_F(PrinterJobBookTest, ADamagedFileGivesTheJobsBeforeTheDamageAndIsKeptUnderAFreeName)
{
    {
        auto book = Open();
        book->Add(1, L"Q1");
        book->AddImage(1, Image(20.0, 1.0));
        book->Add(2, L"Q2");
        book->End(2, CPrinterJobBook::PRINTED, 11, L"Printed");
        // Puts a load mark into the file, which follows the jobs there. Losing the mark but not
        // the jobs can then be tested.
        book->BeginLoad(L"Q8");
    }
    const fs::path file = scratch.Path() / "PrintBridgePrinting.xml";
    const std::string whole = Read(file);
    const size_t second = whole.find("<Job Id=\"2\"");
    const size_t load = whole.find("<Load");
    // A missing mark would give npos, and the cut before it would then leave the file whole.
    ASSERT_NE(load, std::string::npos) << whole;
    const struct
    {
        std::string text;
        std::vector<int16_t> jobs;
        bool loading;
    } cases[] = {
        {whole.substr(0, second + 20), {1}, false},
        {whole.substr(0, load), {1, 2}, false},
        {whole.substr(0, whole.size() - 4), {1, 2}, true},
        {whole.substr(0, second) + std::string(4, '\0') + whole.substr(second), {1}, false},
        {"", {}, false},
    };
    CLogCapture log(0);
    int copies = 0;
    for (const auto& damaged : cases)
    {
        std::ofstream(file, std::ios::trunc | std::ios::binary) << damaged.text;
        // Follows the book's choice of a free name: the first copy ends in ".bad", the next in
        // ".bad.1", then ".bad.2".
        const std::string copy = file.string() + ".bad" + (copies ? "." + std::to_string(copies) : "");
        ++copies;
        // The second opening must find the same jobs, so the first has to leave a usable file
        // behind. If the second one set another copy aside, the next case would find its expected
        // name taken.
        for (bool reopened : {false, true})
        {
            auto book = Open();
            for (int16_t job : {1, 2})
            {
                const bool kept = std::count(damaged.jobs.begin(), damaged.jobs.end(), job) > 0;
                EXPECT_EQ(book->Find(job) != nullptr, kept) << job << (reopened ? " reopened: " : ": ") << damaged.text;
            }
            if (const CPrinterJobBook::SJob* first = book->Find(1))
            {
                EXPECT_EQ(first->consumption.mediaLengths, std::vector<double>{20.0}) << damaged.text;
            }
            EXPECT_EQ(book->Loading(L"Q8"), damaged.loading) << damaged.text;
        }
        EXPECT_EQ(Read(copy), damaged.text) << "the damaged file is kept, no earlier copy replaced";
        EXPECT_TRUE(log.Contains(L"could not be read whole")) << damaged.text;
    }
}

TEST_F(PrinterJobBookTest, AFolderWhereTheFileShouldBeIsMovedAsideAndTheBookIsSaved)
{
    const fs::path file = scratch.Path() / "PrintBridgePrinting.xml";
    // A folder under the file's name cannot be opened as a file, and it would block every save
    // until it is moved.
    fs::create_directory(file);
    {
        CLogCapture log(0);
        auto book = Open();
        EXPECT_TRUE(log.Contains(L"could not be read whole"));
        book->Add(3, L"Q3");
        // Gives job 3 something to keep. A job that was merely added is not written, and the last
        // check would then find nothing.
        book->MarkImported(3);
    }
    EXPECT_TRUE(fs::is_directory(file.string() + ".bad"));
    EXPECT_NE(Open()->Find(3), nullptr);
}

TEST_F(PrinterJobBookTest, ChangesWhoseWriteFailedAreWrittenByTheNextWriteThroughOrWhenTheBookGoes)
{
    CLogCapture log(0);
    {
        auto book = Open();
        // Changes made from here on stay in memory. ReleaseSaves ends the hold and returns the
        // number that WriteThrough needs to bring them to the file.
        book->HoldSaves();
        book->Add(7, L"Q7");
        book->MarkImported(7);
        const uint64_t saves = book->ReleaseSaves();
        {
            // Writes fail for as long as this object lives, which is until the end of the inner
            // block.
            CFileWritesFail full;
            book->WriteThrough(saves);
        }
        EXPECT_TRUE(log.Contains(L"could not be written"));
        // The same number is used again. The failed write must have left the changes marked as
        // unwritten, or this call would have nothing to do.
        book->WriteThrough(saves);
        EXPECT_NE(Open()->Find(7), nullptr) << "written by the next write through";

        // Declared after the book and therefore destroyed before it. The write at End fails, and
        // writes work again by the time the book's destructor runs.
        CFileWritesFail full;
        book->End(7, CPrinterJobBook::PRINTED, 11, L"Printed");
    }
    ASSERT_NE(Open()->Find(7), nullptr);
    EXPECT_EQ(Open()->Find(7)->outcome, CPrinterJobBook::PRINTED) << "written when the book went";
}

TEST_F(PrinterJobBookTest, HeldChangesReachTheFileAtTheirWriteThroughAndOneWriteCarriesThemAll)
{
    auto book = Open();
    book->Add(1, L"Q1");
    book->Add(2, L"Q2");
    book->HoldSaves();
    book->PrintingBegun(1);
    const uint64_t first = book->ReleaseSaves();
    book->HoldSaves();
    book->PrintingBegun(2);
    const uint64_t second = book->ReleaseSaves();
    EXPECT_EQ(Open()->Find(1), nullptr) << "nothing written while held";

    // A write carries the whole book, so job 1's change from the first hold goes to the file along
    // with job 2's.
    book->WriteThrough(second);
    auto reread = Open();
    ASSERT_NE(reread->Find(1), nullptr);
    ASSERT_NE(reread->Find(2), nullptr);
    EXPECT_EQ(reread->Find(2)->active, 1);
    // The earlier changes went with the later write.
    std::filesystem::remove(scratch.Path() / "PrintBridgePrinting.xml");
    // With the file gone, another write would show as a new file. These changes are already
    // written, so the call does nothing.
    book->WriteThrough(first);
    EXPECT_EQ(Open()->Find(1), nullptr);
    // Without a hold every change is written at once.
    book->PrintingBegun(1);
    // The count includes the report made under the first hold: 1 and 1 give 2. The file is also
    // complete again although it had been removed.
    EXPECT_EQ(Open()->Find(1)->active, 2);
}

TEST_F(PrinterJobBookTest, AnEndStaysInTheFileUntilConfirmedAndLaterEndsNeverTakeItsNumber)
{
    auto book = Open();
    book->Add(1, L"Q1");
    book->Add(2, L"Q2");
    book->BeginLoad(L"Q1");
    book->AddImage(1, Image(20.0, 1.0));
    book->End(1, CPrinterJobBook::PRINTED, 11, L"Printed");
    const CPrinterJobBook::SEntryEnd first = book->TakeEntryEnd(L"Q1");
    // The load was still marked when the end was taken. The end carries that fact from here on,
    // and the entry's own mark is cleared.
    EXPECT_TRUE(first.cutShort) << "the load mark goes with the end";
    EXPECT_FALSE(book->Loading(L"Q1"));
    book->End(2, CPrinterJobBook::FAILED, 4, L"Print Error");
    const CPrinterJobBook::SEntryEnd second = book->TakeEntryEnd(L"Q2");
    EXPECT_NE(first.number, second.number);
    // Confirming goes by number, so this drops the second end and leaves the first, older one in
    // the file.
    book->ConfirmEnd(second.number);

    // Acts as a restart: what follows comes from the file and no longer from the first book's
    // memory.
    book = Open();
    std::vector<CPrinterJobBook::SEntryEnd> ends = book->UnconfirmedEnds();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].number, first.number);
    EXPECT_EQ(ends[0].entry, L"Q1");
    EXPECT_EQ(ends[0].outcome, CPrinterJobBook::PRINTED);
    EXPECT_EQ(ends[0].status, 11);
    EXPECT_EQ(ends[0].statusText, L"Printed");
    EXPECT_EQ(ends[0].jobs, 1);
    EXPECT_TRUE(ends[0].cutShort);
    EXPECT_EQ(ends[0].consumption.mediaPrinted, std::vector<double>{10.0});
    EXPECT_EQ(book->Find(1), nullptr) << "its job started afresh, with nothing to keep";

    book->Add(1, L"Q1");
    book->End(1, CPrinterJobBook::CANCELED, 9, L"Canceled");
    // The new book must go on counting above the ends it read back, even though the entry and the
    // job are the same as before.
    EXPECT_GT(book->TakeEntryEnd(L"Q1").number, first.number);
    // Were the number used twice, this would confirm the new end as well. The canceled one has to
    // remain.
    book->ConfirmEnd(first.number);
    ends = Open()->UnconfirmedEnds();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].outcome, CPrinterJobBook::CANCELED);
}

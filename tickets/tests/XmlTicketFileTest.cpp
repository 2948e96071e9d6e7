/*
 * Drives tickets kept in XML files through the STICKET function table and checks both the values
 * they hand back and the bytes, modes and names they leave on disk. Each test works in a folder of
 * its own; a FileTicket opens a ticket on a path there, and the end of its scope destroys the
 * ticket, which saves pending changes. Tests therefore often write in an inner block and then
 * compare the file, or open a second FileTicket to show that the values came from disk. The free
 * helpers read, write and edit files behind the ticket's back to stage outside changes.
 */
#include "FileWritesFail.h"
#include "LogCapture.h"
#include "ticket/STicket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Gives an empty string for an absent file as well as for an empty one, so an empty result does
// not prove that the file exists.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// caller goes on. An existing file is truncated in place, keeps its mode and is reached through a
// symbolic link.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces a file the way an editor or another program does, seen on disk
// as a later change.
void EditFile(const fs::path& path, const std::string& bytes)
{
    // The file must exist already: the new time is counted from its old one, and
    // fs::last_write_time throws when there is none.
    const fs::file_time_type before = fs::last_write_time(path);
    const fs::path edited = path.string() + ".edited";
    WriteFile(edited, bytes);
    // Two writes shortly after each other could carry the same time stamp. Ten seconds past the
    // old time makes the change visible without a wait in the test.
    fs::last_write_time(edited, before + std::chrono::seconds(10));
    // The rename swaps the whole file in one step, so a ticket sees either the old or the new
    // content. The result is a new file with a mode of its own, not the old one's.
    fs::rename(edited, path);
}

// Masks off the file type and keeps the permission bits: a regular file's 0100640 gives 0640. stat
// follows links, so a link gives its target's mode; a path that cannot be examined gives 0.
unsigned ModeOf(const fs::path& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Lists one level only, folders and links included. A set is used because the directory iterator
// promises no order.
std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The body's lines must bring their own tab and line end, as the wrapper adds only the declaration
// and the root element.
std::string Xml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n" + body + "</ticket>\n";
}

std::string Expected(const char* name)
{
    return ReadFile(fs::path(TEST_DATA_DIR) / name);
}

// One file ticket, opened on a path of the test's own folder.
class FileTicket
{
public:
    explicit FileTicket(const fs::path& path) : m_ticket(STICKET::Create(path.c_str())) {}
    ~FileTicket() { Close(); }
    // Tests call this to save at a chosen moment. The destructor then calls Destroy a second time
    // on the same member, so Destroy has to accept the handle as its first call left it.
    void Close() { STICKET::Destroy(m_ticket); }

    // What value points to depends on the type: a number for the numeric types, the characters
    // themselves for PT_STRING, a BIN_STRING for PT_BINSTRING. For PT_PVOID the pointer is itself
    // the value, and PT_NULL with nullptr removes the key.
    bool Set(KEY key, PARAM_TYPE type, const void* value, int pos = POS_NONE)
    {
        return m_ticket->pfnSSetParameter(m_ticket->hSTicket, key, type, value, pos);
    }
    bool SetInt(KEY key, int value, int pos = POS_NONE) { return Set(key, PT_INT, &value, pos); }
    bool SetDouble(KEY key, double value) { return Set(key, PT_DOUBLE, &value); }
    bool SetString(KEY key, const std::string& value, int pos = POS_NONE) { return Set(key, PT_STRING, value.c_str(), pos); }
    // Here value is the place for the result: a const char* variable for PT_STRING, a size_t for
    // the element count with PT_ARRAY. PT_NULL with nullptr only asks whether the key exists.
    bool Get(KEY key, PARAM_TYPE type, void* value, int pos = POS_NONE)
    {
        return m_ticket->pfnSGetParameter(m_ticket->hSTicket, key, type, value, pos);
    }
    // Absent and unreadable values both come back as -999, so no test may store that number and
    // expect to tell them apart.
    int GetInt(KEY key)
    {
        int value = -999;
        return Get(key, PT_INT, &value) ? value : -999;
    }
    // Copies the text into a std::string, so the result does not depend on the ticket's life. The
    // marker keeps a missing key apart from a stored empty text.
    std::string GetString(KEY key, int pos = POS_NONE)
    {
        const char* value = nullptr;
        return Get(key, PT_STRING, &value, pos) ? value : "<none>";
    }
    bool Exists(KEY key) { return Get(key, PT_NULL, nullptr); }
    bool Op(STICKET_OP operation, void* option = nullptr)
    {
        return m_ticket->pfnSOperation(m_ticket->hSTicket, operation, option);
    }
    // The preset 12345 shows up in a failed comparison if the operation leaves size unwritten,
    // where a preset of 0 would pass for an empty ticket.
    unsigned Size(STICKET_OP operation = STICKET_OP_SIZE)
    {
        unsigned size = 12345;
        Op(operation, &size);
        return size;
    }

private:
    HSTICKET_ACCESS m_ticket;
};

// Gives each test a folder named after it. The folder is cleared at the start and not at the end,
// so the files of a run stay on disk until the same test runs again.
class XmlTicketFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the test's name is used, not the suite's, so another suite with the same
        // TEST_WORK_DIR must not reuse a name from here.
        m_folder = fs::path(TEST_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files of an earlier run would break the tests that expect an absent file or an exact set
        // of names.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    fs::path File(const char* name = "ticket.xml") const { return m_folder / name; }

    fs::path m_folder;
};

TEST_F(XmlTicketFileTest, WritesConfigurationKeysByteForByte)
{
    {
        FileTicket ticket(File());
        // Set in another order than the file's: keys are written sorted.
        ticket.SetInt("Log/Level", -3);
        ticket.SetInt("Listener/SleepTimeBetweenReads", 1);
        ticket.SetString("DownloadPath/Path", "/srv/connector/download");
        ticket.SetString("Agent/SenderID", "DOR Urezizezo");
        ticket.SetInt("Listener/Port", 8010);
        ticket.SetInt("Log/JMF", 2);
        ticket.SetString("Agent/Name", "Test Agent");
        EXPECT_FALSE(fs::exists(File())) << "nothing is written before a flush or release";
    }
    // The ticket was destroyed at the end of the block above, and that is what wrote the file.
    EXPECT_EQ(ReadFile(File()), Expected("configuration-expected.xml"));
    EXPECT_EQ(NamesIn(m_folder), std::set<std::string>{"ticket.xml"}) << "no temporary file is left";

    FileTicket reopened(File());
    EXPECT_EQ(reopened.GetInt("Listener/Port"), 8010);
    EXPECT_EQ(reopened.GetString("Agent/SenderID"), "DOR Urezizezo");
}

TEST_F(XmlTicketFileTest, WritesEveryValueTypeByteForByteAndReadsItBack)
{
    const TICKET_U64 big = std::numeric_limits<TICKET_U64>::max();
    // This is -(2^53 + 1), which a double cannot hold: a detour through double would give
    // -9007199254740992 and fail the comparison after the reload.
    const TICKET_I64 beyondDouble = -9007199254740993LL;
    // Lies above the largest 32-bit signed value, 2147483647, so any step through int would change
    // it.
    const unsigned int unsignedValue = 4000000000u;
    // The length is passed because the first byte is a NUL, where a plain C string would end. The
    // other two bytes are one that is not valid UTF-8 and one that is XML markup.
    const std::string bytes("\0\xFF<", 3);
    const BIN_STRING byteView(bytes);
    const BIN_STRING noBytes;
    {
        FileTicket ticket(File());
        ticket.Set("Numbers/Big", PT_U64, &big);
        ticket.SetDouble("Numbers/Double", 2.5);
        ticket.SetDouble("Numbers/Engineering", 12345678.9);
        ticket.SetDouble("Numbers/Half", 0.5);
        ticket.Set("Numbers/Int64", PT_I64, &beyondDouble);
        ticket.SetDouble("Numbers/Large", 1e10);
        // Infinity goes in, but NaN comes out after the reload, as checked below: the file does
        // not tell the two apart.
        ticket.SetDouble("Numbers/NaN", std::numeric_limits<double>::infinity());
        ticket.SetDouble("Numbers/Three", 3.0);
        ticket.Set("Numbers/Unsigned", PT_U32, &unsignedValue);
        // Each POS_ADD appends to the same key, so the three calls build an array with positions 0
        // to 2, which must come back in this order.
        ticket.SetString("QZ/URL", "http://a.example/q?x=1&y=\"2\"", POS_ADD);
        ticket.SetString("QZ/URL", "", POS_ADD);
        ticket.SetString("QZ/URL", " padded ", POS_ADD);
        ticket.Set("Texts/Bytes", PT_BINSTRING, &byteView);
        ticket.SetString("Texts/Controls", "a\tb\r\nc\\d");
        ticket.SetString("Texts/Markup", "<b> &amp; </b>");
        ticket.Set("Texts/NoBytes", PT_BINSTRING, &noBytes);
        ticket.SetString("Texts/Spaces", "a    b");
        ticket.SetString("Texts/Utf8", "caf\xC3\xA9");
        // A pointer means nothing to a later process, so it stays out of the file; the reopened
        // ticket must not know the key.
        void* pointer = &ticket;
        ticket.Set("Pointer", PT_PVOID, pointer);
    }
    EXPECT_EQ(ReadFile(File()), Expected("all-types-expected.xml"));

    FileTicket reopened(File());
    TICKET_U64 u64 = 0;
    EXPECT_TRUE(reopened.Get("Numbers/Big", PT_U64, &u64));
    EXPECT_EQ(u64, big);
    TICKET_I64 i64 = 0;
    EXPECT_TRUE(reopened.Get("Numbers/Int64", PT_I64, &i64));
    EXPECT_EQ(i64, beyondDouble);
    unsigned int u32 = 0;
    EXPECT_TRUE(reopened.Get("Numbers/Unsigned", PT_U32, &u32));
    EXPECT_EQ(u32, unsignedValue);
    double d = 0;
    EXPECT_TRUE(reopened.Get("Numbers/Engineering", PT_DOUBLE, &d));
    EXPECT_EQ(d, 12345678.9);
    EXPECT_TRUE(reopened.Get("Numbers/NaN", PT_DOUBLE, &d));
    // NaN compares unequal to everything, itself included, so EXPECT_EQ cannot be used here.
    EXPECT_TRUE(std::isnan(d));
    // Set as a double and asked for as an int, 3.0 comes back as 3.
    EXPECT_EQ(reopened.GetInt("Numbers/Three"), 3);
    size_t count = 0;
    EXPECT_TRUE(reopened.Get("QZ/URL", PT_ARRAY, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(reopened.GetString("QZ/URL", 0), "http://a.example/q?x=1&y=\"2\"");
    EXPECT_EQ(reopened.GetString("QZ/URL", 1), "");
    EXPECT_EQ(reopened.GetString("QZ/URL", 2), " padded ");
    BIN_STRING view;
    EXPECT_TRUE(reopened.Get("Texts/Bytes", PT_BINSTRING, &view));
    EXPECT_EQ(view.str(), bytes);
    EXPECT_TRUE(reopened.Get("Texts/NoBytes", PT_BINSTRING, &view));
    EXPECT_EQ(view.size, 0u);
    EXPECT_EQ(reopened.GetString("Texts/Markup"), "<b> &amp; </b>");
    EXPECT_FALSE(reopened.Exists("Pointer"));
}

TEST_F(XmlTicketFileTest, StringsSurviveAWriteAndReloadByteForByte)
{
    // The texts are ones that XML or an escaping scheme could alter: outer and repeated blanks,
    // markup, control characters. The backslash followed by x41 must return as those four
    // characters and not as the letter A, and 1.#QNAN, which the reader takes as NaN in a double,
    // must stay text.
    const std::string values[] = {"",     " ",      "  ",        " lead", "trail ", "a  b  c",
                                  "\\",   "\\x41",  "\t\r\n",    "caf\xC3\xA9 \xE2\x82\xAC",
                                  "<>&\"", "1.#QNAN", std::string("nul\0byte", 8)};
    {
        FileTicket ticket(File());
        for (const std::string& value : values)
            ticket.SetString("S/Value", value, POS_ADD);
        // A lone blank is also tried as bytes, since the reader drops unescaped text made only of
        // blanks.
        const BIN_STRING blank(" ", 1);
        ticket.Set("S/Blank", PT_BINSTRING, &blank);
    }
    FileTicket reopened(File());
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
    {
        // A string value ends at its first NUL, as stored.
        const std::string expected = values[i].c_str();
        EXPECT_EQ(reopened.GetString("S/Value", static_cast<int>(i)), expected) << i;
    }
    BIN_STRING blank;
    EXPECT_TRUE(reopened.Get("S/Blank", PT_BINSTRING, &blank));
    EXPECT_EQ(blank.str(), " ");
}

TEST_F(XmlTicketFileTest, ReadsAForeignLayoutIntoScalarsAndArrays)
{
    // The root is not named ticket, so config becomes part of each key. The two QZ elements with
    // one URL each add up to an array of two under a single key, and the blanks around 4 do not
    // disturb the number.
    WriteFile(File(), "<?xml version=\"1.0\"?>\n<config>\n  <Log><Level type=\"int\"> 4 </Level></Log>\n"
                      "  <QZ><URL type=\"string\">a</URL></QZ><QZ><URL type=\"string\">b</URL></QZ>\n"
                      "  <One><Item type=\"string\">x</Item></One>\n</config>\n");
    FileTicket ticket(File());
    EXPECT_EQ(ticket.GetInt("config/Log/Level"), 4);
    size_t count = 0;
    EXPECT_TRUE(ticket.Get("config/QZ/URL", PT_ARRAY, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ticket.GetString("config/QZ/URL", 1), "b");
    EXPECT_EQ(ticket.GetString("config/One/Item"), "x") << "one leaf reads as a scalar";
}

TEST_F(XmlTicketFileTest, AbsentFileReadsEmptyAndAnEmptyTicketRemovesItsFile)
{
    {
        FileTicket ticket(File());
        EXPECT_EQ(ticket.Size(), 0u);
        EXPECT_FALSE(ticket.Exists("Listener/Port"));
    }
    EXPECT_FALSE(fs::exists(File())) << "reading creates nothing";

    {
        FileTicket ticket(File());
        ticket.SetInt("Listener/Port", 8010);
    }
    ASSERT_TRUE(fs::exists(File()));
    {
        // Setting PT_NULL takes out the only value, so the save at the end of the block has
        // nothing left to write.
        FileTicket ticket(File());
        ticket.Set("Listener/Port", PT_NULL, nullptr);
    }
    EXPECT_FALSE(fs::exists(File())) << "a ticket whose values were all removed deletes its file";

    // Clearing never reads the file: its values are replaced unseen.
    WriteFile(File(), Expected("configuration-expected.xml"));
    {
        FileTicket ticket(File());
        EXPECT_TRUE(ticket.Op(STICKET_OP_CLEAR));
        // The cached size counts what is in memory and loads nothing, so 0 shows the effect of the
        // clear alone.
        EXPECT_EQ(ticket.Size(STICKET_OP_CACHED_SIZE), 0u);
    }
    EXPECT_FALSE(fs::exists(File()));

    // An empty array is no value either; pointers are values that are not written.
    {
        FileTicket ticket(File());
        ticket.SetInt("Array", 1, 5);
        void* pointer = &ticket;
        ticket.Set("Pointer", PT_PVOID, pointer);
    }
    // The pointer still counts as a value, so the file is not deleted. As neither it nor the empty
    // array is written, only the empty root remains.
    EXPECT_EQ(ReadFile(File()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket/>\n");
}

TEST_F(XmlTicketFileTest, FlushWritesOnlyWhenDirtyAndOldEnough)
{
    FileTicket ticket(File());
    EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH));
    EXPECT_FALSE(fs::exists(File())) << "a clean ticket writes nothing";

    ticket.SetInt("Log/Level", 3);
    // The option is the least age a change must have to be written. A change made a moment ago is
    // younger than 3600, so the flush succeeds without writing; with -1 below, any age is enough.
    int hour = 3600;
    EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH, &hour));
    EXPECT_FALSE(fs::exists(File())) << "dirty for less than the age";
    int past = -1;
    EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH, &past));
    EXPECT_TRUE(fs::exists(File()));

    // A refused change still marks the ticket dirty: the next flush rewrites.
    fs::remove(File());
    EXPECT_FALSE(ticket.SetInt("Other", 1, 7));
    EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH));
    FileTicket reopened(File());
    // The file was deleted behind the ticket, yet the value is back: a vanished file is not taken
    // as an edit that removes the values in memory.
    EXPECT_EQ(reopened.GetInt("Log/Level"), 3);
}

TEST_F(XmlTicketFileTest, PartialModeLoadsOnlyItsKeysUntilAnotherIsRead)
{
    WriteFile(File(), Expected("configuration-expected.xml"));
    FileTicket ticket(File());
    // The list of keys ends with nullptr.
    KEY partial[] = {"Log/Level", nullptr};
    EXPECT_TRUE(ticket.Op(STICKET_OP_SET_PARTIAL, partial));
    EXPECT_EQ(ticket.Size(STICKET_OP_CACHED_SIZE), 0u);
    EXPECT_EQ(ticket.GetInt("Log/Level"), -3);
    EXPECT_EQ(ticket.Size(STICKET_OP_CACHED_SIZE), 1u);

    // This key is not in the partial list, so reading it loads the whole file, and the cached size
    // goes from 1 to all 7 values.
    EXPECT_EQ(ticket.GetInt("Listener/Port"), 8010);
    EXPECT_EQ(ticket.Size(STICKET_OP_CACHED_SIZE), 7u);

    EXPECT_TRUE(ticket.Op(STICKET_OP_RELEASE));
    EXPECT_EQ(ticket.Size(STICKET_OP_CACHED_SIZE), 0u);
    EXPECT_EQ(ticket.GetInt("Log/Level"), -3);
    EXPECT_EQ(ticket.Size(STICKET_OP_CACHED_SIZE), 1u) << "a release returns to partial mode";

    // This list takes Log/Level out of the partial keys instead of adding it. None are left, so
    // the next size counts the whole file.
    KEY removal[] = {"", "Log/Level", nullptr};
    EXPECT_TRUE(ticket.Op(STICKET_OP_SET_PARTIAL, removal));
    EXPECT_EQ(ticket.Size(), 7u) << "no partial keys left: everything loads";
}

TEST_F(XmlTicketFileTest, StringsHandedOutLiveAsLongAsTheTicket)
{
    FileTicket ticket(File());
    ticket.SetString("Agent/Name", "first");
    const char* first = nullptr;
    ASSERT_TRUE(ticket.Get("Agent/Name", PT_STRING, &first));
    ticket.SetString("Agent/Name", "second");
    // The release saves the change and empties the cache. The text behind first has by then been
    // both overwritten and released, so the ticket must hold on to it until it is destroyed.
    EXPECT_TRUE(ticket.Op(STICKET_OP_RELEASE));
    EXPECT_STREQ(first, "first");
    EXPECT_EQ(ticket.GetString("Agent/Name"), "second");
}

TEST_F(XmlTicketFileTest, OperationsOfTheIdentityAndRefusedOnes)
{
    FileTicket ticket(File());
    STICKET_OPTION_WHOAMI who{};
    EXPECT_TRUE(ticket.Op(STICKET_OP_WHOAMI2, &who));
    EXPECT_EQ(who.hMTicketAccess, nullptr);
    // A file ticket has no access handle behind it and reports -2 for both type and ID. The struct
    // starts zeroed, so these numbers must come from the operation.
    EXPECT_EQ(who.ticketType, -2);
    EXPECT_EQ(who.ticketID, -2);
    HSTICKET_INSTANCE instance = nullptr;
    EXPECT_TRUE(ticket.Op(STICKET_OP_GETINSTANCE, &instance));
    EXPECT_EQ(instance, hSTicketInstance);
    EXPECT_FALSE(ticket.Op(STICKET_OP_CLOSE_NOTIF));
    EXPECT_FALSE(ticket.Op(STICKET_OP_WHOAMI_XXX));
    EXPECT_FALSE(ticket.Op(static_cast<STICKET_OP>(13)));
    // Refused because no option is passed, which leaves no place to put the size.
    EXPECT_FALSE(ticket.Op(STICKET_OP_SIZE));
}

TEST_F(XmlTicketFileTest, FailedSaveKeepsTheOldFileAndTheChanges)
{
    WriteFile(File(), Expected("configuration-expected.xml"));
    CLogCapture log(0);
    {
        FileTicket ticket(File());
        ticket.SetInt("Listener/Port", 9000);
        {
            // File writes fail while this object lives; the inner block ends before the flush that
            // has to succeed.
            CFileWritesFail full;
            EXPECT_FALSE(ticket.Op(STICKET_OP_FLUSH));
            // A release normally empties the cache. It has to refuse when the save fails, or the
            // 9000 would be lost.
            EXPECT_FALSE(ticket.Op(STICKET_OP_RELEASE));
        }
        EXPECT_EQ(ReadFile(File()), Expected("configuration-expected.xml"));
        EXPECT_EQ(NamesIn(m_folder), std::set<std::string>{"ticket.xml"}) << "the temporary file is removed";
        EXPECT_TRUE(log.Contains(L"is not saved")) << "failures are logged at level 0";
        EXPECT_EQ(ticket.GetInt("Listener/Port"), 9000) << "the change stays in memory";
        EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH)) << "still dirty: the next flush retries";
    }
    FileTicket reopened(File());
    EXPECT_EQ(reopened.GetInt("Listener/Port"), 9000);
    EXPECT_EQ(reopened.GetString("Agent/Name"), "Test Agent");
    reopened.Close();

    // Destroyed while the file cannot be written: the old file stays and
    // the loss of the changes is logged.
    const std::string saved = ReadFile(File());
    {
        FileTicket ticket(File());
        ticket.SetInt("Listener/Port", 9001);
        // Declared after the ticket, this object would be destroyed first at the end of the block,
        // and the ticket's last save would then succeed. The explicit Close makes that save run
        // while writes still fail.
        CFileWritesFail full;
        ticket.Close();
    }
    EXPECT_EQ(ReadFile(File()), saved);
    EXPECT_TRUE(log.Contains(L"destroyed with changes that could not be saved"));
}

TEST_F(XmlTicketFileTest, SaveKeepsTheModeOfTheFileItReplacesAndMakesNewFilesPrivate)
{
    // The process's umask plays no part.
    const mode_t oldMask = umask(0);
    // With 0400 the file itself cannot be written by an ordinary user. The save still works
    // because it puts a new file in the old one's place, which takes write permission on the
    // folder only.
    for (const unsigned mode : {0600u, 0640u, 0644u, 0400u})
    {
        WriteFile(File(), Expected("configuration-expected.xml"));
        fs::permissions(File(), static_cast<fs::perms>(mode));
        {
            FileTicket ticket(File());
            ticket.SetInt("Listener/Port", 9000);
            EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH));
        }
        EXPECT_EQ(ModeOf(File()), mode) << std::oct << mode;
        // Each round needs a freshly made file, and after the last one the name must be free so
        // that the ticket below creates a new file.
        fs::remove(File());
    }
    // A link planted where a fixed temporary name would be is never written
    // through.
    const fs::path outside = m_folder / "outside.txt";
    WriteFile(outside, "untouched");
    fs::create_symlink(outside, File("ticket.xml.tmp"));
    {
        FileTicket ticket(File());
        ticket.SetString("DB/Password", "secret");
    }
    // The mask belongs to the whole process, so later tests would inherit 0. Only EXPECT checks
    // stand before this line, because a failed ASSERT would return without restoring it.
    umask(oldMask);
    EXPECT_EQ(ModeOf(File()), 0600u) << "a new file may hold secrets";
    EXPECT_EQ(ReadFile(outside), "untouched");
    EXPECT_EQ(NamesIn(m_folder), (std::set<std::string>{"outside.txt", "ticket.xml", "ticket.xml.tmp"}));
}

TEST_F(XmlTicketFileTest, SaveThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink)
{
    fs::create_directories(m_folder / "kept");
    const fs::path target = m_folder / "kept" / "ticket.xml";
    WriteFile(target, Xml("\t<A type=\"int\">1</A>\n"));
    // Differs from the 0600 of a new file, so finding 0640 afterwards shows that the mode was
    // taken from the link's target.
    fs::permissions(target, static_cast<fs::perms>(0640));
    fs::create_symlink(target, File());
    {
        FileTicket ticket(File());
        EXPECT_EQ(ticket.GetInt("A"), 1);
        ticket.SetInt("A", 2);
        EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH));
    }
    EXPECT_TRUE(fs::is_symlink(File())) << "the link stays";
    EXPECT_EQ(ModeOf(target), 0640u);
    // A temporary file could be left beside the link or beside its target, so both folders are
    // checked.
    EXPECT_EQ(NamesIn(m_folder), (std::set<std::string>{"kept", "ticket.xml"}));
    EXPECT_EQ(NamesIn(m_folder / "kept"), (std::set<std::string>{"ticket.xml"}));
    WriteFile(target, Xml("\t<A type=\"int\">3</A>\n"));
    FileTicket reopened(File());
    EXPECT_EQ(reopened.GetInt("A"), 3) << "an edit of the target is what the link reads";
}

TEST_F(XmlTicketFileTest, EditOnDiskSurvivesTheTicketsNextSave)
{
    WriteFile(File(), Xml("\t<A type=\"int\">1</A>\n\t<B type=\"int\">2</B>\n\t<C type=\"int\">3</C>\n"
                          "\t<D type=\"int\">4</D>\n"));
    FileTicket ticket(File());
    // The ticket has to load the file before the edit below, so that it can tell later what
    // changed on disk since then.
    EXPECT_EQ(ticket.GetInt("A"), 1);
    ticket.SetInt("A", 10);
    ticket.Set("D", PT_NULL, nullptr);
    // Meanwhile somebody changes A and B, removes C and adds E.
    EditFile(File(), Xml("\t<A type=\"int\">100</A>\n\t<B type=\"int\">20</B>\n\t<D type=\"int\">4</D>\n"
                         "\t<E type=\"string\">new</E>\n"));
    // The flush finds the file changed since the load and merges three states: the one loaded, the
    // ticket's own changes and the one on disk.
    ASSERT_TRUE(ticket.Op(STICKET_OP_FLUSH));
    // A was changed on both sides and the ticket's 10 beats 100; B comes from disk as 20; C was
    // removed on disk; D is still on disk but was removed by the ticket. The -999 is GetInt's
    // answer for an absent key.
    const struct
    {
        KEY key;
        int value;
    } expected[] = {{"A", 10}, {"B", 20}, {"C", -999}, {"D", -999}};
    for (const auto& e : expected)
        EXPECT_EQ(ticket.GetInt(e.key), e.value) << e.key << ": the ticket's own change wins, others come from disk";
    EXPECT_EQ(ticket.GetString("E"), "new");
    FileTicket reopened(File());
    for (const auto& e : expected)
        EXPECT_EQ(reopened.GetInt(e.key), e.value) << e.key;
    EXPECT_EQ(reopened.GetString("E"), "new");
    reopened.Close();

    // Two tickets on one file: neither loses the other's change.
    FileTicket other(File());
    other.SetInt("F", 6);
    ticket.SetInt("G", 7);
    // The order matters: after this save the file holds F, which the other ticket has not seen, so
    // its flush must take F in before it adds G.
    EXPECT_TRUE(other.Op(STICKET_OP_FLUSH));
    EXPECT_TRUE(ticket.Op(STICKET_OP_FLUSH));
    FileTicket both(File());
    EXPECT_EQ(both.GetInt("F"), 6);
    EXPECT_EQ(both.GetInt("G"), 7);
    EXPECT_EQ(both.GetInt("A"), 10);
}

TEST_F(XmlTicketFileTest, DamagedOrEmptiedEditLeavesTheValuesInMemory)
{
    const std::string damaged = "<ticket><A type=\"int\">99</A><B";
    // The second round finds the first round's ticket.xml.bad still there, so a copy made for the
    // emptied file would appear as ticket.xml.bad.1.
    for (const std::string& edit : {damaged, std::string()})
    {
        WriteFile(File(), Xml("\t<A type=\"int\">1</A>\n\t<B type=\"int\">2</B>\n"));
        {
            FileTicket ticket(File());
            ticket.SetInt("C", 3);
            // The edit comes while the change to C is pending, so the save at the end of the block
            // meets it. Not even the readable A of 99 is taken from the damaged text: A stays 1.
            EditFile(File(), edit);
        }
        FileTicket reopened(File());
        EXPECT_EQ(reopened.GetInt("A"), 1);
        EXPECT_EQ(reopened.GetInt("B"), 2);
        EXPECT_EQ(reopened.GetInt("C"), 3);
    }
    EXPECT_EQ(ReadFile(File("ticket.xml.bad")), damaged) << "the damaged edit is kept";
    EXPECT_FALSE(fs::exists(File("ticket.xml.bad.1"))) << "an emptied file has nothing to keep";
}

TEST_F(XmlTicketFileTest, ReadOnlyFolderLosesNothing)
{
    // Permission bits do not stop root, so the save would succeed and the test would fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    WriteFile(File(), Expected("configuration-expected.xml"));
    // Without write permission on the folder, no temporary file can be created in it and the old
    // file can be neither replaced nor deleted.
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    {
        FileTicket ticket(File());
        ticket.Set("Listener/Port", PT_NULL, nullptr);
        EXPECT_FALSE(ticket.Op(STICKET_OP_FLUSH));
    }
    // Needed also for the next run, whose SetUp must be able to delete the files in this folder.
    fs::permissions(m_folder, fs::perms::owner_all);
    EXPECT_EQ(ReadFile(File()), Expected("configuration-expected.xml"));
}

TEST_F(XmlTicketFileTest, EachDamagedFileIsKeptUnderAFreeNameWithItsMode)
{
    // Each text is cut off at another point but holds a complete A, the value that every round
    // reads back.
    const std::string damaged[] = {
        "<ticket><A type=\"int\">1</A><B type=\"string\">two</B><C type=\"int\">3</C",
        "<ticket><A type=\"int\">1</A><B type=\"string\">again</B><",
        "<ticket><A type=\"int\">1</A></tick",
    };
    const char* copies[] = {"ticket.xml.bad", "ticket.xml.bad.1", "ticket.xml.bad.2"};
    CLogCapture log(0);
    for (int i = 0; i < 3; ++i)
    {
        WriteFile(File(), damaged[i]);
        // Sets the mode explicitly, as a new file's mode depends on the umask, and the copy is
        // expected to carry exactly 0600.
        fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
        FileTicket ticket(File());
        EXPECT_EQ(ticket.GetInt("A"), 1) << "the values before the damage are read";
        EXPECT_TRUE(log.Contains(L"is damaged"));
        // The copy is there right after the first read, before any save could overwrite the
        // damaged file.
        EXPECT_EQ(ReadFile(File(copies[i])), damaged[i]);
        EXPECT_EQ(ModeOf(File(copies[i])), 0600u);
        ticket.SetInt("D", 4);
        ticket.Close();
        EXPECT_EQ(ModeOf(File()), 0600u);
        FileTicket reopened(File());
        EXPECT_EQ(reopened.GetInt("D"), 4);
        EXPECT_EQ(reopened.GetInt("A"), 1);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(File(copies[i])), damaged[i]) << "no copy replaces an earlier one";
}

TEST_F(XmlTicketFileTest, UnreadableFileIsMovedAsideBeforeItIsReplaced)
{
    // A folder in the file's place can be opened but not read.
    fs::create_directories(File() / "inside");
    CLogCapture log(0);
    {
        FileTicket ticket(File());
        EXPECT_EQ(ticket.Size(), 0u);
        EXPECT_TRUE(log.Contains(L"cannot read"));
        ticket.SetInt("A", 1);
    }
    // The folder was moved as a whole, with its content, to make room for the new file.
    EXPECT_TRUE(fs::is_directory(File("ticket.xml.bad") / "inside"));
    FileTicket reopened(File());
    EXPECT_EQ(reopened.GetInt("A"), 1);
    reopened.Close();

    // Another unreadable file moves aside beside the first.
    fs::remove(File());
    fs::create_directories(File() / "second");
    {
        FileTicket ticket(File());
        ticket.SetInt("B", 2);
    }
    EXPECT_TRUE(fs::is_directory(File("ticket.xml.bad") / "inside"));
    EXPECT_TRUE(fs::is_directory(File("ticket.xml.bad.1") / "second"));
}
} // namespace

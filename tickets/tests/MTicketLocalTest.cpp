/*
 * Checks a ticket container that keeps its tickets as XML files in a folder: how the files are
 * named, read back, written, reloaded and deleted. Most cases build a Local around a scratch
 * folder and a comma-separated type list, then work through the MTICKET_ADMIN wrappers or the raw
 * operation entry of the same table. Containers hand state to each other only through that folder,
 * so a case that reopens it ends the earlier container in an inner block first. The later cases
 * cover folder variables, reference counting and the operations a container refuses.
 */
#include "ContainerProbe.h"
#include "RecordingReceiver.h"
#include "ScratchFiles.h"
#include "ticket/MTicketAccessApi.h"

#include <gtest/gtest.h>


namespace
{
// Owns one container for the length of a scope. Leaving the scope destroys the container, and that
// is also when persistent tickets that were not flushed reach the disk, so file checks depend on
// where the block ends.
struct Local
{
    HMTICKET_ACCESS table;
    // The same table seen as MTICKET_ADMIN, not a second one. It is bound from table, so table has
    // to stay declared before it: members are initialised in declaration order.
    const MTICKET_ADMIN& c;

    Local(const std::string& directory, const char* typenames)
        : table(MTICKET::CreateL(directory.c_str(), typenames)), c(*static_cast<const MTICKET_ADMIN*>(table))
    {
    }
    ~Local() { MTICKET::Destroy(table); }
    // Bypasses the wrappers so that a test can pass unusual types, ids and options. What option
    // points to depends on op, and some operations write their answer back through it.
    bool Op(TICKET_TYPE type, TICKET_ID id, TICKET_OP op, void* option) const
    {
        return table->pfnMOperation(table->hMTicket, type, id, op, option);
    }
};

// The position in the list is the type number: SYS is 0, JOB is 1, the empty entry makes type 2
// memory only, and TMP is 3 with a leading 0 flag that is not part of its name.
const char TYPES[] = "SYS,JOB,,0TMP";
} // namespace

TEST(MTicketLocal, TicketFilesAreNamedByTheirTypesNameOrNumber)
{
    ScratchFiles folder;
    MTICKET_LOCAL local(folder.Directory().c_str(), TYPES);
    const std::string dir = folder.Directory();
    struct Case
    {
        TICKET_TYPE type;
        TICKET_ID id;
        std::string file;
    };
    // Ids are padded to at least four digits but never cut, so 12 gives 0012 and 123456 stays
    // whole. Types without an entry in the list, such as 7 and 49, use their number in three
    // digits. 0xFFFFFF is 16777215 in decimal.
    const Case cases[] = {
        {0, 0, dir + "SYS_0000.xml"},     {1, 12, dir + "JOB_0012.xml"}, {1, 123456, dir + "JOB_123456.xml"},
        {2, 5, ""}, /* memory tickets */ {3, 1, dir + "TMP_0001.xml"}, {7, 3, dir + "007_0003.xml"},
        {49, 0xFFFFFF, dir + "049_16777215.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local.TicketFileName(c.type, c.id), c.file) << c.type << "/" << c.id;

    // A two-letter entry ends the list; the types from there on keep numbers.
    MTICKET_LOCAL shortList("", "SYS,JO,XYZ");
    EXPECT_EQ(shortList.TicketFileName(1, 1), "001_0001.xml");
    EXPECT_EQ(shortList.TicketFileName(2, 1), "002_0001.xml");

    // Only 50 types exist; a longer list is read up to them.
    std::string longList;
    // Gives each type a three-letter entry. For type 49 the middle letter is 'A' + 49 % 26 = 'A' +
    // 23 = 'X', hence AXZ below.
    for (int type = 0; type < 60; ++type)
        longList += (type == 0 ? "" : ",") + std::string("A") + char('A' + type % 26) + "Z";
    MTICKET_LOCAL many("", longList.c_str());
    EXPECT_EQ(many.TicketFileName(49, 2), "AXZ_0002.xml");
}

TEST(MTicketLocal, FileNamesReadBackAsTypeAndId)
{
    const std::vector<std::string> names = {"SYS", "JOB", "", "TMP"};
    struct Case
    {
        const char* file;
        TICKET_TYPE type;
        TICKET_ID id;
    };
    // Type and id are read independently, each giving -1 on its own failure. A number is accepted
    // even for a type that has a name (001 is JOB), and ids need no padding. ABC is not in the
    // list, 050 is past the last type 49, and 99999999999 is too large for an id.
    const Case cases[] = {
        {"JOB_0012.xml", 1, 12}, {"001_0012.xml", 1, 12}, {"TMP_7.xml", 3, 7},  {"007_0003.xml", 7, 3},
        {"ABC_0001.xml", -1, 1}, {"050_0001.xml", -1, 1}, {"JOB_x.xml", 1, -1}, {"JOB_99999999999.xml", 1, -1},
        {"JO.xml", -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MTICKET_LOCAL::ExtractTicketType(names, c.file), c.type) << c.file;
        EXPECT_EQ(MTICKET_LOCAL::ExtractTicketID(c.file), c.id) << c.file;
    }
}

TEST(MTicketLocal, PersistentTicketsAreWrittenAsFilesAndFoundAgain)
{
    ScratchFiles folder;
    {
        Local first(folder.Directory(), TYPES);
        const MTICKET_ADMIN& c = first.c;
        for (const auto& [type, id] : std::vector<std::pair<TICKET_TYPE, TICKET_ID>>{
                 {1, 12}, {1, 123456}, {7, 3}, {2, 5}, {3, 1}})
        {
            ASSERT_NE(c.CreateTicket(type, id), nullptr);
            EXPECT_TRUE(c.SetParameter(type, id, "Name", std::to_string(type) + "/" + std::to_string(id)));
        }
        EXPECT_TRUE(c.Flush(1, 12));
        EXPECT_TRUE(folder.Has("JOB_0012.xml"));
        EXPECT_FALSE(folder.Has("JOB_123456.xml")); // written when the container goes
    }
    for (const char* file : {"JOB_0012.xml", "JOB_123456.xml", "007_0003.xml", "TMP_0001.xml"})
        EXPECT_TRUE(folder.Has(file)) << file;
    EXPECT_FALSE(folder.Has("002_0005.xml"));
    // The content is that of a valid ticket, so only the unknown type name in the file name can
    // keep it from being loaded.
    folder.Write("ABC_0001.xml", folder.Read("JOB_0012.xml"));

    Local second(folder.Directory(), TYPES);
    const MTICKET_ADMIN& c = second.c;
    std::vector<int> ids;
    EXPECT_TRUE(c.GetTickets(1, ids));
    EXPECT_EQ(ids, (std::vector<int>{12, 123456}));
    EXPECT_EQ(c.GetStringParameter(1, 12, "Name", ""), "1/12");
    EXPECT_EQ(c.GetStringParameter(7, 3, "Name", ""), "7/3");
    EXPECT_FALSE(c.TicketExists(2, 5));
    // The type flagged with 0 has its tickets deleted at creation, files too.
    EXPECT_FALSE(c.TicketExists(3, 1));
    EXPECT_FALSE(folder.Has("TMP_0001.xml"));
    EXPECT_TRUE(folder.Has("ABC_0001.xml")); // no type of that name: left alone
    // Numbering continues from the tickets loaded from disk: the highest id of type 1 is 123456,
    // so the next is one above it.
    EXPECT_EQ(c.CreateNextTicket(1), 123457);
}

TEST(MTicketLocal, TheSystemTicketsFileBringsFolderVariablesForTheOthers)
{
    ScratchFiles folder;
    const std::string temp = folder.Directory() + "tmp";
    {
        Local first(folder.Directory(), TYPES);
        ASSERT_NE(first.c.CreateTicket(0, 0), nullptr);
        first.c.SetParameter(0, 0, "System/UseFolderVariables", 3);
        first.c.SetParameter(0, 0, "System/Folders/Temp", temp);
        // Setting the parameters does not build the variables by itself. The second container has
        // them right after construction, because it loads the system ticket from its file.
        EXPECT_EQ(first.c.GetFolderVariables(), nullptr);
    }
    {
        Local second(folder.Directory(), TYPES);
        EXPECT_NE(second.c.GetFolderVariables(), nullptr);
        ASSERT_NE(second.c.CreateTicket(1, 1), nullptr);
        second.c.SetParameter(1, 1, "Path", temp + "/a.txt");
        EXPECT_TRUE(second.c.Flush(1, 1));
        // The variable exists only in the file. In memory the parameter keeps its full path, as
        // the next check shows, and the third container expands the file's text again.
        EXPECT_NE(folder.Read("JOB_0001.xml").find("$(TEMP)/a.txt"), std::string::npos);
        EXPECT_EQ(second.c.GetStringParameter(1, 1, "Path", ""), temp + "/a.txt");
        // The system ticket itself keeps real paths.
        second.c.SetParameter(0, 0, "System/Folders/Log", temp + "/log");
    }
    // System/Folders/Log starts with the Temp path, so it would have been written as a variable if
    // the system ticket were encoded like the others. The file is read after the second container
    // has gone and written it.
    EXPECT_EQ(folder.Read("SYS_0000.xml").find("$("), std::string::npos);
    Local third(folder.Directory(), TYPES);
    EXPECT_EQ(third.c.GetStringParameter(1, 1, "Path", ""), temp + "/a.txt");
}

TEST(MTicketLocal, FolderVariablesFollowTheFirstCreateOrClearAfterTheSystemTickets)
{
    Local local("", ContainerProbe::MemoryTypes().c_str());
    EXPECT_TRUE(local.Op(0, 0, MTICKET_OP_CREATE_CLEAR, nullptr));
    EXPECT_EQ(local.c.GetFolderVariables(), nullptr);
    local.c.SetParameter(0, 0, "System/UseFolderVariables", 3);
    local.c.SetParameter(0, 0, "System/Folders/Temp", "/t");
    const KEY keys[] = {"A", nullptr};
    EXPECT_TRUE(local.Op(1, 1, MTICKET_OP_CREATE_CLEAR, const_cast<KEY*>(keys)));
    clFOLDER_VARIABLES* folders = static_cast<clFOLDER_VARIABLES*>(local.c.GetFolderVariables());
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(folders->Encode(std::string("/t/x")), "$(TEMP)/x");

    // Asks a ticket which folder variables it uses. p starts as null, so a ticket without any
    // yields null; other tickets share the container's one object.
    const auto ticketFolders = [&](TICKET_TYPE type, TICKET_ID id) {
        void* p = nullptr;
        local.Op(type, id, STICKET_OP_FOLDERVAR, &p);
        return p;
    };
    ASSERT_NE(local.c.CreateTicket(1, 2), nullptr);
    EXPECT_EQ(ticketFolders(1, 2), folders);
    EXPECT_EQ(ticketFolders(0, 0), nullptr);
    // Clearing an existing ticket empties it.
    local.c.SetParameter(1, 2, "K", 1);
    EXPECT_TRUE(local.Op(1, 2, MTICKET_OP_CREATE_CLEAR, nullptr));
    EXPECT_FALSE(local.c.ParameterExists(1, 2, "K"));
}

TEST(MTicketLocal, ReferencesKeepATicketUntilTheLastDelete)
{
    ScratchFiles folder;
    Local local(folder.Directory(), TYPES);
    RecordingReceiver r;
    NOTIFICATION_ID id = NI_NEXT;
    ASSERT_TRUE(local.c.SetNotification(id, r.Table(), false));
    ASSERT_NE(local.c.CreateTicket(1, 1), nullptr);
    local.c.SetParameter(1, 1, "K", 1);
    EXPECT_TRUE(local.c.Flush(1, 1));
    EXPECT_TRUE(folder.Has("JOB_0001.xml"));
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 1/1 108 hops=1"}));

    ASSERT_NE(local.c.CreateTicket(1, 1), nullptr); // one more reference, no notification
    EXPECT_TRUE(r.Take().empty());
    // False here means that the ticket lives on, not that the call went wrong: two creates made
    // two references and this takes one. The second delete removes the ticket and returns true,
    // and the last one returns false because nothing is left.
    EXPECT_FALSE(local.c.DeleteTicket(1, 1));
    EXPECT_TRUE(local.c.TicketExists(1, 1));
    EXPECT_TRUE(r.Take().empty());
    EXPECT_TRUE(local.c.DeleteTicket(1, 1));
    EXPECT_FALSE(local.c.TicketExists(1, 1));
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"op 1/1 106 -"}));
    EXPECT_FALSE(folder.Has("JOB_0001.xml")); // the emptied file went with it
    EXPECT_FALSE(local.c.DeleteTicket(1, 1));
}

TEST(MTicketLocal, OperationsRefuseWhatTheyCannotDo)
{
    ScratchFiles folder;
    Local local(folder.Directory(), TYPES);
    const MTICKET_ADMIN& c = local.c;
    TICKET_ID next = -9;
    EXPECT_TRUE(local.Op(5, TI_NEXT, MTICKET_OP_CREATE_NEXT, &next));
    EXPECT_EQ(next, 0);
    // A refused call still writes to the option, replacing the 0 of the successful call with
    // TI_NONE.
    EXPECT_FALSE(local.Op(50, TI_NEXT, MTICKET_OP_CREATE_NEXT, &next));
    EXPECT_EQ(next, TI_NONE);

    // Over many tickets a lock slot can only be released for an owner.
    TICKETLOCK_OWNER owner = 5;
    EXPECT_FALSE(c.pfnMLock(c.hMTicket, TT_ALL, TI_ALL, 1, &owner, true));
    Local empty("", ContainerProbe::MemoryTypes().c_str());
    EXPECT_FALSE(empty.c.pfnMLock(empty.c.hMTicket, TT_ALL, TI_ALL, 1, &owner, false));
    EXPECT_EQ(owner, TLO_NONE);
    TICKETLOCK_OWNER holder = TLO_NONE;
    EXPECT_TRUE(c.TryLock(5, 0, 1, holder, 7));
    owner = 7;
    // Releases slot 1 of ticket 5/0, which the first CREATE_NEXT made and owner 7 has locked. The
    // owner becomes TLO_NONE here and in the refused call on the empty container alike, so only
    // the return value tells them apart.
    EXPECT_TRUE(c.pfnMLock(c.hMTicket, 5, TI_ALL, 1, &owner, false));
    EXPECT_EQ(owner, TLO_NONE);
    EXPECT_FALSE(c.Locked(5, 0, 1, holder));

    unsigned int size = 0;
    EXPECT_FALSE(local.Op(TT_ALL, TI_ALL, STICKET_OP_SIZE, &size));
    // TT_ALL goes with TI_ALL; combined with a single id it is refused, though the same flush over
    // all tickets succeeds below.
    EXPECT_FALSE(local.Op(TT_ALL, 3, STICKET_OP_FLUSH, nullptr));
    c.SetParameter(5, 0, "K", 1);
    ASSERT_NE(c.CreateTicket(6, 0), nullptr);
    c.SetParameter(6, 0, "K", 2);
    EXPECT_TRUE(local.Op(TT_ALL, TI_ALL, STICKET_OP_FLUSH, nullptr));
    EXPECT_TRUE(folder.Has("005_0000.xml"));
    EXPECT_TRUE(folder.Has("006_0000.xml"));

    // A merge that clears, from a source without values, clears and fails.
    HSTICKET_ACCESS source = CreateTicket(nullptr);
    EXPECT_FALSE(c.Assign(5, 0, source));
    EXPECT_FALSE(c.ParameterExists(5, 0, "K"));
    DestroyTicket(source);

    EXPECT_FALSE(c.SetParameter(9, 9, "K", 1));
    EXPECT_FALSE(c.TicketExists(9, 9));
    bool force = true;
    // Ticket 5/0 still exists, so these refusals come from the operation or its missing option and
    // not from an absent ticket.
    EXPECT_FALSE(local.Op(5, 0, MTICKET_OP_CLOSE, &force));
    EXPECT_FALSE(local.Op(5, 0, MTICKET_OP_CREATE_NOTIF, nullptr));
    EXPECT_FALSE(local.Op(5, 0, MTICKET_OP_RETAIN, nullptr));
    EXPECT_FALSE(local.Op(5, 0, static_cast<MTICKET_OP>(120), nullptr));
    EXPECT_FALSE(c.pfnMGetParameter(nullptr, 5, 0, "K", PT_NULL, nullptr, POS_NONE));
}

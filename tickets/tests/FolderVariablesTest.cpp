/*
 * Exercises the folder variables that stand for path prefixes, such as $(TEMP) for /opt/app/temp.
 * The fixture writes folder settings into system ticket (0, 0) of a local container and only then
 * creates the folder variables, because they are loaded from that ticket on creation. The tests
 * decode variables into paths, encode paths back into variables, and go through the exported
 * callback functions and the parameter table wrapper, which share the same loaded object. Settings
 * that cannot be resolved, a container without a system ticket and no container at all are covered
 * too.
 */
#include "ContainerProbe.h"
#include "FolderVariables.h"
#include "ticket/MTicketAccessApi.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A container whose system ticket holds the given folder settings, and the
// folder variables loaded from it.
struct Folders
{
    HMTICKET_ACCESS table = MTICKET::CreateL(nullptr, ContainerProbe::MemoryTypes().c_str());
    // A typed view of the same table, not a second container. It is initialised from table and so
    // has to be declared after it.
    const MTICKET_ADMIN& c = *static_cast<const MTICKET_ADMIN*>(table);
    std::unique_ptr<clFOLDER_VARIABLES> folders;

    Folders(int enable, std::initializer_list<std::pair<KEY, const char*>> values)
    {
        // Setting a value does not create a ticket, so (0, 0) has to exist before the settings are
        // written.
        c.CreateTicket(0, 0);
        c.SetParameter(0, 0, "System/UseFolderVariables", enable);
        for (const auto& value : values)
            c.SetParameter(0, 0, value.first, value.second);
        // Comes last because later changes to the ticket are not what these tests look at: the
        // variables are taken from the settings present now.
        folders.reset(CreateFolderVariables(table));
    }
    // The body runs before the members are destroyed, so the container goes first and the folder
    // variables after it.
    ~Folders() { MTICKET::Destroy(table); }
};

// The order matters: INSTALL is loaded before TEMP, so TEMP's $(INSTALL)/temp can be resolved to
// /opt/app/temp while loading. Log has backslashes and a trailing separator to show that loading
// normalises both.
const std::initializer_list<std::pair<KEY, const char*>> OPT_APP = {
    {"System/InstallFolder", "/opt/app"},
    {"System/Folders/Temp", "$(INSTALL)/temp"},
    {"System/Folders/Log", "C:\\jobs\\log\\"},
};

// Result callback for the exported functions. It copies the text during the call, so the tests
// need not rely on how long the passed pointer stays valid.
bool Keep(void* context, const char* result)
{
    *static_cast<std::string*>(context) = result;
    return true;
}
} // namespace

// The name ends at the closing parenthesis and needs no separator after it, hence $(TEMP)x gives
// /opt/app/tempx. Unknown, empty, unclosed or differently cased names stay as text, and so does a
// variable further inside the path. The flag sets the separators of the whole result, even where
// no variable was found.
TEST(FolderVariables, DecodeResolvesOnlyALeadingLoadedVariable)
{
    Folders f(3, OPT_APP);
    ASSERT_TRUE(f.folders->IsEnabled());
    struct Case
    {
        const char* path;
        bool backslash;
        const char* decoded;
    };
    const Case cases[] = {
        {"$(TEMP)", false, "/opt/app/temp"},
        {"$(TEMP)/a.txt", false, "/opt/app/temp/a.txt"},
        {"$(TEMP)x", false, "/opt/app/tempx"},
        {"$(TEMP)\\a", true, "\\opt\\app\\temp\\a"},
        {"$(LOG)/x", false, "C:/jobs/log/x"}, // loaded with slashes, without its last separator
        {"$(UNKNOWN)/x", false, "$(UNKNOWN)/x"},
        {"$()/x", false, "$()/x"},
        {"$(TEMP", false, "$(TEMP"},
        {"$(temp)/x", false, "$(temp)/x"},
        {"a\\b\\c", false, "a/b/c"},
        {"a/b", true, "a\\b"},
        {"plain", true, "plain"},
        {"x/$(TEMP)", false, "x/$(TEMP)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.folders->Decode(c.path, c.backslash), c.decoded) << c.path;
}

// A folder matches only if the path ends there or goes on with a separator. /opt/app/temporary
// begins with TEMP's text, but the next character is "o", so the shorter INSTALL is taken;
// /opt/application matches neither. A path without a match keeps its backslashes.
TEST(FolderVariables, EncodePicksTheLongestFolderAtASlash)
{
    Folders f(3, OPT_APP);
    struct Case
    {
        const char* path;
        const char* encoded;
    };
    const Case cases[] = {
        {"/opt/app/temp/a.txt", "$(TEMP)/a.txt"},
        {"\\opt\\app\\temp\\b", "$(TEMP)/b"},
        {"/opt/app/temporary", "$(INSTALL)/temporary"},
        {"/opt/app", "$(INSTALL)"},
        {"/opt/application", "/opt/application"},
        {"C:\\other\\x", "C:\\other\\x"},
        {"C:/jobs/log/today.log", "$(LOG)/today.log"},
    };
    // The explicit std::string picks the overload for a full path, as opposed to the one below
    // that takes a settings key and a relative part.
    for (const Case& c : cases)
        EXPECT_EQ(f.folders->Encode(std::string(c.path)), c.encoded) << c.path;

    // The key is turned into its variable and the relative part is appended. A slash is put
    // between them only when that part is not empty and does not already start with one.
    EXPECT_EQ(f.folders->Encode("System/Folders/Temp", ""), "$(TEMP)");
    EXPECT_EQ(f.folders->Encode("System/Folders/Temp", "x\\y"), "$(TEMP)/x/y");
    EXPECT_EQ(f.folders->Encode("System/Folders/Temp", "/z"), "$(TEMP)/z");
    EXPECT_EQ(f.folders->Encode("System/Folders/Print", "x"), "x");
    EXPECT_EQ(f.folders->Encode(nullptr, "x"), "x");
    // EncodeV takes the variable name itself and does not ask whether it is loaded.
    EXPECT_EQ(f.folders->EncodeV("ANY", "x"), "$(ANY)/x");
}

// Bit 1 switches decoding on and bit 2 encoding; the value 3 used elsewhere sets both. A direction
// that is off hands its input back.
TEST(FolderVariables, EnableBitsChooseTheDirections)
{
    Folders encodeOnly(2, OPT_APP);
    EXPECT_EQ(encodeOnly.folders->Decode("$(TEMP)/x", false), "$(TEMP)/x");
    // TEMP, given relative to INSTALL, stays unresolved without decoding.
    EXPECT_EQ(encodeOnly.folders->Encode(std::string("/opt/app/temp/x")), "$(INSTALL)/temp/x");

    Folders decodeOnly(1, OPT_APP);
    EXPECT_EQ(decodeOnly.folders->Decode("$(INSTALL)/x", false), "/opt/app/x");
    EXPECT_EQ(decodeOnly.folders->Encode(std::string("/opt/app/x")), "/opt/app/x");
    EXPECT_EQ(decodeOnly.folders->Encode("System/InstallFolder", "x"), "x");

    Folders off(4, OPT_APP); // only the two low bits count
    EXPECT_FALSE(off.folders->IsEnabled());
    // When disabled, not even the separators are changed; an enabled Decode would give a/b.
    EXPECT_EQ(off.folders->Decode("a\\b", false), "a\\b");

    HMTICKET_ACCESS empty = MTICKET::CreateL(nullptr, ContainerProbe::MemoryTypes().c_str());
    std::unique_ptr<clFOLDER_VARIABLES> noSystemTicket(CreateFolderVariables(empty));
    EXPECT_FALSE(noSystemTicket->IsEnabled());
    MTICKET::Destroy(empty);
}

TEST(FolderVariables, LoadingEndsForFoldersThatCannotBeResolved)
{
    // INSTALL names itself and cannot be resolved; TEMP given relative to it
    // would grow at every step if decoding went on while the text changes.
    Folders cycle(3, {{"System/InstallFolder", "$(INSTALL)/z"}, {"System/Folders/Temp", "$(INSTALL)"}});
    EXPECT_EQ(cycle.folders->Decode("$(INSTALL)", false), "$(INSTALL)/z");
    // Only the start of the text is checked, so the test does not fix how many steps loading takes
    // before it gives up.
    EXPECT_EQ(cycle.folders->Decode("$(TEMP)", false).rfind("$(INSTALL)/z", 0), 0u);

    // A later folder, or decoding switched off, leaves the form as it is.
    Folders later(3, {{"System/InstallFolder", "$(TEMP)/app"}, {"System/Folders/Temp", "/tmp"}});
    // Decode replaces one variable and does not look at the result again, so $(TEMP) remains
    // although TEMP is known by now.
    EXPECT_EQ(later.folders->Decode("$(INSTALL)", false), "$(TEMP)/app");
    Folders encodeOnly(2, {{"System/InstallFolder", "/opt"}, {"System/Folders/Temp", "$(INSTALL)/t"}});
    // TEMP keeps the literal value $(INSTALL)/t, which is then matched as plain text against the
    // given path.
    EXPECT_EQ(encodeOnly.folders->Encode(std::string("$(INSTALL)/t/x")), "$(TEMP)/x");
}

// With no container there are no settings to switch anything off, so both directions work on a
// table that starts empty.
TEST(FolderVariables, WithoutAContainerOnlySetVariablesCount)
{
    std::unique_ptr<clFOLDER_VARIABLES> folders(CreateFolderVariables(nullptr));
    EXPECT_TRUE(folders->IsEnabled());
    EXPECT_EQ(folders->Decode("$(DATA)/x", false), "$(DATA)/x");
    folders->SetFolderVariable("DATA", "/srv/data/");
    EXPECT_EQ(folders->Decode("$(DATA)x", false), "/srv/data/x"); // kept as given
    folders->SetFolderVariable("DATA", "/srv/d");
    EXPECT_EQ(folders->Encode(std::string("/srv/d/y")), "$(DATA)/y");
    // A null value removes the variable. The two calls at the end have nothing to remove and only
    // need to return.
    folders->SetFolderVariable("DATA", nullptr);
    EXPECT_EQ(folders->Decode("$(DATA)/x", false), "$(DATA)/x");
    folders->SetFolderVariable(nullptr, "/x");
    folders->SetFolderVariable("NONE", nullptr);
}

TEST(FolderVariables, FixedTableAndExportedFunctions)
{
    // These lookups use a fixed table and need no container. The pairs cannot be derived from one
    // another, as LAB and LABCORRECTION show, and names are matched with their case.
    EXPECT_STREQ(GetFolderKey("REMOTE_WCC"), "System/Folders/RemoteWCC");
    EXPECT_STREQ(GetFolderVariable("System/Linearisation/LAB"), "LABCORRECTION");
    EXPECT_STREQ(GetFolderKey("LOGO"), "System/Folders/Logo");
    EXPECT_EQ(GetFolderKey("remote_wcc"), nullptr);
    EXPECT_EQ(GetFolderKey(nullptr), nullptr);
    EXPECT_EQ(GetFolderVariable("System/Folders/Nothing"), nullptr);

    Folders f(3, OPT_APP);
    std::string result;
    EXPECT_TRUE(EncodeFolderFull(f.folders.get(), &Keep, &result, "/opt/app/temp/a"));
    EXPECT_EQ(result, "$(TEMP)/a");
    EXPECT_TRUE(EncodeFolderRelative(f.folders.get(), &Keep, &result, "System/Folders/Temp", "b"));
    EXPECT_EQ(result, "$(TEMP)/b");
    // A null key is no failure: the relative part is delivered unchanged.
    EXPECT_TRUE(EncodeFolderRelative(f.folders.get(), &Keep, &result, nullptr, "b"));
    EXPECT_EQ(result, "b");
    EXPECT_TRUE(DecodeFolder(f.folders.get(), &Keep, &result, "$(TEMP)/c", true));
    EXPECT_EQ(result, "\\opt\\app\\temp\\c");
    EXPECT_FALSE(DecodeFolder(nullptr, &Keep, &result, "x", false));
    EXPECT_FALSE(DecodeFolder(f.folders.get(), nullptr, &result, "x", false));
    EXPECT_FALSE(EncodeFolderFull(f.folders.get(), &Keep, &result, nullptr));
}

TEST(FolderVariables, RecodedTablesAreCopiesOnlyWhenAStringChanges)
{
    Folders f(3, OPT_APP);
    int number = 4;
    SETMULTIPAR noStrings[] = {{"N", PT_INT, &number, POS_NONE, false}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    // The last argument chooses the direction, true to encode and false to decode. The caller owns
    // the returned object.
    std::unique_ptr<clSETMULTIPAR_FOLDER_VARIABLES> same(
        f.folders->New_clSETMULTIPAR_FOLDER_VARIABLES(f.folders.get(), noStrings, true));
    EXPECT_EQ(same->Table(), noStrings);

    SETMULTIPAR unchanged[] = {{"S", PT_STRING, "elsewhere", POS_NONE, false},
                               {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    // A string row alone is no reason to copy; its text has to change.
    EXPECT_EQ(clSETMULTIPAR_FOLDER_VARIABLES(f.folders.get(), unchanged, true).Table(), unchanged);

    SETMULTIPAR rows[] = {{"N", PT_INT, &number, POS_NONE, false},
                          {"P", PT_STRING, "/opt/app/temp/x", POS_NONE, false},
                          {"E", PT_STRING, "", POS_NONE, false},
                          {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    clSETMULTIPAR_FOLDER_VARIABLES encoded(f.folders.get(), rows, true);
    SETMULTIPAR* table = encoded.Table();
    ASSERT_NE(table, rows);
    EXPECT_STREQ(static_cast<const char*>(table[1].value), "$(TEMP)/x");
    EXPECT_STREQ(static_cast<const char*>(rows[1].value), "/opt/app/temp/x");
    // KEY is a pointer, so this shows that the copy shares its keys with the original rows.
    EXPECT_EQ(table[0].key, rows[0].key);
    // Stands in for a set call that marks rows in the copy. Without ResultCpy the caller's own
    // rows would never show the outcome.
    table[1].result = true;
    encoded.ResultCpy();
    EXPECT_TRUE(rows[1].result);
    EXPECT_FALSE(rows[0].result);

    SETMULTIPAR decode[] = {{"P", PT_STRING, "$(TEMP)/y", POS_NONE, false}, {MULTIPAR_END, PT_NULL, nullptr, 0, false}};
    // The temporary lives until the comparison is done, which keeps the decoded text it holds
    // valid.
    EXPECT_STREQ(static_cast<const char*>(clSETMULTIPAR_FOLDER_VARIABLES(f.folders.get(), decode, false).Table()[0].value),
                 "/opt/app/temp/y");
    EXPECT_EQ(clSETMULTIPAR_FOLDER_VARIABLES(nullptr, decode, false).Table(), decode);
}

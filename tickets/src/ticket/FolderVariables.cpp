/*
 * Turns paths below known folders into "$(NAME)/rest" and back. Load copies the enable bits and
 * the folders from the system ticket into Mapping, and SetFolderVariable edits the same list;
 * encoding and decoding then work from that list alone, so a change in the ticket shows only after
 * the next Load. The table wrapper applies this to the strings of a multi-parameter table. The
 * free functions at the end pass results to a callback and turn exceptions into false.
 */
#include "FolderVariables.h"

#include "CharSets.h"
#include "ticket/MTicketAccessApi.h"

#include <cstring>

namespace
{
const int ENABLE_NOTHING = 0;
const int ENABLE_DECODE = 1;
const int ENABLE_ENCODE = 2;
// Also the mask that drops other bits of the ticket's value: 5 becomes ENABLE_DECODE.
const int ENABLE_ALL = 3;

struct VARIABLE
{
    KEY key;
    const char* variable;
};

// Load walks the rows in this order, so a folder can refer only to variables of rows above its
// own. The null row ends every walk.
const VARIABLE Variables[] = {
    {"System/InstallFolder", "INSTALL"},
    {"System/Folders/Temp", "TEMP"},
    {"System/Folders/Thumbnail", "THUMBNAIL"},
    {"System/Folders/Print", "PRINT"},
    {"System/Folders/RemoteIn", "REMOTE_IN"},
    {"System/Folders/RemoteWCC", "REMOTE_WCC"},
    {"System/Folders/RemoteOut", "REMOTE_OUT"},
    {"System/Folders/Log", "LOG"},
    {"System/Folders/Embedded", "EMBEDDED"},
    {"System/Folders/Export", "EXPORT"},
    {"System/Folders/Preview", "PREVIEW"},
    {"System/Folders/Job", "JOB"},
    {"System/Folders/PaperProfiles", "PAPER"},
    {"System/Folders/ReferenceProfiles", "REFERENCE"},
    {"System/Folders/Linearisation/Visual", "LIN_VISUAL"},
    {"System/Folders/Linearisation/Measured", "LIN_MEASURED"},
    {"System/Folders/Linearisation/Plate", "LIN_PLATE"},
    {"System/Folders/SpotcolorTable", "SPOTCOLORTAB"},
    {"System/Folders/ControlStrip", "CONTROLSTRIP"},
    {"System/Folders/Update", "UPDATES"},
    {"System/Folders/Backup", "BACKUP"},
    {"System/Folders/SPT", "SPT"},
    {"System/Linearisation/LAB", "LABCORRECTION"},
    {"System/Folders/Environments", "ENVIRONMENTS"},
    {"System/Folders/Logo", "LOGO"},
    {nullptr, nullptr},
};

void MakeSlash(std::string& s)
{
    CharSets::DBCS::ReplaceAll(s, '\\', '/');
}

void MakeBackslash(std::string& s)
{
    CharSets::DBCS::ReplaceAll(s, '/', '\\');
}

// The length of base when path starts with it and goes on with nothing or
// a slash; else 0.
size_t MatchLength(const std::string& base, const std::string& path)
{
    if (base.size() > path.size() || path.compare(0, base.size(), base) != 0)
        return 0;
    // Keeps a folder from matching a longer name: "/opt/app" gives 0 for "/opt/application" and 8
    // for "/opt/app/x".
    if (path.size() > base.size() && path[base.size()] != '/')
        return 0;
    return base.size();
}

std::string VariableForm(const std::string& variable, std::string path)
{
    std::string result = "$(" + variable + ")";
    if (path.empty())
        return result;
    MakeSlash(path);
    // Exactly one slash joins the parts when path has at most one in front: JOB with "a\b" or
    // "/a/b" gives "$(JOB)/a/b" both times.
    if (path[0] != '/')
        result += '/';
    return result + path;
}

// Size in rows of a table including its end row.
size_t TableRows(const SETMULTIPAR* table)
{
    size_t rows = 0;
    while (table[rows].key != nullptr)
        ++rows;
    // The end row is counted so that a copy of this many rows is still terminated.
    return rows + 1;
}
} // namespace

bool NeedsDecode(const std::string& path)
{
    // A cheap first test, with "$(X)" as the shortest form; whether a closing parenthesis follows
    // is left to DecodeUnlocked.
    return path.size() >= 4 && path.compare(0, 2, "$(") == 0;
}

bool TableNeedsEncodeDecode(const SETMULTIPAR* table)
{
    // One non-empty string is enough; without any, the wrapper can skip building a copy.
    for (const SETMULTIPAR* row = table; row->key != nullptr; ++row)
        if (row->paramType == PT_STRING && row->value != nullptr && *static_cast<const char*>(row->value) != '\0')
            return true;
    return false;
}

clFOLDER_VARIABLES_IMP::clFOLDER_VARIABLES_IMP(HMTICKET_ACCESS hMTicketAccess)
    : hMTicketAccess(hMTicketAccess), Enabled(ENABLE_ALL)
{
    if (hMTicketAccess != nullptr)
        Load();
}

bool clFOLDER_VARIABLES_IMP::IsEnabled() const
{
    SysLib::MUTEX_LOCK lock(Mutex);
    return Enabled != ENABLE_NOTHING;
}

void clFOLDER_VARIABLES_IMP::Load()
{
    SysLib::MUTEX_LOCK lock(Mutex);
    // State is reset before anything can fail, so a failed Load leaves the object disabled and
    // empty rather than with old folders. Calling it without a container therefore also drops the
    // variables set at run time and turns both directions off.
    Mapping.clear();
    Enabled = ENABLE_NOTHING;
    if (hMTicketAccess == nullptr)
        return;
    HSTICKET_ACCESS system = static_cast<const MTICKET_READ*>(hMTicketAccess)->OpenTicket(0, 0);
    if (system == nullptr)
        return;
    const STICKET_READ& values = *static_cast<const STICKET_READ*>(system);
    // A missing parameter reads as 0, which leaves folder variables off.
    Enabled = values.GetIntParameter("System/UseFolderVariables", 0) & ENABLE_ALL;
    if (Enabled == ENABLE_NOTHING)
        return;
    for (const VARIABLE* row = Variables; row->key != nullptr; ++row)
    {
        std::string path = values.GetStringParameter(row->key, "");
        if (path.empty())
            continue;
        MakeSlash(path);
        // The rest of a path brings its own slash, and MatchLength expects one right after the
        // folder. A folder of "/" becomes "", which Encode never picks because its match length is
        // 0.
        if (path.back() == '/')
            path.pop_back();
        // A folder may be given relative to one loaded before it. Each step
        // resolves one loaded variable, so more steps than there are
        // variables mean a cycle; a form that does not resolve stays as it is.
        for (size_t step = 0; NeedsDecode(path) && step <= Mapping.size(); ++step)
        {
            // With INSTALL loaded as "/opt/app", "$(INSTALL)/tmp" becomes "/opt/app/tmp" and the
            // loop ends. When only the encode bit is set, the text comes back unchanged and the
            // break is taken at once.
            const std::string decoded = DecodeUnlocked(path, false);
            if (decoded == path)
                break;
            path = decoded;
        }
        // Added only after its own path is resolved, so a folder that names itself finds no
        // mapping and stays as given.
        Mapping.push_back(FOLDER_MAPPING{row->key, row->variable, path});
    }
}

std::string clFOLDER_VARIABLES_IMP::Encode(const std::string& path) const
{
    SysLib::MUTEX_LOCK lock(Mutex);
    if (!(Enabled & ENABLE_ENCODE))
        return path;
    std::string p = path;
    MakeSlash(p);
    const FOLDER_MAPPING* best = nullptr;
    size_t bestLength = 0;
    for (const FOLDER_MAPPING& mapping : Mapping)
    {
        const size_t length = MatchLength(mapping.path, p);
        // The deepest folder wins: with INSTALL at "/opt/app" and TEMP at "/opt/app/tmp",
        // "/opt/app/tmp/x" becomes "$(TEMP)/x". Between equal paths the strict comparison keeps
        // the earlier entry.
        if (length > bestLength)
        {
            best = &mapping;
            bestLength = length;
        }
    }
    // Returns the caller's text and not p, so a path outside all folders keeps its backslashes.
    if (best == nullptr)
        return path;
    // The remainder is empty or begins with the slash that MatchLength demanded, so none is added.
    return "$(" + best->variable + ")" + p.substr(bestLength);
}

std::string clFOLDER_VARIABLES_IMP::Encode(KEY key, std::string path) const
{
    SysLib::MUTEX_LOCK lock(Mutex);
    const FOLDER_MAPPING* mapping = key == nullptr ? nullptr : FindKey(key);
    if (!(Enabled & ENABLE_ENCODE) || mapping == nullptr)
        return path;
    // path is taken as relative to the key's folder and is not compared with it; only the
    // variable's name is used.
    return VariableForm(mapping->variable, path);
}

std::string clFOLDER_VARIABLES_IMP::EncodeV(const char* variable, std::string path) const
{
    SysLib::MUTEX_LOCK lock(Mutex);
    // The name is not looked up, so an unmapped variable is encoded too, and Decode returns that
    // form unchanged until the variable is set.
    if (!(Enabled & ENABLE_ENCODE) || variable == nullptr)
        return path;
    return VariableForm(variable, path);
}

std::string clFOLDER_VARIABLES_IMP::Decode(const std::string& path, bool backslash) const
{
    SysLib::MUTEX_LOCK lock(Mutex);
    return DecodeUnlocked(path, backslash);
}

// The part of Decode without the lock, which lets Load call it while holding the mutex itself.
std::string clFOLDER_VARIABLES_IMP::DecodeUnlocked(const std::string& path, bool backslash) const
{
    if (!(Enabled & ENABLE_DECODE))
        return path;
    std::string result;
    if (NeedsDecode(path))
    {
        const size_t close = path.find(')', 2);
        // No closing parenthesis, or an empty name as in "$()/a": the path goes back untouched,
        // slashes included.
        if (close == std::string::npos || close == 2)
            return path;
        const FOLDER_MAPPING* mapping = FindVariable(path.substr(2, close - 2));
        if (mapping == nullptr)
            return path;
        // For "$(JOB)/a" close is 5, the name is the 3 characters from index 2, and "/a" is
        // appended to the folder.
        result = mapping->path + path.substr(close + 1);
    }
    else if (path.find_first_of("/\\") == std::string::npos)
        return path;
    else
        result = path;
    // The slashes of the whole result are turned one way, also in a path that held no variable.
    if (backslash)
        MakeBackslash(result);
    else
        MakeSlash(result);
    return result;
}

void clFOLDER_VARIABLES_IMP::SetFolderVariable(const char* variable, const char* path)
{
    if (variable == nullptr)
        return;
    SysLib::MUTEX_LOCK lock(Mutex);
    // A null path removes the variable, and a known one keeps its key, so lookups by key still
    // find it. The path is stored as given, without the slash handling of Load: to let Encode
    // match files below it, pass forward slashes and no trailing one.
    const auto it = FindVariable(std::string(variable));
    if (it != Mapping.end())
    {
        if (path != nullptr)
            it->path = path;
        else
            Mapping.erase(it);
    }
    else if (path != nullptr)
        Mapping.push_back(FOLDER_MAPPING{"", variable, path});
}

clSETMULTIPAR_FOLDER_VARIABLES* clFOLDER_VARIABLES_IMP::New_clSETMULTIPAR_FOLDER_VARIABLES(
    pclFOLDER_VARIABLES folderVariables, SETMULTIPAR* table, bool encode)
{
    // The caller owns the returned wrapper and must delete it.
    return new clSETMULTIPAR_FOLDER_VARIABLES(folderVariables, table, encode);
}

const FOLDER_MAPPING* clFOLDER_VARIABLES_IMP::FindVariable(const std::string& name) const
{
    for (const FOLDER_MAPPING& mapping : Mapping)
        if (mapping.variable == name)
            return &mapping;
    return nullptr;
}

std::vector<FOLDER_MAPPING>::iterator clFOLDER_VARIABLES_IMP::FindVariable(const std::string& name)
{
    auto it = Mapping.begin();
    while (it != Mapping.end() && it->variable != name)
        ++it;
    return it;
}

const FOLDER_MAPPING* clFOLDER_VARIABLES_IMP::FindKey(const std::string& key) const
{
    for (const FOLDER_MAPPING& mapping : Mapping)
        if (mapping.key == key)
            return &mapping;
    return nullptr;
}

clSETMULTIPAR_FOLDER_VARIABLES::clSETMULTIPAR_FOLDER_VARIABLES(pclFOLDER_VARIABLES folderVariables,
                                                               SETMULTIPAR* table, bool encode)
    : OriginalTable(table), ReturnedTable(table)
{
    if (folderVariables == nullptr || table == nullptr || !TableNeedsEncodeDecode(table))
        return;
    // A shallow copy of the rows. The vector is not resized afterwards, so the pointer taken from
    // data() stays valid as long as the wrapper.
    RecodedTable.assign(table, table + TableRows(table));
    Cache = std::make_unique<STRINGCACHE>();
    for (SETMULTIPAR& row : RecodedTable)
    {
        if (row.key == nullptr || row.paramType != PT_STRING || row.value == nullptr ||
            *static_cast<const char*>(row.value) == '\0')
            continue;
        const std::string value = static_cast<const char*>(row.value);
        const std::string recoded = encode ? folderVariables->Encode(value) : folderVariables->Decode(value, false);
        // On decoding, a mere change from backslash to slash also counts as a difference.
        if (recoded == value)
            continue;
        // recoded ends with this pass of the loop, so the row takes the pointer that the cache
        // returns for the text.
        row.value = (*Cache)[recoded.c_str()];
        ReturnedTable = RecodedTable.data();
    }
}

void clSETMULTIPAR_FOLDER_VARIABLES::ResultCpy()
{
    // When the caller's own table was handed out, its rows already hold the results and there is
    // nothing to copy.
    if (ReturnedTable != OriginalTable)
        MultiParameterResultCpy(OriginalTable, ReturnedTable);
}

clFOLDER_VARIABLES* CreateFolderVariables(HMTICKET_ACCESS hMTicketAccess)
{
    try
    {
        return new clFOLDER_VARIABLES_IMP(hMTicketAccess);
    }
    catch (...)
    {
        // Null also stands for an exception during loading, so callers must test the handle.
        return nullptr;
    }
}

const char* GetFolderKey(const char* variable)
{
    if (variable == nullptr)
        return nullptr;
    // Searches the fixed table only: variables added by SetFolderVariable are not found, and the
    // returned pointer stays valid for the whole run.
    for (const VARIABLE* row = Variables; row->key != nullptr; ++row)
        if (std::strcmp(row->variable, variable) == 0)
            return row->key;
    return nullptr;
}

const char* GetFolderVariable(KEY key)
{
    if (key == nullptr)
        return nullptr;
    for (const VARIABLE* row = Variables; row->key != nullptr; ++row)
        if (std::strcmp(row->key, key) == 0)
            return row->variable;
    return nullptr;
}

namespace
{
// Hands the computed text to the callback; nothing thrown gets out.
template <typename COMPUTE>
bool Answer(clFOLDER_VARIABLES* classHandle, PFN_FOLDER_VARIABLES_CALLBACK pfnCallback, void* callbackContext,
            const char* path, COMPUTE compute)
{
    if (classHandle == nullptr || pfnCallback == nullptr || path == nullptr)
        return false;
    try
    {
        const std::string result = compute(*classHandle);
        // The text lives only until the callback returns, so a callback that needs it longer must
        // copy it. False can mean a null argument, an exception or the callback's own answer.
        return pfnCallback(callbackContext, result.c_str());
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

bool EncodeFolderFull(clFOLDER_VARIABLES* classHandle, PFN_FOLDER_VARIABLES_CALLBACK pfnCallback,
                      void* callbackContext, const char* path)
{
    // path becomes a std::string only when Answer calls the lambda, after its null test and inside
    // its try block.
    return Answer(classHandle, pfnCallback, callbackContext, path,
                  [&](const clFOLDER_VARIABLES& folders) { return folders.Encode(path); });
}

bool EncodeFolderRelative(clFOLDER_VARIABLES* classHandle, PFN_FOLDER_VARIABLES_CALLBACK pfnCallback,
                          void* callbackContext, KEY key, const char* path)
{
    // A null or unknown key is no failure: the callback gets the path unchanged.
    return Answer(classHandle, pfnCallback, callbackContext, path,
                  [&](const clFOLDER_VARIABLES& folders) { return folders.Encode(key, path); });
}

bool DecodeFolder(clFOLDER_VARIABLES* classHandle, PFN_FOLDER_VARIABLES_CALLBACK pfnCallback, void* callbackContext,
                  const char* path, bool backslash)
{
    return Answer(classHandle, pfnCallback, callbackContext, path,
                  [&](const clFOLDER_VARIABLES& folders) { return folders.Decode(path, backslash); });
}

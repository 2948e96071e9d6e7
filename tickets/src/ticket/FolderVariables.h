#pragma once

// Folder variables: paths under the installation's known folders stored as
// "$(NAME)/rest", with the folders and the enable bits read from the system
// ticket (0, 0) of a container.

#include "SysLib.h"
#include "ValueCaches.h"
#include "ticket/ContainerTables.h"
#include "ticket/FolderVariables.h"

#include <memory>
#include <string>
#include <vector>

struct FOLDER_MAPPING
{
    std::string key; // the folder table's key; "" for a variable set at run time
    std::string variable;
    std::string path;
};

class clFOLDER_VARIABLES_IMP : public clFOLDER_VARIABLES
{
public:
    // Without a container both directions are enabled and only
    // SetFolderVariable fills the mapping.
    explicit clFOLDER_VARIABLES_IMP(HMTICKET_ACCESS hMTicketAccess);

    bool IsEnabled() const override;
    void Load() override;
    std::string Encode(const std::string& path) const override;
    std::string Encode(KEY key, std::string path) const override;
    std::string EncodeV(const char* variable, std::string path) const override;
    std::string Decode(const std::string& path, bool backslash) const override;
    void SetFolderVariable(const char* variable, const char* path) override;
    clSETMULTIPAR_FOLDER_VARIABLES* New_clSETMULTIPAR_FOLDER_VARIABLES(pclFOLDER_VARIABLES folderVariables,
                                                                       SETMULTIPAR* table, bool encode) override;

private:
    const FOLDER_MAPPING* FindVariable(const std::string& name) const;
    std::vector<FOLDER_MAPPING>::iterator FindVariable(const std::string& name);
    const FOLDER_MAPPING* FindKey(const std::string& key) const;
    std::string DecodeUnlocked(const std::string& path, bool backslash) const;

    mutable SysLib::MUTEX_INSTANCE Mutex;
    HMTICKET_ACCESS hMTicketAccess;
    std::vector<FOLDER_MAPPING> Mapping;
    int Enabled;
};

// A multi-parameter table with its non-empty strings encoded or decoded;
// built for one use of one table. Row keys and other values of the copy
// point into the caller's table, which must outlive the wrapper.
class clSETMULTIPAR_FOLDER_VARIABLES
{
public:
    clSETMULTIPAR_FOLDER_VARIABLES(pclFOLDER_VARIABLES folderVariables, SETMULTIPAR* table, bool encode);
    virtual ~clSETMULTIPAR_FOLDER_VARIABLES() = default;
    clSETMULTIPAR_FOLDER_VARIABLES(const clSETMULTIPAR_FOLDER_VARIABLES&) = delete;
    clSETMULTIPAR_FOLDER_VARIABLES& operator=(const clSETMULTIPAR_FOLDER_VARIABLES&) = delete;

    // The caller's table when no string changed, else the recoded copy.
    SETMULTIPAR* Table() const { return ReturnedTable; }
    // Copies the row results of the returned table back to the caller's.
    void ResultCpy();

private:
    SETMULTIPAR* OriginalTable;
    std::vector<SETMULTIPAR> RecodedTable;
    SETMULTIPAR* ReturnedTable;
    std::unique_ptr<STRINGCACHE> Cache;
};

// True when the path has at least 4 characters and starts with "$(".
bool NeedsDecode(const std::string& path);
// A row before the end row holds a non-empty string.
bool TableNeedsEncodeDecode(const SETMULTIPAR* table);

#pragma once

// Folder variables for other programs, under plain symbol names: a path
// under a known folder of the installation is written as "$(NAME)/rest" and
// turned back into the real path when read. The folders come from the
// system ticket (0, 0) of a container ("System/Folders/Temp" is TEMP, ...),
// and "System/UseFolderVariables" there enables decoding (1), encoding (2)
// or both (3).

#include "ticket/TicketTables.h"

// Receives a result text, valid only during the call.
typedef bool (*PFN_FOLDER_VARIABLES_CALLBACK)(void* context, const char* result);

extern "C" {
// A new folder-variables object over a container's system ticket (null: no
// folders, both directions enabled); the caller deletes it.
clFOLDER_VARIABLES* CreateFolderVariables(HMTICKET_ACCESS hMTicketAccess);
// The system ticket key of a variable name, or of a key its variable name;
// null when the table has none.
const char* GetFolderKey(const char* variable);
const char* GetFolderVariable(KEY key);
// Each computes the text and returns what the callback returns; false for a
// null object, callback or path.
bool EncodeFolderFull(clFOLDER_VARIABLES* classHandle, PFN_FOLDER_VARIABLES_CALLBACK pfnCallback,
                      void* callbackContext, const char* path);
bool EncodeFolderRelative(clFOLDER_VARIABLES* classHandle, PFN_FOLDER_VARIABLES_CALLBACK pfnCallback,
                          void* callbackContext, KEY key, const char* path);
bool DecodeFolder(clFOLDER_VARIABLES* classHandle, PFN_FOLDER_VARIABLES_CALLBACK pfnCallback, void* callbackContext,
                  const char* path, bool backslash);
}

#include "DatabaseSettings.h"

// The configuration store is not part of the build yet: the defaults.
SDatabaseSettings ReadDatabaseSettings()
{
    return SDatabaseSettings();
}

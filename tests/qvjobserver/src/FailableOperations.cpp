/*
 * Tells, by exact and case-sensitive match against a fixed table, whether an operation may be
 * scripted to fail; CJobServerState::FailNext refuses names outside it.
 */
#include "FailableOperations.h"

#include <algorithm>
#include <iterator>

namespace
{
const char* const FAILABLE_OPERATIONS[] = {"Import",       "StagingBegun", "UpdatePercentageRTLDownloaded",
                                           "MoveRTLInPlace", "AddNewMedia", "UpdateMedia",
                                           "DeleteMedia",  "GetDeviceCapability"};
} // namespace

bool IsFailableOperation(const std::string& operation)
{
    return std::find(std::begin(FAILABLE_OPERATIONS), std::end(FAILABLE_OPERATIONS), operation) !=
           std::end(FAILABLE_OPERATIONS);
}

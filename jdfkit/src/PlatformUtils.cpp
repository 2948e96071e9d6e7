/*
 * Provides start-up and shutdown calls that do nothing.
 */
#include "jdf/PlatformUtils.h"

namespace JDF
{

void PlatformUtils::Initialize()
{
}

void PlatformUtils::Terminate()
{
}

} // namespace JDF

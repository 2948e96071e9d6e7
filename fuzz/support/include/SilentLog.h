#pragma once

namespace fuzzsupport
{

// Formats every log line of the process at the most detailed level, so that
// inputs reach the formatting too, and drops it.
void SilenceLog();

} // namespace fuzzsupport

#pragma once

// What a command processor's Process returns: the Response holds the
// answer, or the message could not be handled.
constexpr int RESULT_DONE = 0;
constexpr int RESULT_FAILED = 1;

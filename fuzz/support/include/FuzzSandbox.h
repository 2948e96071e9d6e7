#pragma once

// The sandbox every fuzz target runs its inputs in.
//
// Files: the first call of WorkFolder makes a folder of the target's own
// with mkdtemp in the current folder, makes it the current folder and
// removes it when the process exits normally. While a CGuardedInput lives,
// any file or folder written, made, renamed, removed or changed outside the
// work folder (other than libFuzzer's own files of a crash, named by its
// artifact options) stops the process as a crash, before the change
// happens, so that libFuzzer keeps the input.
//
// Network: every outgoing connection of the process is refused (but to the
// loopback ports of its own listening sockets that AllowLoopbackPort names)
// and host names other than numeric addresses and "localhost" are not
// resolved, so that no input reaches a peer outside this process.

#include <string>

namespace fuzzsupport
{

// The absolute path of the work folder, without a trailing "/".
const std::string& WorkFolder();

// Removes everything inside folder, which must be the work folder or lie
// inside it (anything else stops the process).
void EmptyFolder(const std::string& folder);

// Lets the process connect to 127.0.0.1 at port, where it listens itself.
void AllowLoopbackPort(int port);

// Guards file writes for the life of one input.
class CGuardedInput
{
public:
    CGuardedInput();
    ~CGuardedInput();
    CGuardedInput(const CGuardedInput&) = delete;
    CGuardedInput& operator=(const CGuardedInput&) = delete;
};

} // namespace fuzzsupport

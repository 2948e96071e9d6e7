// The sandbox of FuzzSandbox.h. The file and network functions below take
// the place of the C library's for the whole process (the fuzz programs
// export them); each checks its arguments and then calls the C library's
// own function, found with dlsym(RTLD_NEXT), but mkdir (a system call of
// its own) and the flushes to disk (none).

#include "FuzzSandbox.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace fuzzsupport
{
namespace
{

// How many CGuardedInput objects live now. At 0 the file checks let everything pass, so start-up
// and libFuzzer's own writes between inputs are not judged.
std::atomic<int> g_guardedInputs{0};
// Loopback ports of the process's own listening sockets (0: a free slot).
std::atomic<int> g_allowedPorts[4];
// Set once by WorkFolder, read by every check afterwards.
std::string g_workFolder;
// Where libFuzzer writes the input of a crash, which may happen while an
// input is guarded: the -artifact_prefix and -exact_artifact_path it was
// given, made absolute.
std::vector<std::string> g_artifactPrefixes;

// Ends the process with SIGABRT, which libFuzzer reports as a crash and answers by saving the
// current input. That save happens while the input is still guarded, so it passes Check only
// through IsArtifact.
[[noreturn]] void Stop(const std::string& message)
{
    const std::string line = "fuzz sandbox: " + message + "\n";
    // Written straight to standard error's descriptor, so the message is out before abort, which
    // need not flush stdio buffers.
    ssize_t written = ::write(2, line.data(), line.size());
    (void)written;
    std::abort();
}

// Finds the next definition of name after this program's own, which is the C library's. Calling
// the function by its plain name would enter the replacement below again and never end.
template <typename Function>
Function Real(const char* name)
{
    void* address = dlsym(RTLD_NEXT, name);
    // Stopping here names the function; a null address would otherwise be called later.
    if (address == nullptr)
        Stop(std::string("no C library function ") + name);
    return reinterpret_cast<Function>(address);
}

// "." and ".." taken out of an absolute path.
std::string Normalize(const std::string& path)
{
    // The names kept so far, outermost first; ".." drops the last one. "/a/./b//../c" keeps a,
    // skips ".", keeps b, skips the empty part, drops b and keeps c, which gives "/a/c".
    std::vector<std::string> parts;
    size_t start = 0;
    // With "<=" a path ending in "/" yields one last empty part, which is skipped. The last part
    // sets end to the size, so start passes it and the loop ends.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            // At the root ".." stays at the root, as in the kernel, so "/../x" gives "/x".
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string& part : parts)
        normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

// The path behind an open descriptor, read from its link in /proc, or the current folder for
// AT_FDCWD. When it cannot be found the answer is "/", so a relative name such as "x" is then
// judged as "/x".
std::string FolderOf(int folder)
{
    char buffer[PATH_MAX];
    if (folder == AT_FDCWD)
        return ::getcwd(buffer, sizeof buffer) ? buffer : "/";
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    // readlink adds no terminating null, so the string below is built from the returned length.
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "/";
}

// Where path, relative to the open folder, really lies: links resolved in
// the part that exists (the last name's own link only when followLast).
std::string Locate(int folder, const char* path, bool followLast)
{
    // A null or empty path leaves just the folder's own path, since Normalize drops the "/" added
    // after it. utimensat relies on this when it changes an open descriptor.
    const std::string given = path ? path : "";
    std::string head = Normalize(!given.empty() && given[0] == '/' ? given : FolderOf(folder) + "/" + given);
    std::string tail;
    // Calls such as unlink and rename act on a link itself, so its name must not reach realpath.
    // "/w/a/link" is split into the tail "/link" and the head "/w/a", and only the head is
    // resolved.
    if (!followLast && head != "/")
    {
        const size_t slash = head.rfind('/');
        tail = head.substr(slash);
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
    // realpath fails on a path that does not exist yet, so names move from head to tail until an
    // existing ancestor is found. For "/w/new/file" with only "/w" present, the tail grows to
    // "/file", then "/new/file", and "/w" is resolved.
    for (;;)
    {
        char resolved[PATH_MAX];
        // A head resolved to "/" joined with the tail "/x" gives "//x"; Normalize turns that into
        // "/x".
        if (::realpath(head.c_str(), resolved))
            return Normalize(resolved + tail);
        const size_t slash = head.rfind('/');
        // Ends the loop at the root, where no name is left to move to the tail.
        if (head == "/" || slash == std::string::npos)
            return Normalize(head + tail);
        tail = head.substr(slash) + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

// Expects a path from Locate, because g_workFolder has its links resolved too. The "/" in the
// comparison keeps out a neighbour: "/t/fuzz-work-ab2" does not lie in "/t/fuzz-work-ab". While
// g_workFolder is still empty every absolute path would match, so callers must have the folder
// made first or test for that.
bool Inside(const std::string& located)
{
    return located == g_workFolder || located.compare(0, g_workFolder.size() + 1, g_workFolder + "/") == 0;
}

// A plain text prefix is enough, since libFuzzer puts its file name right behind the given prefix:
// "/out/x-" covers "/out/x-crash-1". Without artifact options the list is empty and nothing
// matches.
bool IsArtifact(const std::string& located)
{
    for (const std::string& prefix : g_artifactPrefixes)
    {
        if (located.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// The artifact options of the command line, read before the work folder
// becomes the current folder.
void RememberArtifactPrefixes()
{
    // The kernel separates the arguments in this file with null bytes, so each getline below reads
    // one whole argument.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(in, argument, '\0'))
    {
        for (const char* option : {"-artifact_prefix=", "-exact_artifact_path="})
        {
            const size_t length = std::strlen(option);
            // An option with nothing after "=" is skipped as well; prefix.back() needs at least
            // one character.
            if (argument.compare(0, length, option) != 0 || argument.size() == length)
                continue;
            std::string prefix = argument.substr(length);
            // Locate drops a trailing "/", so it is remembered here and put back below. Started in
            // "/home", "out/" becomes "/home/out/"; without the slash, "/home/outer" would match
            // too.
            const bool folder = prefix.back() == '/';
            prefix = Locate(AT_FDCWD, prefix.c_str(), false);
            g_artifactPrefixes.push_back(folder ? prefix + "/" : prefix);
        }
    }
}

// The test behind all the file functions below, to be called before the real function so that
// nothing has changed when it stops the process. followLast must say what the operation does with
// a link in the last name: true when it changes the file the link points to, false when it makes,
// renames or removes the name itself.
void Check(const char* operation, int folder, const char* path, bool followLast = true)
{
    if (g_guardedInputs.load() == 0)
        return;
    const std::string located = Locate(folder, path, followLast);
    if (!Inside(located) && !IsArtifact(located))
        Stop(std::string(operation) + " outside the work folder " + g_workFolder + ": " + located);
}

// Reading alone is not enough to pass: O_RDONLY with O_CREAT or O_TRUNC still makes or empties a
// file. O_TMPFILE shares bits with O_DIRECTORY, so all its bits are compared; a test for any of
// them would take the opening of a folder for a write.
bool OpensForWriting(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// "r" and "rb" only read; "r+" is caught by its "+", and the "w" and "a" modes by their letter.
bool OpensForWriting(const char* mode)
{
    return mode && std::strpbrk(mode, "wa+") != nullptr;
}

// The flags with which open takes a mode as a further argument. Without them the caller may have
// passed none, and reading it with va_arg would be undefined.
bool NeedsMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// A connection to one of the process's own loopback ports.
bool ToOwnLoopbackPort(const struct sockaddr* address, socklen_t length)
{
    // The length is tested before the address is read as a sockaddr_in. Other families are turned
    // down here, among them IPv6 with its loopback "::1" and Unix sockets.
    if (address == nullptr || length < sizeof(sockaddr_in) || address->sa_family != AF_INET)
        return false;
    const auto* inet = reinterpret_cast<const sockaddr_in*>(address);
    if (ntohl(inet->sin_addr.s_addr) != INADDR_LOOPBACK)
        return false;
    const int port = ntohs(inet->sin_port);
    for (const std::atomic<int>& allowed : g_allowedPorts)
    {
        // Free slots hold 0, so without the first test port 0 would match one of them.
        if (port != 0 && allowed.load() == port)
            return true;
    }
    return false;
}

// Numeric addresses and "localhost" are resolved without asking a server.
bool ResolvedLocally(const char* name)
{
    // With a null name getaddrinfo gives addresses of this machine and has no host to look up.
    if (name == nullptr || strcasecmp(name, "localhost") == 0)
        return true;
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, name, address) == 1 || inet_pton(AF_INET6, name, address) == 1;
}

void RemoveWorkFolderAtExit()
{
    // Only the folder mkdtemp made for this process.
    if (g_workFolder.find("/fuzz-work-") == std::string::npos)
        return;
    // With an error code remove_all reports a failure there instead of throwing, which would end
    // the process during its exit.
    std::error_code ignored;
    std::filesystem::remove_all(g_workFolder, ignored);
}

} // namespace

// The static initialiser makes the folder at the first call, also when threads race for it; later
// calls just return the path. A failure stops the process, so callers can count on an existing
// folder.
const std::string& WorkFolder()
{
    static const bool made = [] {
        // Must come before chdir: afterwards a relative prefix such as "out/" would be placed
        // inside the work folder.
        RememberArtifactPrefixes();
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        // The call goes through the replacement below, which lets it pass as no input is guarded
        // yet.
        char name[] = "fuzz-work-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            Stop(std::string("cannot make a work folder: ") + std::strerror(errno));
        // Gives the absolute path with links resolved, the same form Locate produces, so that
        // Inside can compare the two as text.
        char resolved[PATH_MAX];
        if (::realpath(name, resolved) == nullptr || ::chdir(resolved) != 0)
            Stop("cannot enter the work folder");
        g_workFolder = resolved;
        // Exit handlers run in reverse order of registration, so this one still finds
        // g_workFolder, constructed earlier, intact.
        std::atexit(RemoveWorkFolderAtExit);
        return true;
    }();
    (void)made;
    return g_workFolder;
}

// Takes the first free slot for port. Slots are not given back, so the four of them have to do for
// the whole run, and a port named twice uses two.
void AllowLoopbackPort(int port)
{
    for (std::atomic<int>& allowed : g_allowedPorts)
    {
        // Set anew for each slot, because a failed exchange overwrites it with the port found
        // there. Otherwise the next exchange would expect that port instead of 0. The exchange
        // also keeps two threads from taking the same slot.
        int free = 0;
        if (allowed.compare_exchange_strong(free, port))
            return;
    }
    Stop("no room for another loopback port");
}

// Removes the entries and keeps the folder itself, so its path stays usable for the next input.
// Entries that cannot be removed are passed over without a report.
void EmptyFolder(const std::string& folder)
{
    const std::string located = Locate(AT_FDCWD, folder.c_str(), true);
    // The first test is needed because Inside accepts any absolute path while no work folder has
    // been made.
    if (g_workFolder.empty() || !Inside(located))
        Stop("refusing to empty a folder outside the work folder: " + located);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(located, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// The folder has to exist before the count rises: its own mkdtemp would otherwise be checked, and
// against an empty g_workFolder.
CGuardedInput::CGuardedInput()
{
    WorkFolder();
    ++g_guardedInputs;
}

// Locals declared after the guard are destroyed before it, so what their destructors write is
// still checked. Targets should therefore declare the guard ahead of the objects under test.
CGuardedInput::~CGuardedInput()
{
    --g_guardedInputs;
}

} // namespace fuzzsupport

using fuzzsupport::Check;
using fuzzsupport::NeedsMode;
using fuzzsupport::OpensForWriting;
using fuzzsupport::Real;

// Defines real in the function that uses it, looked up at its first call and kept. The type comes
// from the system header's declaration, so a call with the wrong arguments does not compile.
#define REAL(name) static const auto real = Real<decltype(&::name)>(#name)

extern "C" {

// Files: opened for writing, made, renamed, removed or changed.

#define SANDBOX_OPEN(name)                                                                                             \
    int name(const char* path, int flags, ...)                                                                       \
    {                                                                                                                  \
        mode_t mode = 0;                                                                                               \
        if (NeedsMode(flags))                                                                                          \
        {                                                                                                              \
            va_list arguments;                                                                                         \
            va_start(arguments, flags);                                                                                \
            mode = va_arg(arguments, mode_t);                                                                          \
            va_end(arguments);                                                                                         \
        }                                                                                                              \
        if (OpensForWriting(flags))                                                                                    \
            Check(#name, AT_FDCWD, path);                                                                              \
        REAL(name);                                                                                                    \
        return real(path, flags, mode);                                                                                \
    }
// Only opens that can change something are checked; plain reading is allowed anywhere. A link in
// the last name is judged by the file it points to. When the flags call for no mode, 0 is passed
// on in its place.
SANDBOX_OPEN(open)
SANDBOX_OPEN(open64)

#define SANDBOX_OPENAT(name)                                                                                           \
    int name(int folder, const char* path, int flags, ...)                                                           \
    {                                                                                                                  \
        mode_t mode = 0;                                                                                               \
        if (NeedsMode(flags))                                                                                          \
        {                                                                                                              \
            va_list arguments;                                                                                         \
            va_start(arguments, flags);                                                                                \
            mode = va_arg(arguments, mode_t);                                                                          \
            va_end(arguments);                                                                                         \
        }                                                                                                              \
        if (OpensForWriting(flags))                                                                                    \
            Check(#name, folder, path);                                                                                \
        REAL(name);                                                                                                    \
        return real(folder, path, flags, mode);                                                                        \
    }
SANDBOX_OPENAT(openat)
SANDBOX_OPENAT(openat64)

// The checked forms of open that fortified callers use.
int __open_2(const char* path, int flags)
{
    // This form has no mode, as it stands for calls of open that gave none. The message names
    // open, the function the caller wrote.
    if (OpensForWriting(flags))
        Check("open", AT_FDCWD, path);
    REAL(__open_2);
    return real(path, flags);
}

// Callers built with fortification bind to this name directly, so the replacement of open64 above
// does not see their calls.
int __open64_2(const char* path, int flags)
{
    if (OpensForWriting(flags))
        Check("open64", AT_FDCWD, path);
    REAL(__open64_2);
    return real(path, flags);
}

#define SANDBOX_PATH_MODE(name, type, followLast)                                                                      \
    int name(const char* path, type mode)                                                                            \
    {                                                                                                                  \
        Check(#name, AT_FDCWD, path, followLast);                                                                      \
        REAL(name);                                                                                                    \
        return real(path, mode);                                                                                       \
    }
// The last column says whether a link in the last name is followed: creat, chmod and truncate
// change the file behind it, while mkfifo makes the name itself. The second column is the type of
// the other argument, a length for truncate and a mode for the rest.
SANDBOX_PATH_MODE(creat, mode_t, true)
SANDBOX_PATH_MODE(creat64, mode_t, true)
SANDBOX_PATH_MODE(chmod, mode_t, true)
SANDBOX_PATH_MODE(mkfifo, mode_t, false)
SANDBOX_PATH_MODE(truncate, off_t, true)
SANDBOX_PATH_MODE(truncate64, off64_t, true)

#define SANDBOX_FOPEN(name)                                                                                            \
    FILE* name(const char* path, const char* mode)                                                                   \
    {                                                                                                                  \
        if (OpensForWriting(mode))                                                                                     \
            Check(#name, AT_FDCWD, path);                                                                              \
        REAL(name);                                                                                                    \
        return real(path, mode);                                                                                       \
    }
SANDBOX_FOPEN(fopen)
SANDBOX_FOPEN(fopen64)

#define SANDBOX_FREOPEN(name)                                                                                          \
    FILE* name(const char* path, const char* mode, FILE* stream)                                                     \
    {                                                                                                                  \
        if (path && OpensForWriting(mode))                                                                             \
            Check(#name, AT_FDCWD, path);                                                                              \
        REAL(name);                                                                                                    \
        return real(path, mode, stream);                                                                               \
    }
SANDBOX_FREOPEN(freopen)
SANDBOX_FREOPEN(freopen64)

#define SANDBOX_PATH(name)                                                                                             \
    int name(const char* path)                                                                                       \
    {                                                                                                                  \
        Check(#name, AT_FDCWD, path, false);                                                                           \
        REAL(name);                                                                                                    \
        return real(path);                                                                                             \
    }
SANDBOX_PATH(unlink)
SANDBOX_PATH(rmdir)
SANDBOX_PATH(remove)

#define SANDBOX_TEMPLATE(name)                                                                                         \
    int name(char* pattern)                                                                                          \
    {                                                                                                                  \
        Check(#name, AT_FDCWD, pattern, false);                                                                        \
        REAL(name);                                                                                                    \
        return real(pattern);                                                                                          \
    }
SANDBOX_TEMPLATE(mkstemp)
SANDBOX_TEMPLATE(mkstemp64)

#define SANDBOX_TEMPLATE_FLAGS(name)                                                                                   \
    int name(char* pattern, int flags)                                                                               \
    {                                                                                                                  \
        Check(#name, AT_FDCWD, pattern, false);                                                                        \
        REAL(name);                                                                                                    \
        return real(pattern, flags);                                                                                   \
    }
SANDBOX_TEMPLATE_FLAGS(mkostemp)
SANDBOX_TEMPLATE_FLAGS(mkostemp64)
SANDBOX_TEMPLATE_FLAGS(mkstemps)
SANDBOX_TEMPLATE_FLAGS(mkstemps64)

// The sanitizers call mkdir while they start (for the folders of a
// log_path), before their shadow memory exists: this function is not
// instrumented, reads the guard itself and makes the system call rather
// than look up the C library's function. Inputs are guarded only later.
__attribute__((no_sanitize("address", "undefined", "coverage"))) int mkdir(const char* path, mode_t mode)
{
    // Check makes the same test, but it is instrumented code and must not be entered while the
    // sanitizers start. The atomic is initialised statically, so it already reads 0 then.
    if (fuzzsupport::g_guardedInputs.load(std::memory_order_relaxed) != 0)
        Check("mkdir", AT_FDCWD, path, false);
    // mkdirat with AT_FDCWD does what mkdir does and, unlike the mkdir system call, exists on
    // every Linux architecture. syscall sets errno and returns -1 on failure, as callers of mkdir
    // expect.
    return static_cast<int>(syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

// The check sees the pattern with its X characters still in place. Only the last name changes
// afterwards, so the folder it lies in is already the right one.
char* mkdtemp(char* pattern)
{
    Check("mkdtemp", AT_FDCWD, pattern, false);
    REAL(mkdtemp);
    return real(pattern);
}

// The path counts from the given folder, or stands alone when it is absolute; Locate handles both.
// An existing link in the last name makes the call fail and is not followed.
int mkdirat(int folder, const char* path, mode_t mode)
{
    Check("mkdirat", folder, path, false);
    REAL(mkdirat);
    return real(folder, path, mode);
}

// With AT_REMOVEDIR in flags this removes a folder, otherwise a file or link. In both cases the
// name itself goes, so a link is not followed.
int unlinkat(int folder, const char* path, int flags)
{
    Check("unlinkat", folder, path, false);
    REAL(unlinkat);
    return real(folder, path, flags);
}

// The flags decide whose mode changes: with 0 the file behind a link, so the link is followed;
// with AT_SYMLINK_NOFOLLOW the link itself, so it is judged where it lies.
int fchmodat(int folder, const char* path, mode_t mode, int flags)
{
    Check("fchmodat", folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0);
    REAL(fchmodat);
    return real(folder, path, mode, flags);
}

int utimensat(int folder, const char* path, const struct timespec times[2], int flags)
{
    // Without a path (the C library allows it) the open file itself changes.
    Check("utimensat", folder, path, (flags & AT_SYMLINK_NOFOLLOW) == 0);
    REAL(utimensat);
    return real(folder, path, times, flags);
}

// Null times set the current time, which changes the file as well, so the check does not depend on
// them.
int utime(const char* path, const struct utimbuf* times)
{
    Check("utime", AT_FDCWD, path);
    REAL(utime);
    return real(path, times);
}

// Both names are checked, since the old one disappears and the new one may replace a file. Moving
// a file from outside into the work folder thus stops the process too.
int rename(const char* from, const char* to)
{
    Check("rename", AT_FDCWD, from, false);
    Check("rename", AT_FDCWD, to, false);
    REAL(rename);
    return real(from, to);
}

// Each name is resolved against its own folder descriptor; mixing them up would judge the wrong
// path.
int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    Check("renameat", fromFolder, from, false);
    Check("renameat", toFolder, to, false);
    REAL(renameat);
    return real(fromFolder, from, toFolder, to);
}

// With RENAME_EXCHANGE both names end up with other contents; as both are checked, the flags need
// no look here.
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    Check("renameat2", fromFolder, from, false);
    Check("renameat2", toFolder, to, false);
    REAL(renameat2);
    return real(fromFolder, from, toFolder, to, flags);
}

// Only the new name is checked, because the old one stays where it is.
int link(const char* from, const char* to)
{
    Check("link", AT_FDCWD, to, false);
    REAL(link);
    return real(from, to);
}

// The flags say whether a link in from is followed. They do not touch the new name, which is the
// one checked.
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    Check("linkat", toFolder, to, false);
    REAL(linkat);
    return real(fromFolder, from, toFolder, to, flags);
}

// The target is mere text stored in the link and need not exist, so only the name being made is
// checked.
int symlink(const char* target, const char* path)
{
    Check("symlink", AT_FDCWD, path, false);
    REAL(symlink);
    return real(target, path);
}

// The folder applies to path alone; a relative target counts from wherever the link lies.
int symlinkat(const char* target, int folder, const char* path)
{
    Check("symlinkat", folder, path, false);
    REAL(symlinkat);
    return real(target, folder, path);
}

// Durability: nothing an input writes outlives the run, so a flush to the
// disk returns at once; waiting for it would take most of the time of the
// targets that save files.

int fsync(int)
{
    // Reports success without looking at the descriptor, so an invalid one gets 0 as well. Written
    // data can still be read back at once, since that does not depend on a flush.
    return 0;
}

int fdatasync(int)
{
    return 0;
}

// Network: nothing leaves the process.

int connect(int descriptor, const struct sockaddr* address, socklen_t length)
{
    // Unlike the file checks this holds for the whole run, with or without a guarded input. A
    // refusal does not stop the process: the caller sees an ordinary ECONNREFUSED and goes on
    // along its own error path.
    if (fuzzsupport::ToOwnLoopbackPort(address, length))
    {
        REAL(connect);
        return real(descriptor, address, length);
    }
    errno = ECONNREFUSED;
    return -1;
}

// A refused name is reported through the return value, as this function does for lookup errors,
// and no address list is made that the caller would have to free.
int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    if (!fuzzsupport::ResolvedLocally(node))
        return EAI_NONAME;
    REAL(getaddrinfo);
    return real(node, service, hints, result);
}

struct hostent* gethostbyname(const char* name)
{
    if (!fuzzsupport::ResolvedLocally(name))
    {
        // This older function reports its errors in h_errno rather than errno, together with the
        // null result.
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    REAL(gethostbyname);
    return real(name);
}

// The reentrant form reports through its arguments, so a refusal sets the result to null and the
// error code besides returning a nonzero value. Callers may test any of the three.
int gethostbyname_r(const char* name, struct hostent* entry, char* buffer, size_t size, struct hostent** result,
                    int* error)
{
    if (!fuzzsupport::ResolvedLocally(name))
    {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return ENOENT;
    }
    REAL(gethostbyname_r);
    return real(name, entry, buffer, size, result, error);
}

// The family does not affect the test: numeric names of both families pass, and the C library
// decides whether the name suits the family asked for.
int gethostbyname2_r(const char* name, int family, struct hostent* entry, char* buffer, size_t size,
                     struct hostent** result, int* error)
{
    if (!fuzzsupport::ResolvedLocally(name))
    {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return ENOENT;
    }
    REAL(gethostbyname2_r);
    return real(name, family, entry, buffer, size, result, error);
}

} // extern "C"

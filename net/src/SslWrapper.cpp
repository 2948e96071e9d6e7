#include "SslWrapper.h"

#include <csignal>
#include <openssl/ssl.h>

namespace
{

// TLS writes go through the library's own socket calls, which cannot ask
// the kernel to hold back the broken-pipe signal: ignore it, unless the
// process already handles it itself.
void IgnoreBrokenPipe()
{
    struct sigaction current = {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    }
}

} // namespace

bool CSslWrapper::Initialize()
{
    IgnoreBrokenPipe();
    return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1;
}

void CSslWrapper::Cleanup()
{
}

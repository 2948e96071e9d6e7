#pragma once

#include "CertificateInfo.h"

#include <string>

// Starts and stops the TLS library for the process. The library guards its
// own shared state and frees itself at exit, so no locking or thread-id
// callbacks are installed.
class CSslWrapper
{
public:
    // Starts the library once (safe from any thread, again and again) and
    // keeps a write to a closed TLS peer from ending the process.
    static bool Initialize();
    // Nothing to release: the library cleans up at process exit, after
    // every other user of it.
    static void Cleanup();

    // A new RSA key and a self-signed certificate for it, written as PEM
    // files (see CNetStackInterface::CreateClientCertAndKey). False, with
    // no file replaced, when anything fails or the pass phrase is empty.
    static bool CreateClientCertAndKey(const std::wstring& keyPath, const std::wstring& certificatePath,
                                       const std::string& passPhrase, const SCertificateInfo& info);

    virtual ~CSslWrapper() = default;
};

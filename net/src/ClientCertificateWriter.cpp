/*
 * Creates an RSA key and a self-signed certificate for it and stores both as PEM files, the key
 * encrypted with the pass phrase. Both texts are first built in memory by PemText, then written to
 * pending files, and committed only when both were written. Failure travels as a null pointer or
 * an empty text until CreateClientCertAndKey turns it into false. The smart pointers free the
 * library's objects on each way out.
 */
#include "SslWrapper.h"

#include "PartialFile.h"
#include "StringUtils.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace
{
constexpr int KEY_BITS = 2048;
constexpr long SECONDS_PER_DAY = 86400;
// The private key is readable by its owner alone, while the certificate holds only public data and
// may be read by others.
constexpr mode_t KEY_FILE_MODE = 0600;
constexpr mode_t CERTIFICATE_FILE_MODE = 0644;

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Adds one subject entry; an empty text is left out and one the library
// refuses is simply missing.
void AddSubjectEntry(X509_NAME* name, int nid, const std::string& text)
{
    // The length of -1 makes the library measure the text up to its zero byte; the last two
    // arguments append the entry as a new element of the name.
    if (!text.empty())
        X509_NAME_add_entry_by_NID(name, nid, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(text.c_str()), -1,
                                   -1, 0);
}

// A self-signed certificate for key, or null.
CertificatePtr MakeCertificate(EVP_PKEY* key, const SCertificateInfo& info)
{
    CertificatePtr certificate(X509_new(), &X509_free);
    if (!certificate)
        return certificate;
    X509* x509 = certificate.get();
    // The name belongs to the certificate: entries added to it change the certificate directly,
    // and it must not be freed here.
    X509_NAME* subject = X509_get_subject_name(x509);
    // Versions count from zero, so 2 means X.509 version 3. The validity starts now; 365 days end
    // it 31536000 seconds later.
    const bool filled = X509_set_version(x509, 2) == 1 &&
                        ASN1_INTEGER_set(X509_get_serialNumber(x509), info.m_nSerialNumber) == 1 &&
                        X509_gmtime_adj(X509_getm_notBefore(x509), 0) != nullptr &&
                        X509_gmtime_adj(X509_getm_notAfter(x509), info.m_nValidityDays * SECONDS_PER_DAY) != nullptr &&
                        X509_set_pubkey(x509, key) == 1;
    if (!filled)
        return CertificatePtr(nullptr, &X509_free);
    // The library accepts a country only as two characters, so a longer name is left out and the
    // certificate is still made.
    AddSubjectEntry(subject, NID_countryName, info.m_strCountry);
    AddSubjectEntry(subject, NID_commonName, info.m_strCommonName);
    AddSubjectEntry(subject, NID_organizationName, info.m_strOrganization);
    AddSubjectEntry(subject, NID_organizationalUnitName, info.m_strOrganizationalUnit);
    AddSubjectEntry(subject, NID_localityName, info.m_strLocality);
    AddSubjectEntry(subject, NID_stateOrProvinceName, info.m_strState);
    AddSubjectEntry(subject, NID_pkcs9_emailAddress, info.m_strEmail);
    // The issuer is copied from the subject, so all entries must be in place before; signing comes
    // last because the signature covers every field. X509_sign returns the signature's length,
    // hence the test for 0 or less.
    if (X509_set_issuer_name(x509, subject) != 1 || X509_sign(x509, key, EVP_sha256()) <= 0)
        return CertificatePtr(nullptr, &X509_free);
    return certificate;
}

// The PEM text that write puts into a memory sink, or empty.
template <typename Write>
std::string PemText(Write write)
{
    BioPtr sink(BIO_new(BIO_s_mem()), &BIO_free);
    if (!sink || !write(sink.get()))
        return std::string();
    char* data = nullptr;
    // The data pointer leads into the sink's own memory, so the text is copied before the sink is
    // freed on return.
    const long length = BIO_get_mem_data(sink.get(), &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// A file written beside its target, to be renamed over it once every file
// of the set was written; nothing for an empty path.
struct SPendingFile
{
    SPendingFile(const std::wstring& path, const std::string& text, mode_t mode)
    {
        if (path.empty())
            return;
        m_file = std::make_unique<CPartialFile>(StringUtils::UTF8FromUni(path), mode);
        // With a path given, an empty text counts as a failure, which is how an error in PemText
        // gets noticed. Without a path m_file stays null, and Written and Commit both succeed, so
        // a caller may ask for just one of the files.
        m_bWritten = !text.empty() && m_file->IsOpen() && m_file->Write(text.data(), text.size());
    }
    bool Written() const { return !m_file || m_bWritten; }
    bool Commit() { return !m_file || m_file->Commit(); }

    std::unique_ptr<CPartialFile> m_file;
    bool m_bWritten = false;
};
} // namespace

bool CSslWrapper::CreateClientCertAndKey(const std::wstring& keyPath, const std::wstring& certificatePath,
                                         const std::string& passPhrase, const SCertificateInfo& info)
{
    // An empty pass phrase would make the library ask on the terminal.
    if (passPhrase.empty() || passPhrase.size() > INT_MAX || info.m_nValidityDays < 1 || !Initialize())
        return false;
    KeyPtr key(EVP_RSA_gen(KEY_BITS), &EVP_PKEY_free);
    if (!key)
        return false;
    CertificatePtr certificate = MakeCertificate(key.get(), info);
    if (!certificate)
        return false;

    const std::string keyText = PemText([&](BIO* sink) {
        // The pass phrase goes in with its length, so no callback is needed; the INT_MAX check
        // above keeps the cast from changing that length.
        return PEM_write_bio_PKCS8PrivateKey(sink, key.get(), EVP_aes_256_cbc(), passPhrase.data(),
                                            static_cast<int>(passPhrase.size()), nullptr, nullptr) == 1;
    });
    const std::string certificateText =
        PemText([&](BIO* sink) { return PEM_write_bio_X509(sink, certificate.get()) == 1; });
    SPendingFile keyFile(keyPath, keyText, KEY_FILE_MODE);
    SPendingFile certificateFile(certificatePath, certificateText, CERTIFICATE_FILE_MODE);
    // The order matters: neither target is replaced until both files are written, so a failed
    // write leaves an existing pair as it was.
    return keyFile.Written() && certificateFile.Written() && keyFile.Commit() && certificateFile.Commit();
}

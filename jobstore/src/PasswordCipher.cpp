/*
 * Seals passwords into printable text and opens them again, with one key read from a file and then
 * kept in memory. Seal and Open take m_lock before LoadKey, because LoadKey and CreateKey change
 * m_key and m_keyLoaded without locking. Only Seal lets LoadKey make a key. Both sides rely on the
 * same byte layout: nonce, cipher text, tag.
 */
#include "PasswordCipher.h"

#include "Logger.h"
#include "PartialFile.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
const char SEALED_PREFIX[] = "enc:v1:";
const size_t KEY_SIZE = 32;
const size_t NONCE_SIZE = 12;
const size_t TAG_SIZE = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string ToHex(const unsigned char* bytes, size_t size)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

bool FromHex(const std::string& text, unsigned char* bytes, size_t size)
{
    // Checking the exact length first keeps the loop inside both the text and the output buffer.
    if (text.size() != size * 2)
        return false;
    for (size_t i = 0; i < size; ++i)
    {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1)
            return false;
        bytes[i] = static_cast<unsigned char>(value);
    }
    return true;
}

std::string Base64(const std::vector<unsigned char>& bytes)
{
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte. For 28 bytes the buffer is
    // 4 * 10 + 1 = 41; the call returns 40 and the resize drops the NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(length);
    return text;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    bytes.assign(3 * text.size() / 4, 0);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0)
        return false;
    // EVP_DecodeBlock counts padding as zero bytes. A 40-character text ending in "==" decodes to
    // 30 bytes, of which 30 - 2 = 28 are real; without this step the tag would be looked for in
    // the wrong place.
    const size_t padding = (text.end()[-1] == '=') + (text.end()[-2] == '=');
    bytes.resize(length - padding);
    return true;
}
} // namespace

CPasswordCipher::CPasswordCipher(std::string keyFile) : m_keyFile(std::move(keyFile)) {}

bool CPasswordCipher::IsSealed(const std::string& stored)
{
    return stored.compare(0, sizeof(SEALED_PREFIX) - 1, SEALED_PREFIX) == 0;
}

bool CPasswordCipher::CreateKey()
{
    unsigned char key[KEY_SIZE];
    if (RAND_bytes(key, sizeof(key)) != 1)
        return false;
    // Written whole under another name first, so that a crash never leaves
    // an empty key file; the link never replaces a key made meanwhile.
    std::string temporary = m_keyFile + ".XXXXXX";
    // mkstemp replaces the X's in place and creates the file readable by its owner only. The name
    // lies beside the key file because a hard link cannot cross file systems.
    const int file = mkstemp(&temporary[0]);
    if (file < 0)
        return false;
    const std::string text = ToHex(key, sizeof(key)) + "\n";
    bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(file) == 0;
    written = close(file) == 0 && written;
    // link fails when the key file already exists. This call then fails too, and the next one
    // loads the key that the other process made.
    written = written && link(temporary.c_str(), m_keyFile.c_str()) == 0;
    unlink(temporary.c_str());
    if (!written)
        return false;
    // Passwords sealed with the key go to the database: its name must last.
    SyncFolderOf(m_keyFile);
    // m_key is set only after the key is stored under its final name, so no password is sealed
    // with a key that exists in memory alone.
    std::memcpy(m_key, key, sizeof(key));
    return true;
}

bool CPasswordCipher::LoadKey(bool create)
{
    if (m_keyLoaded)
        return true;
    struct stat info;
    if (stat(m_keyFile.c_str(), &info) != 0)
    {
        // errno is read at once, before another call can change it. A stat failure other than
        // ENOENT, such as a denied access, must not lead to a new key.
        const bool missing = errno == ENOENT;
        // Only sealing makes a key: a new key opens no stored password.
        if (missing && !create)
        {
            Logger::Initialise()->Log(0, L"CPasswordCipher: the key file %s is missing; stored passwords cannot be "
                                         L"opened without it",
                                      m_keyFile);
            return false;
        }
        m_keyLoaded = missing && CreateKey();
    }
    else if (info.st_size == 0 && create)
    {
        // Left by a crash before its key was written: it sealed nothing.
        m_keyLoaded = unlink(m_keyFile.c_str()) == 0 && CreateKey();
    }
    else
    {
        // The extraction drops the closing newline, leaving the 64 digits that FromHex demands. An
        // empty file met while opening fails here, as only sealing replaces it.
        std::ifstream file(m_keyFile);
        std::string text;
        m_keyLoaded = (file >> text) && FromHex(text, m_key, KEY_SIZE);
    }
    if (!m_keyLoaded)
        Logger::Initialise()->Log(0, L"CPasswordCipher: the key file %s cannot be read or made", m_keyFile);
    return m_keyLoaded;
}

bool CPasswordCipher::Seal(const std::string& password, std::string& sealed)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!LoadKey(true))
        return false;
    // GCM cipher text is as long as the clear text, so one buffer holds all three parts. An
    // 8-character ASCII password takes 12 + 8 + 16 = 36 bytes, which become 48 base64 characters
    // after the 7-character prefix.
    std::vector<unsigned char> bytes(NONCE_SIZE + password.size() + TAG_SIZE);
    unsigned char* nonce = bytes.data();
    unsigned char* cipherText = nonce + NONCE_SIZE;
    unsigned char* tag = cipherText + password.size();
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    // Each call draws a fresh nonce, since GCM loses its protection when a nonce repeats under one
    // key; the same password therefore seals to different texts. The tag can be fetched only after
    // the final step.
    if (!context || RAND_bytes(nonce, NONCE_SIZE) != 1 ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, m_key, nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), cipherText, &length, reinterpret_cast<const unsigned char*>(password.data()),
                          static_cast<int>(password.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, tag) != 1)
        return false;
    sealed = SEALED_PREFIX + Base64(bytes);
    return true;
}

bool CPasswordCipher::Open(const std::string& stored, std::string& password)
{
    // Clear text returns before the key is needed, so older passwords still open when the key file
    // is missing.
    if (!IsSealed(stored))
    {
        password = stored;
        return true;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<unsigned char> bytes;
    // At least 28 bytes are required, or the unsigned subtraction below would wrap round. Exactly
    // 28 bytes is a sealed empty password.
    if (!LoadKey(false) || !FromBase64(stored.substr(sizeof(SEALED_PREFIX) - 1), bytes) ||
        bytes.size() < NONCE_SIZE + TAG_SIZE)
        return false;
    const size_t size = bytes.size() - NONCE_SIZE - TAG_SIZE;
    unsigned char* nonce = bytes.data();
    unsigned char* cipherText = nonce + NONCE_SIZE;
    unsigned char* tag = cipherText + size;
    std::string plain(size, '\0');
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    unsigned char* out = reinterpret_cast<unsigned char*>(&plain[0]);
    // The decrypted bytes are unverified until EVP_DecryptFinal_ex has checked the tag, which must
    // be set before it. For this reason they stay in a local string, and the caller's password is
    // unchanged on failure.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, m_key, nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &length, cipherText, static_cast<int>(size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TAG_SIZE, tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1)
        return false;
    password = plain;
    return true;
}

#pragma once

#include <mutex>
#include <string>

// Seals print-server passwords for the database with AES-256-GCM. The key
// lives in a file of its own (64 hexadecimal digits), made with mode 0600
// by the first seal when there is none; opening never makes one and fails,
// logged at level 0 with the file's name, when the file is missing. A
// sealed text reads "enc:v1:" and the base64 of nonce, cipher text and
// tag; any other stored text is an older clear password.
class CPasswordCipher
{
public:
    explicit CPasswordCipher(std::string keyFile);

    bool Seal(const std::string& password, std::string& sealed);
    // A sealed text is opened; an older clear text is given back as it is.
    // False when a sealed text cannot be opened (wrong key, damaged text).
    bool Open(const std::string& stored, std::string& password);

    static bool IsSealed(const std::string& stored);

private:
    // create: make a key when the file is missing (sealing only).
    bool LoadKey(bool create);
    bool CreateKey();

    std::string m_keyFile;
    std::mutex m_lock;
    bool m_keyLoaded = false;
    unsigned char m_key[32] = {};
};

/*
 * Decodes the tagged binary ticket stream into a parameter list or a ticket, from memory or a
 * file. IMPORT_INTERN does the bounds-checked reading of tags, keys and numbers, while Decode
 * loops over the items and holds the current key and position, which apply to the values that
 * follow. The first item must be the signature, sent as a plain key. Malformed input throws a
 * text, which Read logs and turns into false. The ticket overloads decode into a list first, so a
 * refused stream changes nothing in the ticket.
 */
#include "ticket/TicketBinStream.h"

#include "Logger.h"
#include "SetMultiParList.h"
#include "TicketFileIO.h"
#include "ticket/MathLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace STICKET_BINSTREAM
{
namespace
{
// Keys grow past the stream through shared prefixes: the keys the values
// name (each time the key changed) may add up to this many times the
// stream, plus a floor.
const size_t KEY_GROWTH = 256;
// A 1000-byte stream may thus name 67108864 + 256000 = 67364864 bytes of keys.
const size_t KEY_FLOOR = 64 << 20;

template <typename T>
T FromLittleEndian(const unsigned char* bytes)
{
    unsigned char ordered[sizeof(T)];
    std::memcpy(ordered, bytes, sizeof(T));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    std::reverse(std::begin(ordered), std::end(ordered));
#endif
    T v;
    std::memcpy(&v, ordered, sizeof(T));
    return v;
}

// n must not exceed 8, as more would shift the first bytes out. 01 02 03 gives 0x010203.
uint64_t FromBigEndian(const unsigned char* bytes, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | bytes[i];
    return v;
}

double Canonical(double v)
{
    return std::isnan(v) ? MathLib::NOT_A_DOUBLE_NUMBER : v;
}
} // namespace

// Keeps a pointer into buf without copying, so buf must outlive the reader.
IMPORT_INTERN::IMPORT_INTERN(const void* buf, size_t size) : next(static_cast<const unsigned char*>(buf)), left(size)
{
}

const unsigned char* IMPORT_INTERN::Take(size_t n)
{
    // Comparing with the remaining count before advancing keeps a huge n from moving the pointer
    // out of the buffer.
    if (n > left)
        throw "Unexpected EOF";
    const unsigned char* taken = next;
    next += n;
    left -= n;
    return taken;
}

unsigned IMPORT_INTERN::GetByte()
{
    return *Take(1);
}

// Two flags choose a tag of 1, 2 or 4 bytes. In the longer forms the low three bits of the first
// byte are the top of the size: 1 followed by 0x2C gives 0x12C = 300.
unsigned IMPORT_INTERN::GetTag(size_t& n)
{
    const unsigned first = GetByte();
    if (!(first & TAG_BMSK_SHORT))
        n = first & TAG_BMSK_SIZE;
    else if (!(first & TAG_BMSK_LONG))
        n = (first & 0x07) << 8 | GetByte();
    else
        n = static_cast<size_t>((first & 0x07) << 24) | FromBigEndian(Take(3), 3);
    return first & TAG_BMSK_TAG;
}

void IMPORT_INTERN::GetString(std::string& s, size_t n)
{
    // Taking first rejects a length beyond the data before memory is allocated for it.
    const unsigned char* bytes = Take(n);
    s.assign(reinterpret_cast<const char*>(bytes), n);
}

// Builds the next key from the previous one: after "A/B/x", a shared count of 4 and the suffix "y"
// give "A/B/y". n covers count bytes and suffix, here 2. The result refers to previousKey, which
// the next call changes.
const std::string& IMPORT_INTERN::GetKeyOpt(size_t n, bool has_same)
{
    size_t same = 0;
    if (has_same)
    {
        if (n == 0)
            throw "Unexpected EOT 1";
        const unsigned first = GetByte();
        size_t countBytes = 1;
        same = first;
        // The top two bits give the width of the count: 0x81 0x00 is the two-byte form of 256. The
        // checks on n keep the later subtraction from wrapping.
        if ((first & 0xC0) == 0x80)
        {
            if (n < 2)
                throw "Unexpected EOT 2";
            countBytes = 2;
            same = (first & 0x3F) << 8 | GetByte();
        }
        else if ((first & 0xC0) == 0xC0)
        {
            if (n < 4)
                throw "Unexpected EOT 4";
            countBytes = 4;
            same = static_cast<size_t>(first & 0x3F) << 24 | FromBigEndian(Take(3), 3);
        }
        n -= countBytes;
    }
    const unsigned char* suffix = Take(n);
    // A count beyond the previous key is cut to its length, so resize does not pad with zero
    // bytes.
    previousKey.resize(std::min(same, previousKey.size()));
    previousKey.append(reinterpret_cast<const char*>(suffix), n);
    return previousKey;
}

int32_t IMPORT_INTERN::GetInt()
{
    // The cast restores the sign: FF FF FF FE reads as -2.
    return static_cast<int32_t>(FromBigEndian(Take(4), 4));
}

int16_t IMPORT_INTERN::GetShort()
{
    return static_cast<int16_t>(FromBigEndian(Take(2), 2));
}

void IMPORT_INTERN::GetPoly64(PARAM_TYPE& paramType, TICKET_U64& bits)
{
    const unsigned letter = GetByte();
    if (letter == static_cast<unsigned char>(POLY64_I64))
        paramType = PT_I64;
    else if (letter == static_cast<unsigned char>(POLY64_U64))
        paramType = PT_U64;
    else
        throw "Unexpected POLY64_";
    bits = FromBigEndian(Take(8), 8);
}

void IMPORT_INTERN::GetFloat(double& v)
{
    // The letter before the float is not checked.
    Take(1);
    // Floats and doubles are little-endian, unlike the integers.
    v = Canonical(FromLittleEndian<float>(Take(sizeof(float))));
}

void IMPORT_INTERN::GetDouble(double& v)
{
    v = Canonical(FromLittleEndian<double>(Take(sizeof(double))));
}

// Returns the position for the value at hand and moves pos on. In merge mode the first value after
// a key gets POS_NONE in place of 0 or POS_ADD, so positions 0 and 1 come out as POS_NONE and 1.
int FixPos(bool& next_key, int& pos)
{
    const int current = pos;
    IncPos(pos);
    if (!next_key)
        return current;
    next_key = false;
    return current == 0 || current == POS_ADD ? POS_NONE : current;
}

namespace
{
void ReadNumber(IMPORT_INTERN& in, SETMULTIPAR_LIST& multipar, KEY key, size_t n, int pos)
{
    // n is the size code from the tag. SIZE_ZERO has no payload, and a single byte is widened with
    // its sign, so 0xFE becomes -2.
    switch (n)
    {
    case SIZE_ZERO:
        multipar.SetParameter(key, 0, pos);
        break;
    case SIZE_SCHAR:
        multipar.SetParameter(key, static_cast<int>(static_cast<int8_t>(in.GetByte())), pos);
        break;
    case SIZE_SHORT:
        multipar.SetParameter(key, static_cast<int>(in.GetShort()), pos);
        break;
    case SIZE_INT:
        multipar.SetParameter(key, static_cast<int>(in.GetInt()), pos);
        break;
    case SIZE_FLOAT:
    case SIZE_DOUBLE:
    {
        double v = 0;
        if (n == SIZE_FLOAT)
            in.GetFloat(v);
        else
            in.GetDouble(v);
        multipar.SetParameter(key, v, pos);
        break;
    }
    case SIZE_POLY64:
    {
        PARAM_TYPE type = PT_NULL;
        TICKET_U64 bits = 0;
        in.GetPoly64(type, bits);
        if (type == PT_I64)
        {
            const TICKET_I64 v = static_cast<TICKET_I64>(bits);
            multipar.xSetParameter(key, PT_I64, &v, pos);
        }
        else
            multipar.xSetParameter(key, PT_U64, &bits, pos);
        break;
    }
    default:
        throw "Invalid number size";
    }
}

// The current key as the values take it: copied into the list once after
// each key item, within a budget of copied bytes.
class CValueKey
{
public:
    // The division tests for overflow before the multiplication; a budget too large for size_t
    // becomes SIZE_MAX.
    CValueKey(SETMULTIPAR_LIST& multipar, size_t streamSize)
        : m_multipar(multipar),
          m_budget(streamSize > (SIZE_MAX - KEY_FLOOR) / KEY_GROWTH ? SIZE_MAX : KEY_FLOOR + KEY_GROWTH * streamSize)
    {
    }
    // key: the reader's current key, which later key items change in place.
    void Change(const std::string& key)
    {
        m_key = &key;
        m_copy = nullptr;
    }
    KEY Get()
    {
        if (m_copy)
            return m_copy;
        // m_copied stays within m_budget, so the subtraction cannot wrap. Further values under the
        // same key item reuse the copy and cost nothing.
        if (m_key->size() > m_budget - m_copied)
            throw "Key same overflow";
        m_copied += m_key->size();
        m_copy = m_multipar.InternKey(*m_key);
        return m_copy;
    }

private:
    SETMULTIPAR_LIST& m_multipar;
    const size_t m_budget;
    size_t m_copied = 0;
    const std::string* m_key = nullptr;
    KEY m_copy = nullptr;
};

// Decodes the whole stream into multipar; throws the failure text.
void Decode(SETMULTIPAR_LIST& multipar, const void* buf, size_t size, bool merge)
{
    IMPORT_INTERN in(buf, size);
    CValueKey key(multipar, size);
    int pos = POS_NONE;
    bool firstItem = true;
    bool nextKey = false;
    std::string text;
    while (in.HasData())
    {
        size_t n = 0;
        const unsigned kind = in.GetTag(n);
        if (firstItem)
        {
            if (kind != TAG_KEY)
                throw "Signature not found";
            const std::string& signature = in.GetKeyOpt(n, false);
            if (signature != SIGNATURE)
                throw "Wrong signature";
            // The signature also becomes the current key, so key.Get() has a key to copy whatever
            // item comes next.
            key.Change(signature);
            firstItem = false;
            nextKey = merge;
            continue;
        }
        switch (kind)
        {
        case TAG_KEY:
        case TAG_KEY_OPT:
            key.Change(in.GetKeyOpt(n, kind == TAG_KEY_OPT));
            nextKey = merge;
            break;
        case TAG_POSITION:
            // Sizes cannot be negative, so positions travel shifted by 2: size 0 is -2 and size 2
            // is position 0. Key items do not reset pos.
            pos = static_cast<int>(n) - 2;
            break;
        case TAG_NUMBER:
            ReadNumber(in, multipar, key.Get(), n, FixPos(nextKey, pos));
            break;
        case TAG_STRING:
            in.GetString(text, n);
            multipar.SetParameter(key.Get(), text, FixPos(nextKey, pos));
            break;
        case TAG_BINSTRING:
            in.GetString(text, n);
            multipar.SetParameter(key.Get(), BIN_STRING(text), FixPos(nextKey, pos));
            break;
        case TAG_DELETE:
            // A delete uses the position as sent, even right after a key, and the value after it
            // no longer counts as the key's first.
            nextKey = false;
            multipar.DelParameter(key.Get(), pos);
            IncPos(pos);
            break;
        default:
            throw "Invalid tag";
        }
    }
}
} // namespace

bool Read(SETMULTIPAR_LIST& multipar, const void* buf, size_t size, bool merge)
{
    // Tested before buf, so an empty stream may come with a null pointer.
    if (size == 0)
        return true;
    if (buf == nullptr)
        return false;
    try
    {
        // Rows decoded before a failure stay in multipar.
        Decode(multipar, buf, size, merge);
        return true;
    }
    catch (const char* failure)
    {
        Logger::Initialise()->Log(1, L"Ticket byte stream refused: %s", failure);
        return false;
    }
    catch (...)
    {
        Logger::Initialise()->Log(1, L"Ticket byte stream refused: out of memory");
        return false;
    }
}

bool Read(HSTICKET_ACCESS hSTicketAccess, const void* buf, size_t size, bool merge)
{
    if (hSTicketAccess == nullptr || hSTicketAccess->pfnSSetMultiPar == nullptr)
        return false;
    if (size == 0)
        return true;
    try
    {
        SETMULTIPAR_LIST rows(false);
        if (!Read(rows, buf, size, merge))
            return false;
        if (rows.Size() == 0)
            return true;
        return hSTicketAccess->pfnSSetMultiPar(hSTicketAccess->hSTicket, rows.Table(false));
    }
    catch (...)
    {
        return false;
    }
}

bool Read(HSTICKET_ACCESS hSTicketAccess, const char* filename)
{
    if (filename == nullptr)
        return false;
    std::string bytes;
    TICKETFILE_STAMP read;
    std::string error;
    if (ReadTicketFile(filename, bytes, read, error) != TFR_READ)
        return false;
    return Read(hSTicketAccess, bytes.data(), bytes.size(), true);
}
} // namespace STICKET_BINSTREAM

/*
 * Checks two pure string helpers through tables of cases. The registration tests build message
 * bodies with Scramble and hand them to Parse with the same key, so both directions have to agree.
 * The package tests give MimeHeadersToPrepend a content type and the start of a body, and compare
 * the exact text it returns, which is empty when nothing is to be prepended. Nothing is shared
 * between tests but the constant key.
 */
#include "MimePackageStart.h"
#include "RecipientRegistration.h"

#include <gtest/gtest.h>

namespace
{
const std::wstring KEY = L"k3y!ABCdefGHI0123456789";

std::wstring Body(const std::wstring& plain)
{
    // The prefix stays in plain text and only what follows is scrambled, so a registration can be
    // recognised without the key.
    return L"Register" + RecipientRegistration::Scramble(plain, KEY);
}
} // namespace

TEST(RecipientRegistration, BodiesGiveUrlAndQueryIdOnlyWithPrefixAndSeparator)
{
    const struct
    {
        const char* m_pName;
        std::wstring m_body;
        bool m_bParsed;
        std::wstring m_url;
        std::wstring m_queryId;
    } cases[] = {
        {"whole", Body(L"http://h:1/p_QueryID:Q1"), true, L"http://h:1/p", L"Q1"},
        {"first separator splits", Body(L"u_QueryID:a_QueryID:b"), true, L"u", L"a_QueryID:b"},
        {"empty parts", Body(L"_QueryID:"), true, L"", L""},
        {"no separator", Body(L"http://h:1/p"), false, L"", L""},
        {"other case", L"register" + RecipientRegistration::Scramble(L"u_QueryID:q", KEY), false, L"", L""},
        {"leading blank", L" Register" + RecipientRegistration::Scramble(L"u_QueryID:q", KEY), false, L"", L""},
        {"separator not scrambled", L"Registeru_QueryID:q", false, L"", L""},
    };
    // Both outputs start empty, and the rejected rows expect them to be empty after the call too.
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        std::wstring url;
        std::wstring queryId;
        EXPECT_EQ(RecipientRegistration::Parse(entry.m_body, KEY, url, queryId), entry.m_bParsed);
        EXPECT_EQ(url, entry.m_url);
        EXPECT_EQ(queryId, entry.m_queryId);
    }
    EXPECT_TRUE(RecipientRegistration::IsRegistration("Register"));
    EXPECT_FALSE(RecipientRegistration::IsRegistration("Registe"));
    EXPECT_FALSE(RecipientRegistration::IsRegistration(" Register"));
}

TEST(RecipientRegistration, OnlyTheFirstLengthModulo65536CharactersAreScrambled)
{
    // The length is 65546, and 65546 modulo 65536 is 10: ten characters are scrambled and the
    // other 65536 come back unchanged.
    const std::wstring text(65536 + 10, L'a');
    const std::wstring scrambled = RecipientRegistration::Scramble(text, KEY);
    EXPECT_EQ(scrambled.substr(0, 10), RecipientRegistration::Scramble(text.substr(0, 10), KEY));
    EXPECT_EQ(scrambled.substr(10), text.substr(10));
    const std::wstring shorter(300, L'x');
    // Scrambling twice with one key restores the text, which is why Body can use Scramble to make
    // what Parse reads.
    EXPECT_EQ(RecipientRegistration::Scramble(RecipientRegistration::Scramble(shorter, KEY), KEY), shorter);
}

TEST(MimePackageStart, HeadersArePrependedOnlyToBodiesWithoutTheirOwn)
{
    const std::string type = "multipart/related; Boundary=\"AbC\"";
    // The header is added when the content type names a boundary and the body does not begin with
    // headers of its own. A preamble line such as "Some text." does not count as a header.
    const struct
    {
        const char* m_pName;
        std::string m_contentType;
        std::string m_bodyStart;
        std::string m_expected;
    } cases[] = {
        {"delimiter first", type, "--AbC\r\nContent-Type: x\r\n", "Content-Type: " + type + "\r\n\r\n"},
        {"preamble first", type, "Some text.\r\n--AbC\r\n", "Content-Type: " + type + "\r\n\r\n"},
        {"own headers", "multipart/related", "Content-Type: multipart/related; boundary=x\r\n", ""},
        {"own headers and a header boundary", type, "MIME-Version: 1.0\r\n", ""},
        {"no boundary anywhere", "multipart/related", "--x\r\n", ""},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        EXPECT_EQ(MimeHeadersToPrepend(entry.m_contentType, entry.m_bodyStart), entry.m_expected);
    }
}

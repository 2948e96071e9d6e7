#include "UrlUserInfo.h"

#include <gtest/gtest.h>

TEST(UrlUserInfo, CredentialsLeaveEveryUrlOfATextAndNothingElseChanges)
{
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://user:password@host/x.jdf", "ftp://host/x.jdf"},
        {"<QueueSubmissionParams URL=\"ftp://alice:s3cr%40t@10.0.0.1:21/jobs/a.jdf\" ReturnJMF='http://bob@h/r'/>",
         "<QueueSubmissionParams URL=\"ftp://10.0.0.1:21/jobs/a.jdf\" ReturnJMF='http://h/r'/>"},
        {"a password with an at sign: http://u:p@ss@host?q=1", "a password with an at sign: http://host?q=1"},
        {"HTTPS://U:P@HOST", "HTTPS://HOST"},
        {"two: ftp://a:b@one/ and soap://c:d@two/x", "two: ftp://one/ and soap://two/x"},
        {"an address after the path stays: http://host/mail@example.com", "an address after the path stays: http://host/mail@example.com"},
        {"no scheme: user:pass@host and ://x@y", "no scheme: user:pass@host and ://x@y"},
        {"mail: a@b.c, http://plain/", "mail: a@b.c, http://plain/"},
        {"cut off: ftp://user:pw@", "cut off: ftp://"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(WithoutUrlUserInfo(text), expected) << text;
}

TEST(UrlUserInfo, ATextInPiecesLosesTheSameCredentialsAsTheWholeWhereverItIsCut)
{
    const std::string text = "<A URL=\"ftp://alice:s3cr%40t@10.0.0.1:21/a.jdf\" B='http://bob@h/r'/>\n"
                             "  two: ftp://a:b@one/ and soap://c:d@two/x http://host/mail@example.com a@b.c\n"
                             "cut off: ftp://user:pw@";
    const std::string whole = WithoutUrlUserInfo(text);
    for (size_t first = 0; first <= text.size(); ++first)
    {
        for (size_t second = first; second <= text.size(); second += 7)
        {
            std::string written;
            CUrlUserInfoFilter filter([&written](std::string_view piece) {
                written.append(piece);
                return true;
            });
            EXPECT_TRUE(filter.Write(std::string_view(text).substr(0, first)));
            EXPECT_TRUE(filter.Write(std::string_view(text).substr(first, second - first)));
            EXPECT_TRUE(filter.Write(std::string_view(text).substr(second)));
            EXPECT_TRUE(filter.Finish());
            ASSERT_EQ(written, whole) << first << " " << second;
        }
    }
    // A refused piece is told.
    CUrlUserInfoFilter refusing([](std::string_view) { return false; });
    EXPECT_FALSE(refusing.Write("a b"));
}

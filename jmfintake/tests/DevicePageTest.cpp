/*
 * Checks the HTML that BuildDevicePage makes from a version text and a list of device id and URL
 * pairs, whole pages against stored files and single fragments for escaping.
 */
#include "DevicePage.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace
{
TEST(DevicePageTest, PageIsByteExact)
{
    EXPECT_EQ(ReadTestFile("EmptyDevicePage.html"), BuildDevicePage("3.1", {}));
    // The literal is split before "cker" because c is a hex digit and would otherwise be read as
    // part of the \xbc escape.
    EXPECT_EQ(ReadTestFile("DevicePage.html"),
              BuildDevicePage("3.1", {{"Dr\xc3\xbc" "cker", "http://10.0.0.5:8010/jc/Dr%C3%BCcker"},
                                      {"Printer1", "http://10.0.0.5:8010/jc/Printer1"}}));
}

TEST(DevicePageTest, HtmlSpecialCharactersAreEscaped)
{
    const std::string page =
        BuildDevicePage("3<1", {{"<script>alert('x')</script>", "http://h/jc/a?b=1&c=\"2\""}});
    EXPECT_NE(std::string::npos, page.find("Welcome to ZQL DOR Urezizezo 3&lt;1</h1>"));
    EXPECT_NE(std::string::npos,
              page.find("<TR><TD>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;<TD>http://h/jc/a?b=1&amp;c=&quot;2&quot;\n"));
    EXPECT_EQ(std::string::npos, page.find("<script>"));
}
} // namespace

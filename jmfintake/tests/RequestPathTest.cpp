#include "RequestPath.h"

#include <gtest/gtest.h>

namespace
{
TEST(RequestPathTest, DevicePartFollowsTheFirstMatchingPrefix)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/dorurezizezo/", ""},
        {"/jc/", ""},
        {"/", ""},
        {"/dorurezizezo/Printer1", "Printer1"},
        {"/jc/Printer1", "Printer1"},
        {"/Printer1", "Printer1"},
        {"/dorurezizezo", "dorurezizezo"},
        {"/jc", "jc"},
        {"/jc/a/b", "a/b"},
        {"//", "/"},
        {"jc/Printer1", std::nullopt},
        {"", std::nullopt},
        {"Printer1/", std::nullopt},
    };
    for (const auto& [path, device] : cases)
        EXPECT_EQ(device, DevicePartOfRequestPath(path, path)) << path;
}

TEST(RequestPathTest, PrefixIsTestedOnTheCopyAndCutFromThePath)
{
    EXPECT_EQ(std::optional<std::string>("Printer1"), DevicePartOfRequestPath("/jc/Printer1", "/jc/Printer1"));
    EXPECT_EQ(std::optional<std::string>("jc/Printer1"), DevicePartOfRequestPath("/jc/Printer1", "/Printer1"));
    EXPECT_EQ(std::optional<std::string>(""), DevicePartOfRequestPath("/a", "/dorurezizezo/"));
    EXPECT_EQ(std::nullopt, DevicePartOfRequestPath("/jc/Printer1", "jc"));
}

TEST(RequestPathTest, OnlyEncodedSpacesAreDecoded)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/jc/Printer%20One", "/jc/Printer One"},
        {"%20%20", "  "},
        {"%2%20", "%2 "},
        {"%2520", "%2520"},
        {"%41%2F", "%41%2F"},
        {"", ""},
    };
    for (const auto& [path, decoded] : cases)
        EXPECT_EQ(decoded, DecodeRequestPathSpaces(path)) << path;
}
} // namespace

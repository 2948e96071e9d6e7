/*
 * Loads whole test data files from TEST_DATA_DIR into strings.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadTestFile(const std::string& name)
{
    /* Binary mode keeps line endings unchanged; an unopened file reads as empty. */
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

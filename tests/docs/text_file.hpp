// text_file.hpp: a whole file as a string, for the tests of the documents.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace corvel_test {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace corvel_test

// stdout_capture.hpp: captures what a script prints on standard output
// inside the test process (the script language writes through C stdio).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace corvel_test {

// Redirects file descriptor 1 into a temporary file while it lives.
class StdoutCapture {
  public:
    StdoutCapture() : file_(std::tmpfile()) {
        if (!file_) throw std::runtime_error("tmpfile failed");
        std::fflush(stdout);
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~StdoutCapture() {
        if (saved_ >= 0) finish();
        std::fclose(file_);
    }
    std::string finish() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        return text;
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

  private:
    std::FILE* file_;
    int saved_ = -1;
};

}  // namespace corvel_test

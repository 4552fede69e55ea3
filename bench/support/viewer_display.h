// The scene of the viewer benchmarks: a private Xvfb server as DISPLAY, and a
// scratch directory as the viewers' runtime and profile directory, in which
// the slot table's directory is open to others, so it is refused: every
// viewer runs without a slot, with the defaults and no first-run dialog. A
// benchmark that cannot set it up ends with status 1.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "x11_xvfb.h"

namespace bench {

class ViewerDisplay {
 public:
  // `name` tells the scratch directory apart (/tmp/<name>-XXXXXX).
  explicit ViewerDisplay(const std::string& name) {
    if (!xvfb_.start()) {
      std::fprintf(stderr, "cannot start Xvfb: %s\n", xvfb_.error().c_str());
      std::exit(1);
    }
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    dir_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    ::unsetenv("PM_BACKEND");
    const std::string objects = dir_ + "/os2";
    ::mkdir(objects.c_str(), 0700);
    ::chmod(objects.c_str(), 0777);
  }
  ~ViewerDisplay() { end(); }
  ViewerDisplay(const ViewerDisplay&) = delete;
  ViewerDisplay& operator=(const ViewerDisplay&) = delete;

  const std::string& dir() const { return dir_; }
  // The scratch directory removed and the X server stopped; for a
  // benchmark that ends without destructors (DosExit), called before.
  void end() {
    if (dir_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
    xvfb_.stop();
  }

 private:
  pm::x11::testing::Xvfb xvfb_;
  std::string dir_;
};

}  // namespace bench

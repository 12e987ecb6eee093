// One row of the kernel's language table holds another text while the
// object lives, so that a test can tell the row a message was worded with.
#pragma once

#include <string>

#include "kernel/text/kernel_strings.h"

class RowSwap {
 public:
  RowSwap(int row, const char* text) : row_(row), saved_(kernel_strings[row]), text_(text) {
    kernel_strings[row] = text_.data();
  }
  ~RowSwap() { kernel_strings[row_] = saved_; }
  RowSwap(const RowSwap&) = delete;
  RowSwap& operator=(const RowSwap&) = delete;

 private:
  int row_;
  char* saved_;
  std::string text_;
};

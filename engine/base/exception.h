// The engine's exception base: a standard runtime error with its message, so
// that the run function's guard on std::exception catches it.
#pragma once

#include <stdexcept>

namespace Halvane {
class CException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
}  // namespace Halvane

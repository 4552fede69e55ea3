// Tests of the fault seam: DOS_FAULT set for a scope.
#pragma once

#include <cstdlib>

#include "common/fault_seam.h"

namespace fault_test {

// Sets DOS_FAULT (or, with nullptr, clears it) for the object's life, and
// makes the fault seam read it again and count from 0.
class FaultPlan {
 public:
  explicit FaultPlan(const char* plan) {
    if (plan != nullptr) ::setenv("DOS_FAULT", plan, 1);
    else ::unsetenv("DOS_FAULT");
    dos::fault::reset();
  }
  ~FaultPlan() {
    ::unsetenv("DOS_FAULT");
    dos::fault::reset();
  }
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;
};

}  // namespace fault_test

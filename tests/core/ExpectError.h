#pragma once
// Checks that a call raises EOrvaError with exactly the given message.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/EOrvaError.h"

namespace orva::testing {

inline ::testing::AssertionResult RaisesMessage(const std::function<void()>& call,
                                                const std::string& message) {
  try {
    call();
  } catch (const EOrvaError& e) {
    if (e.Message() == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << e.Message() << "\", expected \"" << message << "\"";
  }
  return ::testing::AssertionFailure() << "no error, expected \"" << message << "\"";
}

}  // namespace orva::testing

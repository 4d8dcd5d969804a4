#pragma once
// The one exception type of the project: a plain message, a help context and the name of the
// failure's class as the error reports show it ("Exception", "EOutOfMemory", ...).

#include <stdexcept>
#include <string>

namespace orva {

class EOrvaError : public std::runtime_error {
 public:
  explicit EOrvaError(const std::string& message, int helpContext = 0,
                      std::string className = "Exception")
      : std::runtime_error(message), FHelpContext(helpContext), FClassName(std::move(className)) {}

  std::string Message() const { return what(); }
  int HelpContext() const { return FHelpContext; }
  const std::string& ClassName() const { return FClassName; }

 private:
  int FHelpContext;
  std::string FClassName;
};

}  // namespace orva

#pragma once
// The one exception type of the project: a plain message, a help context and the name of the
// failure's class as the error reports show it ("Exception", "EOutOfMemory", ...). A reading
// fault may also carry the file and the line it was found on; the message then ends in
// " On line: N", formatted here only.

#include <stdexcept>
#include <string>

namespace orva {

class EOrvaError : public std::runtime_error {
 public:
  explicit EOrvaError(const std::string& message, int helpContext = 0,
                      std::string className = "Exception")
      : std::runtime_error(message), FBare(message), FHelpContext(helpContext), FClassName(std::move(className)) {}

  // The same fault placed on Line of FileName (the line as the reader that found it counts).
  EOrvaError Located(std::string fileName, int line) const {
    EOrvaError e(FBare + " On line: " + std::to_string(line), FHelpContext, FClassName);
    e.FBare = FBare;
    e.FFileName = std::move(fileName);
    e.FLine = line;
    return e;
  }

  // The text the user sees, with the line when there is one.
  std::string Message() const { return what(); }
  // The text without the line.
  const std::string& BareMessage() const { return FBare; }
  int HelpContext() const { return FHelpContext; }
  const std::string& ClassName() const { return FClassName; }
  bool HasLine() const { return FLine >= 0; }
  int Line() const { return FLine; }  // -1 when the fault has no place
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FBare;
  int FHelpContext;
  std::string FClassName;
  std::string FFileName;
  int FLine = -1;
};

}  // namespace orva

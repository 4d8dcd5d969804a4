#pragma once
// What a result window's spreadsheet export asks of the result it shows: write the table in a
// format to a file, and propose a name for it.

#include <string>

namespace orva {

class IResultExport {
 public:
  virtual ~IResultExport() = default;
  // Type is the output format's caption as the result-output prompt gives it ("CSV", "Excel" ...).
  // Raises EOrvaError when the file cannot be written.
  virtual void DoExport(const std::string& type, const std::string& fileName) = 0;
  virtual std::string GetDefaultName() const = 0;
};

}  // namespace orva

#include "core/MTextFile.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "core/EOrvaError.h"

namespace orva {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

void CheckRegularFile(const std::string& fileName) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(fileName, ec);
  if (ec || !std::filesystem::exists(st)) return;
  if (!std::filesystem::is_regular_file(st)) throw EOrvaError(fileName + " is not a file.");
}

bool OpenTextFile(std::ifstream& in, const std::string& fileName) {
  CheckRegularFile(fileName);
  in.open(fileName, std::ios::binary);
  if (!in) return false;
  char head[3] = {0, 0, 0};
  in.read(head, 3);
  if (in.gcount() == 3 && std::string_view(head, 3) == kByteOrderMark) return true;
  in.clear();
  in.seekg(0, std::ios::beg);
  return static_cast<bool>(in);
}

bool ReadTextFile(const std::string& fileName, std::string& text) {
  std::ifstream in;
  if (!OpenTextFile(in, fileName)) return false;
  // Sized once from what the file holds beyond the current place (after any byte-order mark),
  // then read in one piece: a growing stream buffer would copy the text several times.
  const std::streampos here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.seekg(here);
  text.clear();
  if (here >= 0 && end > here) {
    text.resize(static_cast<size_t>(end - here));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return false;
  }
  // A file that grew while it was read (or a pipe without a size) is read on to its end.
  std::ostringstream rest;
  in.clear();
  rest << in.rdbuf();
  if (in.bad()) return false;
  text += std::move(rest).str();
  return true;
}

std::int64_t TextFileSize(const std::string& fileName) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileName, ec);
  if (ec) return 0;
  std::ifstream in(fileName, std::ios::binary);
  char head[3] = {0, 0, 0};
  in.read(head, 3);
  const bool bom = in.gcount() == 3 && std::string_view(head, 3) == kByteOrderMark;
  return static_cast<std::int64_t>(size) - (bom ? 3 : 0);
}

}  // namespace orva

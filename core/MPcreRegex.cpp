/*
 * Wraps one PCRE2 pattern: the constructor compiles it and sets up a match data block, and Matches
 * runs the code against a subject and sorts the result code into found, not found or EOrvaError.
 * Every match writes into that same block, so calls on one object must take turns.
 */
#include "core/MPcreRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/EOrvaError.h"

namespace orva {

namespace {

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  return n < 0 ? "regular expression error " + std::to_string(code) : std::string(reinterpret_cast<char*>(buffer));
}

}  // namespace

struct TPcreRegex::TImpl {
  pcre2_code* Code = nullptr;
  pcre2_match_data* Match = nullptr;
  ~TImpl() {
    if (Match) pcre2_match_data_free(Match);
    if (Code) pcre2_code_free(Code);
  }
};

// FImpl owns the handles before compiling starts, so a throw below still frees what was made. The
// length is passed along, so a pattern may hold NUL bytes.
TPcreRegex::TPcreRegex(std::string_view pattern) : FPattern(pattern), FImpl(std::make_unique<TImpl>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FPattern.data()), FPattern.size(), 0, &error, &offset, nullptr);
  if (!FImpl->Code)
    throw EOrvaError(ErrorText(error) + " at offset " + std::to_string(offset) + " of the regular expression \"" +
                     FPattern + "\"");
  pcre2_jit_compile(FImpl->Code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is missing
  FImpl->Match = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
  if (!FImpl->Match) throw EOrvaError("Out of memory for the regular expression \"" + FPattern + "\"");
}

// Defined here because deleting FImpl needs the complete TImpl.
TPcreRegex::~TPcreRegex() = default;

bool TPcreRegex::Matches(std::string_view subject) const {
  const int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                             FImpl->Match, nullptr);
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  throw EOrvaError(ErrorText(rc) + " while matching the regular expression \"" + FPattern + "\"");
}

}  // namespace orva

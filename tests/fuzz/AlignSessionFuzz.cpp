// Feeds arbitrary bytes to the alignment session reader. Whatever the bytes, it must refuse them
// with its reading error or give a state whose sequences fit in what it was given; it must never
// crash, read outside the bytes or allocate beyond them. Every question is answered Yes, so the
// reader goes past a failed checksum.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "ui/alignment/MAlignSessionFormat.h"

namespace {

class TYesToAll final : public orva::IUserDialogs {
 public:
  orva::TModalResult ShowMessageDialog(const orva::TMessageRequest&) override { return orva::mrYes; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orva;
  static TYesToAll yes;
  SetUserDialogs(&yes);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TAlignSessionContent content;
  try {
    if (ParseAlignSession(bytes, content) != TSessionParse::spRead) return 0;
  } catch (const EOrvaError&) {
    return 0;
  }
  std::size_t held = 0;
  for (int i = 0; i < content.Grid.Sequences.Count(); ++i) held += content.Grid.Sequences.Items(i)->UntranslatedSeqData.size();
  if (held > size || content.Grid.Font.Name.size() > kMaxSessionFontNameBytes) std::abort();
  return 0;
}

// Feeds arbitrary bytes to the data-session reader. Whatever the bytes, the reader must either
// refuse them with an error or give data that can be activated, used and written back; it must
// never crash, leak or read outside what it was given.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/EOrvaError.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MDataSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orva;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    TDataSession session = ParseDataSession(bytes);
    ActivateDataSession(std::move(session), "fuzz.qdsx");
    if (TD_InputSeqData* seq = D_InputSeqData()) {
      seq->RefreshSiteAttributes();
      for (int row = 0; row < seq->DispTaxaList->Count(); ++row) seq->MatchMotifAtSite("ACG", row, true, 1, 0);
      SeqDataSessionBytes(*seq, "", "", seq->IsShownTranslated(), SessionExplorers().SeqExplorerState());
    }
    if (TD_InputDistdata* dist = D_InputDistData()) DistDataSessionBytes(*dist, "", "", SessionExplorers().DistExplorerState());
  } catch (const EOrvaError&) {
  }
  SetD_InputSeqData(nullptr);
  SetD_InputDistData(nullptr);
  return 0;
}

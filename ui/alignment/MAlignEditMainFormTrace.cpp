// The explorer's way into the trace editor: the trace of the one selected sequence, recorded when
// the sequence came from a trace.

#include "data/MD_Sequences.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MTraceEditForm.h"
#include "ui/alignment/TTraceEdit.h"

namespace orva {

void TAlignEditMainForm::ActionTraceEditExecute() {
  TAlignGrid& grid = DnaGrid();
  TSequence* seq = nullptr;
  if (grid.IsSeqSelected() && grid.GetSelectedSeqCount() == 1) {
    int r1 = 0, r2 = 0;
    grid.GetSelectedSeqs(r1, r2);
    TSequence* first = grid.Sequence(r1);
    if (first && !first->TraceFileName.empty()) seq = first;
  }
  const std::string file = seq ? seq->TraceFileName : std::string();
  TTraceEditForm* editor = OpenTraceEditor(file);
  if (!editor) return;
  if (seq && editor->TraceEdit->Data()) seq->TraceFileName = editor->TraceEdit->Data()->FileName;
  editor->show();
}

}  // namespace orva

/*
 * Reads a whole aligned FASTA file into memory, lets ReadAlignedFasta split it into records, and
 * moves those into the parser's own sequence list. Data type and symbols are taken from the
 * referenced settings when Parse runs, not when the parser is built. Parse appends to the list, so
 * a second run without Clear adds to the first one's sequences.
 */
#include "fileio/loaders/MFastaParser.h"

#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "fileio/MAlignedFastaReader.h"

namespace orva {

TFastaParser::TFastaParser(std::string fileName, const TDataFileInfo& info)
    : FDataInfo(info), FFileName(std::move(fileName)), FSequences(std::make_unique<TSequenceList>()) {}

TSequence& TFastaParser::Sequences(int index) const {
  TSequence* s = FSequences->Items(index);
  if (s == nullptr) throw EOrvaError("index out of bounds for TSequenceList");
  return *s;
}

bool TFastaParser::Parse() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FFileName, ec)) throw EOrvaError("Input data file not found: " + FFileName);
  std::string text;
  if (!ReadTextFile(FFileName, text)) throw EOrvaError("Unable to open the file " + FFileName);
  TAlignedFastaSettings settings;
  settings.DataType = FDataInfo.DataType;
  settings.MissingSym = FDataInfo.MissingSym;
  settings.IdenticalSym = FDataInfo.IdenticalSym;
  settings.GapSym = FDataInfo.GapSym;
  settings.FileName = FFileName;
  settings.CleanName = CleanTaxonName;
  settings.StartHint = false;
  settings.KeepOnFault = true;
  TAlignedFastaRecords records;
  auto take = [&] {
    for (size_t i = 0; i < records.Names.size(); ++i) {
      auto seq = std::make_unique<TSequence>();
      seq->SeqName = std::move(records.Names[i]);
      // A name with no matching residues still becomes a sequence, with no data set.
      if (i < records.Sequences.size()) seq->SetSeqData(std::move(records.Sequences[i]));
      FSequences->Add(std::move(seq));
    }
    FExpectedLength = records.SiteCount;
  };
  try {
    ReadAlignedFasta(text, settings, records);
  } catch (const EOrvaError& e) {
    // Must run before the throw: records is local, so what was read up to the fault would be lost
    // with it.
    take();
    // The loaders have always named the row of the fault counted from 0.
    throw EOrvaError(e.BareMessage(), e.HelpContext(), e.ClassName()).Located(FFileName, e.Line() - 1);
  }
  take();
  return FSequences->Count() > 0;
}

}  // namespace orva

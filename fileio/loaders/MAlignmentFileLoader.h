#pragma once
// Alignment-file loaders: one sequence file read into a sequence list for a caller other than the
// active data (the alignment editor, the concatenation of alignments). A loader builds a private
// sequence data object with its taxa, as opening the file would, and hands out copies of the
// sequences. TOrvaAlignmentFileLoader reads the own format and may first have to ask for the data
// type on the input-data-options page; TFastaAlignmentLoader reads aligned FASTA.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "fileio/MDataFileInfo.h"

namespace orva {

class TRuntimeProgress;
class TRuntimeReadProgress;
class TLexSeq;
class TFastaParser;

// The residue letters of the in-process ClustalW alignment of the alignment editor.
inline constexpr const char* kClustalAminoAcidLetters = "ABCDEFGHIKLMNPQRSTVWXYZ";
inline constexpr const char* kClustalNucleotideLetters = "ABCDGHKMNRSTUVWXY";

class TAlignmentFileLoader {
 public:
  TAlignmentFileLoader(std::string fileName, bool showProgress);
  virtual ~TAlignmentFileLoader();
  TAlignmentFileLoader(const TAlignmentFileLoader&) = delete;
  TAlignmentFileLoader& operator=(const TAlignmentFileLoader&) = delete;

  // When set, a failure of LoadFile passes to the caller instead of being shown.
  bool RaiseErrors = false;
  // When cleared, the loader neither records the file with the main window nor shows anything:
  // a load on a worker thread, where no window may be touched.
  bool ReportToMainWindow = true;

  // True when the sequences were read and set up.
  virtual bool LoadFile() = 0;
  // The gap, identical and missing symbols of the loaded file; false when the loader knows none.
  virtual bool GetSymbols(char& /*gapSym*/, char& /*identicalSym*/, char& /*missingSym*/) const { return false; }
  // A copy of the loaded sequences (empty when nothing was loaded); the caller owns it.
  std::unique_ptr<TSequenceList> GetSequenceList() const;

  const std::string& FileName() const { return FFileName; }
  TD_InputSeqData& SeqData() const { return *FSeqData; }
  // The settings the file was read with; null before LoadFile.
  const TDataFileInfo* DataInfo() const { return FDataInfo.get(); }

 protected:
  virtual void SetupInputSeqData() = 0;
  virtual void SetupOtuInfos() = 0;
  // The sequence list of SeqData, titled Title.
  void TakeSequencesFromSeqData(const std::string& title);
  // Status line "Status" of the progress window, when there is one.
  void SetStatus(const std::string& status) const;

  bool FShowProgress;
  std::unique_ptr<TRuntimeProgress> FProgress;
  std::unique_ptr<TSequenceList> FSequenceList;
  std::string FFileName;
  std::unique_ptr<TD_InputSeqData> FSeqData;
  std::unique_ptr<TDataFileInfo> FDataInfo;
  TAllOtuInfo* FOtuInfos = nullptr;  // handed to SeqData, which owns it
};

class TOrvaAlignmentFileLoader : public TAlignmentFileLoader {
 public:
  TOrvaAlignmentFileLoader(std::string fileName, bool showProgress);
  ~TOrvaAlignmentFileLoader() override;

  // False also when the input-data-options page had to be shown: the load then completes when
  // the page is answered, and OnLoadComplete is called.
  bool LoadFile() override;
  bool GetSymbols(char& gapSym, char& identicalSym, char& missingSym) const override;

  // The page's answer (the twelve values of the input-data-options page).
  void OnInputDataOptionsReply(const std::vector<std::string>& values);

  std::function<void(TOrvaAlignmentFileLoader&)> OnLoadComplete;
  // Data type and symbols for a file without format statement, used instead of asking on the
  // page (set where no page can be shown, such as a worker thread). Not owned.
  const TDataFileInfo* DefaultSettings = nullptr;

 protected:
  void SetupInputSeqData() override;
  void SetupOtuInfos() override;

 private:
  bool DecideDataType();
  void ShowInputDataOptionsPage();
  // Reads the file; a failure is passed on or shown (with the editor at its line). True when read.
  bool LoadAndReport();
  void Load();

  std::unique_ptr<TLexSeq> FLexer;
  std::unique_ptr<TRuntimeReadProgress> FReadProgress;
  std::shared_ptr<TOrvaAlignmentFileLoader*> FSelf;  // lets a late page answer find out the loader is gone
};

class TFastaAlignmentLoader : public TAlignmentFileLoader {
 public:
  // Info (not owned, must outlive the loader) gives the data type and the symbols.
  TFastaAlignmentLoader(std::string fileName, bool showProgress, const TDataFileInfo& info);
  ~TFastaAlignmentLoader() override;

  bool LoadFile() override;
  bool GetSymbols(char& gapSym, char& identicalSym, char& missingSym) const override;

 protected:
  void SetupInputSeqData() override;
  void SetupOtuInfos() override;

 private:
  std::unique_ptr<TFastaParser> FParser;
  const TDataFileInfo& FInfo;
};

}  // namespace orva

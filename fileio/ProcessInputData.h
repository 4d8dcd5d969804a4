#pragma once
// Opening data files (the quick scan of an own-format file's format statement is in
// MDataFileInfo.h).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"
#include "core/MStringUtils.h"
#include "fileio/MDataFileInfo.h"

namespace orva {

// --- reading files into the active data ---
//
// A file becomes the active sequence or distance data only when it was read and built whole: a
// failure leaves the earlier active data as they were. The questions of a read (protein-coding
// data, counts that differ from the format statement, a failed CRC) go through the dialog seam,
// the genetic code, the text editor and the explorers through the window seam, the new data's
// description to the main window. Reading errors of text files open the editor at their line.

struct TAlignedFastaRecords;
class TDataFileInfo;
class TLexDist;
class TLexSeq;
class TNexusFile;
class TRuntimeProgress;
class TSequenceList;

// An own-format sequence file, or such text held in memory. With UseSettings, a file without a
// format statement takes the given data type, layout and symbols. True when the data became
// active; a reading error is raised again as a plain error after the editor showed its place.
bool ReadSeqFile(const std::string& fileName, bool useSettings, TSnTokenCode dataType, bool createExplorers,
                 char gapSym, char identicalSym, char missingSym, TSnTokenCode dataFormat);
// Lines converted from a user's file carry UserLines, the user's line (from 1) of each: errors then
// name the user's line, and the editor opens the user's file FileName there.
bool ReadSeqLines(const TStringList& lines, bool useSettings, TSnTokenCode dataType, bool createExplorers,
                  char gapSym, char identicalSym, char missingSym, TSnTokenCode dataFormat,
                  const std::vector<int>& userLines = {}, const std::string& fileName = "");
// A PHYLIP file (interleaved or not, as the converter asks) as the active sequence data, with
// Info's data type and symbols; without a data type, the one the first 500 or so residues
// suggest. The sequences the converter reads become the data directly where the own-format
// reader would take their converted text as it stands; otherwise that text is read
// (ReadSeqLines), so every message, question and line named is the converter's and the reader's.
// False after a failure already shown; reading errors as for ReadSeqLines.
bool ReadPhylipFile(const TDataFileInfo& info, bool createExplorers);
// An own-format distance file; with UseSettings, a file without a format statement takes the
// given data type and layout. Errors as for ReadSeqFile.
bool ReadDistFile(const std::string& fileName, bool useSettings, TSnTokenCode dataType, TSnTokenCode dataFormat);
// A NEXUS file's first DATA or CHARACTERS block; its errors are shown here (false).
bool ReadNexusFile(const TDataFileInfo& info, bool createExplorers);
// An aligned FASTA file read with Info's data type and symbols; errors as for ReadSeqFile.
bool ReadFastaFile(const TDataFileInfo& info, bool createExplorers);
// The reader under ReadFastaFile: reads the file and builds the data; a reading fault is raised
// located on its line (from 1).
bool ParseFastaFile(const TDataFileInfo& info, TRuntimeProgress* progress, bool createExplorers);
// An alignment session's sequences; its errors are shown here (false).
bool ReadAlignmentSessionForAnalysis(const std::string& fileName);
// The reader under it: false without a message for a file that is not a session, holds no
// sequences or was refused after a failed CRC; other failures are raised.
bool ReadAlignmentSession(const std::string& fileName, TRuntimeProgress* progress);

// The build steps: each makes its source the active sequence data, shows its own failure and
// returns false then. Progress may be null.
bool BuildActiveSeqData(TLexSeq& lexer, TRuntimeProgress* progress, bool createExplorers);
// The data keep the parsed file; the residues of its CHARACTERS block move into them.
bool BuildFromNexus(std::shared_ptr<TNexusFile> nexus, TRuntimeProgress* progress, bool createExplorers);
// The records are taken (their names and residues move into the data).
bool BuildFromFasta(const TDataFileInfo& info, TAlignedFastaRecords&& records, bool createExplorers,
                    TRuntimeProgress* progress);
// Sequences of equal length SiteCount, with their genetic code; the explorers are always opened.
bool BuildFromSequenceList(const std::string& fileName, int count, int siteCount, TRuntimeProgress* progress,
                           char identicalSym, char missingSym, char gapSym, const std::string& codeTable,
                           const std::string& codeTableName, const TSequenceList& list, TSnTokenCode dataType);
// The matrix read by Lexer as the active distance data; the explorer is always opened.
bool BuildActiveDistData(TLexDist& lexer, TRuntimeProgress* progress);

// --- opening data files ---
// A file becomes the active data through the reader its extension chooses. Own-format files
// without format statement, and every FASTA file, first need the input-data-options page: the
// opening then ends without reading (an abort, never shown) and the page's answer does the
// reading later. The same part starts the concatenation of all alignments of a folder.

class TRuntimeProgress;
class TAlignConcatThread;

// How a file is opened, by its extension.
enum TOpenRoute { orDataSession, orTreeExplorer, orAlignmentSession, orFasta, orNexus, orOwnFormat };
TOpenRoute OpenRouteOf(const std::string& fileName);

// The readers behind the routes; each returns true when the file became the active data (or, for
// tree files, was opened). They start as the program's own; tests replace them with fakes.
struct TDataFileReaders {
  std::function<bool(const std::string& fileName)> ReadDataSession;
  std::function<bool(const std::string& fileName)> OpenTreeFile;
  std::function<bool(const std::string& fileName)> ReadAlignmentSession;
  std::function<bool(const TDataFileInfo& info, bool createExplorers)> ReadFastaFile;
  std::function<bool(const TDataFileInfo& info, bool createExplorers)> ReadNexusFile;
  // Own-format sequence and distance files and text, read with the settings of Info where the
  // source has no format statement.
  std::function<bool(const TDataFileInfo& info, bool createExplorers)> ReadSeqFile;
  std::function<bool(const TDataFileInfo& info)> ReadDistFile;
  // UserLines as for the free ReadSeqLines (empty: the lines are the user's own).
  std::function<bool(const TStringList& lines, const std::vector<int>& userLines, const TDataFileInfo& info,
                     bool createExplorers)>
      ReadSeqLines;
};
TDataFileReaders& DataFileReaders();
TDataFileReaders DefaultDataFileReaders();

// Opens a data file by its extension and makes it the active data. Shows its own errors and
// raises nothing; false when the file was not read now (also when the input-data-options page
// was shown instead). ForAlignment is not used.
bool DoOpenDataFile(const std::string& fileName, bool forAlignment, bool createExplorers);

// The settings needed to read a file. Raises an abort (IsAbort) after showing the
// input-data-options page, and "Invalid data file format specified" for other kinds of file.
std::unique_ptr<TDataFileInfo> PrepareDataFileInfo(const std::string& fileName, bool withReply);
// The same for own-format text in memory; the kind comes from FileName or, when it is empty,
// from the active data file's name.
std::unique_ptr<TDataFileInfo> GetDataFileInfoForLines(const TStringList& lines, const std::string& fileName);
// Reads own-format text as the active sequence data (after a concatenation); shows its errors.
bool ReadSeqDataFromLines(const TStringList& lines, bool createExplorers, const std::string& fileName);

// Shows the input-data-options page for Info, which stays pending until the answer has been
// handled; with WithReply the answer reads the file. False (after a message) when the page
// could not be shown.
bool ShowInputDataOptionsDialog(std::unique_ptr<TDataFileInfo> info, bool withReply);
// The page's answer for Info: reads the file with the chosen settings; shows its errors.
void OnInputDataOptionsReply(TDataFileInfo& info, const std::vector<std::string>& values);
// The info waiting for the page's answer, or null.
const TDataFileInfo* PendingInputDataInfo();
// The modal input-data-options form; true (Info filled) on OK.
bool AskInputDataOptions(TDataFileInfo& info);

// The settings of the alignment files of Folder, from the first of them (asking when it does not
// say); raises when there is none, or an abort when the user cancels.
std::unique_ptr<TDataFileInfo> GetFolderDataFileInfo(const std::string& folder);
// Starts the concatenation of Folder's alignments: OnProgress (main thread) sees each file and
// may stop the run; Progress (may be null) is shown now and hidden when the run ends. Returns the
// running thread, which the caller frees after its completion (ConcatenationFinished) ran; null,
// after a message, when nothing was started. Caller keeps Progress alive as long. OnFinished
// (main thread) replaces ConcatenationFinished as the completion; with RaiseAbort a user's cancel
// before the start (the input data options) is raised to the caller instead of shown.
std::unique_ptr<TAlignConcatThread> ConcatenateAlignmentsInFolder(
    const std::string& folder, std::function<bool(int, const std::string&)> onProgress, TRuntimeProgress* progress,
    std::function<void(TAlignConcatThread&)> onFinished = nullptr, bool raiseAbort = false);
// The completion of a concatenation (main thread): a failure is shown with the first 200
// characters of the log, a user's stop silently; a result becomes the active data
// "concatenatedSeqs.orv".
void ConcatenationFinished(TAlignConcatThread& thread);
// The message of a failed concatenation: its fixed start and the first 200 characters of the log.
std::string ConcatenationFailureText(const TAlignConcatThread& thread);
// A concatenation's result made the active data "concatenatedSeqs.orv"; false when it was not read.
bool LoadConcatenatedAlignment(TAlignConcatThread& thread);

}  // namespace orva

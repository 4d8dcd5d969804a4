// The placement mode: one query sequence placed by least squares on every branch of a user tree
// of the active data's references.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/MResidueCodes.h"
#include "core/MSharedHelpers.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "data/MOtuInfo.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MCommandMessages.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MNucDist.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

const char* const kNotInVisualVersion = "Nevrix analysis is not yet supported in the visual version of ORVA";

// The file is opened in binary mode and a trailing carriage return is dropped by hand, so
// "ACGT\r\n" and "ACGT\n" both give "ACGT" on any platform. Blank lines are kept, and an empty
// file gives an empty list without an error.
TStringList ReadQueryLines(const std::string& File) {
  if (File.empty()) throw EOrvaError("No query sequence file was named for the placement.");
  std::ifstream in(File, std::ios::binary);
  if (!in) throw EOrvaError("The query sequence file " + File + " could not be read.");
  TStringList lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// MUSCLE is tested first, so it wins if both aligners are set. The profile flag matters only
// together with MUSCLE; with ClustalW it has no effect.
ICommandHost::TQueryAligner ChooseAligner(const TProcessPack& Request) {
  if (Request.ContainsProcessType(ppMuscle))
    return Request.ContainsProcessType(ppProfileAlignment) ? ICommandHost::qaMuscleProfile : ICommandHost::qaMuscle;
  if (Request.ContainsProcessType(ppClustalW)) return ICommandHost::qaClustalW;
  throw EOrvaError("Nevrix analysis is not yet supported for the visual version of ORVA.");
}

// Supplies the delete that matches the unique_ptr from which the aligned pairs are released later,
// so the new owner frees them in the same way.
TForeignOps<TSequenceList> SequenceListOps() {
  TForeignOps<TSequenceList> ops;
  ops.Free = [](TSequenceList* p) { delete p; };
  return ops;
}

// Moves row and column From of D to position To, the others keeping their order.
void MoveTaxon(PDistanceMatrix& D, int From, int To) {
  const int n = static_cast<int>(D.size());
  // Entry i of the order names the old index that ends up at position i. With 4 taxa, From 0 and
  // To 3 the order is 1, 2, 3, 0, so the new cell [3][0] is the old [0][1]. To counts positions
  // after From has been taken out.
  std::vector<int> order;
  for (int i = 0; i < n; ++i)
    if (i != From) order.push_back(i);
  order.insert(order.begin() + To, From);
  PDistanceMatrix moved = CreateSquareMatrix(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) moved[i][j] = D[order[static_cast<std::size_t>(i)]][order[static_cast<std::size_t>(j)]];
  D = std::move(moved);
}

}  // namespace

// Pairs holds two sequences for each reference, the query at the even index and the reference
// after it. The result has one distance per pair in the same order, and the first pair without a
// usable distance ends the whole computation with an error naming the reference.
std::vector<double> ComputeTargetPairDistances(const TSequenceList& Pairs, const TDistPack& Pack) {
  const bool amino = Pack.ContainsDistType(gdAmino);
  std::vector<double> distances;
  for (int k = 0; k + 1 < Pairs.Count(); k += 2) {
    const std::string& a = Pairs.Items(k)->SeqData();
    const std::string& b = Pairs.Items(k + 1)->SeqData();
    const std::string& name = Pairs.Items(k + 1)->SeqName;
    // The pair's own deletion: sites where either holds no residue are left out.
    std::vector<std::string> blocks(2);
    // Stops at the end of the shorter sequence. For "AC-G" against "A-TG" only the first and last
    // sites hold a residue in both, so two sites remain.
    for (std::size_t s = 0; s < std::min(a.size(), b.size()); ++s) {
      const char x = static_cast<char>(std::toupper(static_cast<unsigned char>(a[s])));
      const char y = static_cast<char>(std::toupper(static_cast<unsigned char>(b[s])));
      const bool residues = amino ? IsAminoAcidChar(x) && IsAminoAcidChar(y) : IsNucleotideChar(x) && IsNucleotideChar(y);
      if (!residues) continue;
      // The blocks carry state indexes instead of letters. An index may be zero, so the length
      // must come from size() and not from a terminating zero byte.
      blocks[0] += static_cast<char>(amino ? AminoAcidCharToIndex(x) : NucleotideCharToIndex(x));
      blocks[1] += static_cast<char>(amino ? AminoAcidCharToIndex(y) : NucleotideCharToIndex(y));
    }
    const int sites = static_cast<int>(blocks[0].size());
    if (sites == 0) throw EOrvaError("The query and " + name + " share no aligned site.");
    std::unique_ptr<TSeqDistBase> engine;
    if (amino) engine = std::make_unique<TAminoDist>();
    else engine = std::make_unique<TNucDist>();
    engine->SetDistPack(&Pack);
    // The engine is not to abort on an invalid distance, because the check after the computation
    // raises an error that names the reference.
    engine->AbortOnInvalid = false;
    // Each pair gets its own engine and a two by two matrix, of which the cell below the diagonal
    // is read back.
    PDistanceMatrix d = CreateSquareMatrix(2);
    engine->SetUp(blocks, sites, d);
    // The composite likelihood estimates its pairs jointly, as for the references.
    if (!amino && Pack.ContainsDistType(gdMCL)) engine->ComputeDistancesSE();
    else engine->ComputeDistances();
    if (!IsValidDist(d[1][0])) throw EOrvaError("The distance between the query and " + name + " cannot be computed.");
    distances.push_back(d[1][0]);
  }
  return distances;
}

// Collects the options, the query, its pairwise alignments and the user tree, then builds one
// distance matrix over references and query. The tree, the names and the matrix must all list the
// taxa in the same order, with the query last, before the launch.
void ProcessNevrixCommand(TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TDistTreeRun>();
  auto state = std::make_unique<TNevrixAnalysisInfo>();
  // The reference keeps the placement type at hand after the run has taken ownership of the state;
  // the object stays where it is.
  TNevrixAnalysisInfo& info = *state;
  run->InitRun(&ProcessPack, dtdoNevrix, Host.ActiveDataFileName(), Host.ActiveDataTitle(), std::move(state));
  try {
    if (!Host.GetAnalysisOptions(info, dtdoNevrix)) return;
    if (!info.MyDistPack || !info.MyTreePack) throw EOrvaError("The analysis options hold no tree or distance options.");
    if (info.MyDistPack->DistModel() == gdNone) throw EOrvaError("The placement needs a distance model; none was chosen.");
    TRuntimeProgress& progress = *run->Progress;

    info.LoadTargetSequence(ReadQueryLines(Host.PlacementQueryFile()));
    std::unique_ptr<TSequenceList> pairs = Host.AlignQueryToReferences(info, ChooseAligner(ProcessPack));
    // Two sequences are expected per reference, so 5 references need 10. Fewer or more would shift
    // the pairs against the references.
    if (!pairs || pairs->Count() != 2 * static_cast<int>(info.MyUsedOtuInfos.size()))
      throw EOrvaError("The query was not aligned to every reference sequence.");
    info.PairWiseAlignments = TForeignOwner<TSequenceList>(pairs.release(), SequenceListOps());

    progress.AddRunStatusInfo("Status", "Preparing data for distance based analysis");
    PrepareRunForDistances(info, Host);
    if (info.NoOfSites < 1) RaiseNoCommonSites(NoCommonSitesDistanceMessage());

    progress.UpdateRunStatusInfo("Status", "Parsing user tree...");
    // The preferences of the placement hold no tree row: the request names the tree.
    if (!ProcessPack.TreeFile.empty()) info.UserTreeFile = ProcessPack.TreeFile;
    if (!Host.LoadUserTreeFile(info, dtdoNevrix, false, ttNJ)) throw EOrvaError(kNotInVisualVersion);
    // The query becomes the sister of the whole tree at a new root and the last taxon, which is
    // the taxon the placement thread moves over the branches.
    const std::string newick = AttachTaxonAtNewickRoot(info.NevrixTargetName, info.UserTreeNewick);
    std::vector<std::string> names(info.MyTaxaNames.begin(), info.MyTaxaNames.end());
    names.insert(names.begin(), info.NevrixTargetName);
    // The query is put in front and then rotated to the end: Q, A, B, C becomes A, B, C, Q. The
    // import numbers the tree's taxa by this list, which gives the query the last index.
    std::rotate(names.begin(), names.begin() + 1, names.end());
    auto list = std::make_unique<TTreeList>();
    if (newick.empty() || !list->ImportFromNewick(newick, &names))
      throw EOrvaError("ORVA encountered a problem importing the newick file; it may not be a valid newick standard file.");
    info.SetMyOriTreeList(std::move(list));

    // Counts the references only. The query is no part of the prepared data and enters the matrix
    // later through AddTargetToMatrix.
    const int n = info.NoOfSeqs;
    run->DistMatrix = CreateSquareMatrix(n);
    progress.UpdateRunStatusInfo("Status", "Computing pairwise distances for target sequence...");
    progress.Show();
    info.ComputeTargetDistances(ComputeTargetPairDistances);

    run->DistComputer = CreateRunDistanceComputer(info, Host.ActiveSeqData());
    TSeqDistBase& engine = *run->DistComputer;
    progress.UpdateRunStatusInfo("Status", "Computing pairwise distances among reference sequences...");
    try {
      engine.SetUp(info.MySeqs, info.NoOfSites, run->DistMatrix);
      engine.AbortOnInvalid = true;
      engine.SetStopBtn([&progress] { return progress.GetStopExecution(); });
      if (dynamic_cast<TNucDist*>(&engine) && info.MyDistPack->ContainsDistType(gdMCL)) engine.ComputeDistancesSE();
      else engine.ComputeDistances();
      // The stop check refers to the progress window, while the engine stays in the run, so the
      // check is removed once the distances are done.
      engine.SetStopBtn(nullptr);
    } catch (const std::exception& e) {
      // A stop is no error.
      if (const auto* o = dynamic_cast<const EOrvaError*>(&e); o && o->Message().empty()) {
        run->FreeProgress();
        return;
      }
      throw EOrvaError("Nevrix analysis is not yet supported in the visual version of ORVA.");
    }
    ZeroDiagonalAndMirror(run->DistMatrix);
    // The move empties the run's matrix. It is filled again below from the reordered one, which
    // then also covers the query.
    info.MyD = std::make_shared<PDistanceMatrix>(std::move(run->DistMatrix));
    info.AddTargetToMatrix();
    // The query's row goes where the tree has the query, so each taxon of the tree is placed
    // with its own distances.
    MoveTaxon(*info.MyD, 0, n);
    info.MyTaxaNames = {names.begin(), names.end()};
    run->DistMatrix = *info.MyD;
    run->OriD = *info.MyD;

    progress.UpdateRunStatusInfo("Status", "Performing least squares analysis for placements in user tree...");
    LaunchDistTreeSearch(std::move(run), true, Host);
  } catch (const std::exception& e) {
    // The run is already empty if the launch had taken it before failing, hence the test.
    if (run) run->FreeProgress();
    ShowCommandError(e);
  }
}

}  // namespace orva

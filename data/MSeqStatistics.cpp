/*
 * Counts residues, bases, base pairs between sequences, or codons of the used taxa and turns the
 * counts into text lines and, when wanted, a workbook. ComputeStatistics is the shared entry: it
 * brings the data's derived state up to date, then BuildSeqStatisticsReport has a TCounter fill
 * one section per domain and hands the result to a TReport. Each report function writes the header
 * first, since that creates the Info sheet, then its sections, followed by a combined result when
 * there is more than one. Taxon indexes in sections and names refer to the same list of used
 * display rows.
 */
#include "data/MSeqStatistics.h"

#include <array>
#include <cmath>
#include <map>

#include "core/IMainWindowHost.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MResidueCodes.h"
#include "core/MRuntimeProgress.h"
#include "core/MTextCompare.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"

namespace orva {

namespace {

// Base order by which the reports read the count indexes: T is 0, C 1, A 2, G 3. Pair and codon
// indexes are base-4 numbers over it, so ATG is 16 * 2 + 4 * 0 + 3 = 35.
constexpr char kTcag[] = "TCAG";
// Letter slots A to Z, bases, ordered base pairs and codons. A coding section holds three such
// records in a row, one per codon position.
constexpr int kRecordSize[] = {26, 4, 16, 64};  // per class, by TSeqStatKind

std::string BareFileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The counting frame shared by the four statistics: used taxa, counted sites, sections.
class TCounter {
 public:
  // Rows keeps the used display rows in display order, and the per-taxon vectors follow that
  // order. Mark stays -1 unless the statistics are limited to highlighted sites.
  TCounter(const TD_InputSeqData& d, TSeqStatKind kind) : D(d), Kind(kind) {
    const ISeqDisplayState& state = SeqDisplayState();
    if (state.HighlightsSites() && state.StatsOnHighlightedOnly()) Mark = state.MarkingAttr();
    for (int r = 0; r < d.DispTaxaList->Count(); ++r)
      if (d.IsTaxonUsed(r)) Result.Rows.push_back(r);
  }

  // Without a mark every site passes. With one, a site past the end of SiteAttrArray counts as not
  // highlighted, and a mark outside the attribute range matches no site.
  bool Highlighted(int site) const {
    return Mark < 0 || (Mark < kSiteAttrCount && site < static_cast<int>(D.SiteAttrArray.size()) &&
                        D.HasSiteAttr(site, Mark));
  }
  // Sites that the domain marks do not cover count as used. NucSiteDomain gives them a null
  // domain, so they are counted in the section of sites without a domain.
  bool NucSiteUsed(int site) const {
    return D.DomainMarks == nullptr || site >= D.DomainMarks->NoOfSites() || D.DomainMarks->IsSiteUsed(site);
  }
  const TDomainInfo* NucSiteDomain(int site) const {
    return D.DomainMarks != nullptr && site < D.DomainMarks->NoOfSites() ? D.DomainMarks->SiteDomain(site) : nullptr;
  }
  // The raw residues of a used row, whatever the view.
  const char* NucData(int row) const {
    const TOtuInfo* o = D.OtuInfos->Otu(D.DispTaxaList->Items(row));
    return static_cast<const char*>(o->Data);
  }

  // Finds the domain's section or creates it on first sight, so sections stand in the order in
  // which their domains first appear; a null domain is a key like any other. The index is taken
  // before the push, when the vector's size is the position of the new element. The returned
  // reference points into Result.Sections and may dangle once another section is added, so the
  // callers fetch it anew for each site.
  TStatSection& Section(const TDomainInfo* domain) {
    auto [it, added] = Index.try_emplace(domain, static_cast<int>(Result.Sections.size()));
    if (added) {
      TStatSection s;
      s.Domain = domain;
      // Only base and pair counts are split by codon position. In a coding domain a base record
      // then has 4 * 3 = 12 counts and a pair record 16 * 3 = 48.
      s.Coding = (Kind == skNucleotide || Kind == skNucPairs) && D.IsNuc && domain != nullptr && domain->IsCoding;
      const int states = kRecordSize[Kind] * (s.Coding ? 3 : 1);
      s.Taxa.resize(Result.Rows.size());
      for (TLocusPopFreqInfo& f : s.Taxa) {
        f.NoOfStates = states;
        f.Freqs.assign(static_cast<size_t>(states), 0.0);
      }
      Result.Sections.push_back(std::move(s));
    }
    return Result.Sections[static_cast<size_t>(it->second)];
  }

  // Codon-position class of a nucleotide site of a section: 0 non-coding or first, 1, 2; -1 skip.
  int PositionClass(const TStatSection& s, int site) const {
    if (!s.Coding) return 0;
    if (D.HasSiteAttr(site, saFirstPos)) return 0;
    if (D.HasSiteAttr(site, saSecondPos)) return 1;
    if (D.HasSiteAttr(site, saThirdPos)) return 2;
    // A site of a coding domain that carries no position mark belongs to no class, so its bases
    // are not counted.
    return -1;
  }

  const TD_InputSeqData& D;
  TSeqStatKind Kind;
  int Mark = -1;
  TSeqStatCounts Result;
  std::map<const TDomainInfo*, int> Index;
};

// Goes by the sites and residues of GetSequence, IsSiteUsed and GetSiteDomain, while the base and
// codon counts below read the raw residues and DomainMarks. Letters are folded to upper case, and
// characters that IsAminoAcidChar rejects add nothing.
void CountAminoAcids(TCounter& c) {
  const TD_InputSeqData& d = c.D;
  std::vector<const char*> seqs;
  for (int r : c.Result.Rows) seqs.push_back(d.GetSequence(r));
  for (int s = 0; s < d.NoOfSites; ++s) {
    if (!d.IsSiteUsed(s) || !c.Highlighted(s)) continue;
    TStatSection& sec = c.Section(d.GetSiteDomain(s));
    for (size_t t = 0; t < seqs.size(); ++t) {
      const char ch = UpperAscii(seqs[t][s]);
      if (IsAminoAcidChar(ch)) sec.Taxa[t].Freqs[static_cast<size_t>(ch - 'A')] += 1;
    }
  }
}

// Bases and pairs share the site tests, the sections and the position classes, so one loop serves
// both. Each site's bases are first turned into indexes, where a negative value marks a character
// to leave out for that taxon only.
void CountNucleotides(TCounter& c, bool pairs) {
  const TD_InputSeqData& d = c.D;
  std::vector<const char*> seqs;
  for (int r : c.Result.Rows) seqs.push_back(c.NucData(r));
  const int n = d.IsNuc ? d.NoOfNucSites : d.NoOfSites;
  std::vector<int> base(seqs.size());
  for (int s = 0; s < n; ++s) {
    if (!c.NucSiteUsed(s) || !c.Highlighted(s)) continue;
    TStatSection& sec = c.Section(c.NucSiteDomain(s));
    const int k = c.PositionClass(sec, s);
    if (k < 0) continue;
    for (size_t t = 0; t < seqs.size(); ++t) base[t] = TcagBaseIndex(seqs[t][s]);
    // The class picks the slice of the record: an A (2) at a third position (class 2) is added at
    // 4 * 2 + 2 = 10.
    if (!pairs) {
      for (size_t t = 0; t < seqs.size(); ++t)
        if (base[t] >= 0) sec.Taxa[t].Freqs[static_cast<size_t>(4 * k + base[t])] += 1;
      continue;
    }
    // Pairs (i, j) with j before i: the bases seen so far stand for every earlier taxon.
    std::array<int, 4> earlier{};
    // For the bases T, T, C the second taxon adds one TT and the third adds two CT, which makes
    // all 3 * 2 / 2 = 3 pairs in one walk over the taxa. The later taxon's base comes first in the
    // index. The taxon's own base enters earlier only after its pairs are counted, so no taxon is
    // paired with itself.
    for (size_t t = 0; t < seqs.size(); ++t) {
      if (base[t] < 0) continue;
      std::vector<double>& f = sec.Taxa[t].Freqs;
      for (int bj = 0; bj < 4; ++bj) f[static_cast<size_t>(16 * k + 4 * base[t] + bj)] += earlier[bj];
      ++earlier[base[t]];
    }
  }
}

// Depends on the codon site lists, which is why ComputeStatistics calls IdentifyCodons beforehand.
// Data that is not coding, or lacks CodonSites1 or CodonInfo, raises an error here before anything
// is read through those pointers.
void CountCodons(TCounter& c) {
  const TD_InputSeqData& d = c.D;
  if (!d.IsCoding || !d.CodonSites1 || !d.CodonInfo)
    RaiseErrorMessage(HC_Unexpected_Error, "Codon usage needs protein-coding nucleotide data.");
  std::vector<const char*> seqs;
  for (int r : c.Result.Rows) seqs.push_back(c.NucData(r));
  const bool translated = d.IsShownTranslated();
  std::string triplet(3, ' ');
  for (int j = 0; j < d.CodonSites1->Count(); ++j) {
    const int p1 = d.CodonSites1->Items(j), p2 = d.CodonSites2->Items(j), p3 = d.CodonSites3->Items(j);
    // The first base decides for the whole codon: its use flag and its domain apply to all three
    // bases. In a translated view a site is a codon, so the highlight is looked up by the codon
    // number j and not by the nucleotide site.
    if (!c.NucSiteUsed(p1) || !c.Highlighted(translated ? j : p1)) continue;
    TStatSection& sec = c.Section(c.NucSiteDomain(p1));
    for (size_t t = 0; t < seqs.size(); ++t) {
      triplet[0] = seqs[t][p1];
      triplet[1] = seqs[t][p2];
      triplet[2] = seqs[t][p3];
      const std::uint8_t code = d.CodonInfo->GetCodonIndex(triplet);
      // An invalid triplet is skipped for this taxon only; the other taxa still count at the same
      // codon.
      if (!TCodons::IsInvalidCodon(code)) sec.Taxa[t].Freqs[code] += 1;
    }
  }
}

// ---- report helpers ----

std::string TotalText(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) < 1e-9 ? FormatInt(static_cast<std::int64_t>(r)) : FormatFixed(v, 1);
}

void AddTotal(TExcelWrite& book, double v) {
  const double r = std::round(v);
  if (std::fabs(v - r) < 1e-9)
    book.Add(static_cast<std::int64_t>(r));
  else
    book.AddFloat(v, 1);
}

std::string SectionCaption(const TStatSection& s, bool composition) {
  if (s.Domain == nullptr) return composition ? "Independent Sites" : "Sites with no domain definition";
  std::string caption = "Domain: " + s.Domain->Name;
  if (!s.Domain->GeneName.empty()) caption += " (Gene: " + s.Domain->GeneName + ")";
  return caption;
}

// The per-taxon sums over all sections (the first Size counts of each record, classes folded).
std::vector<std::vector<double>> CombinedCounts(const TSeqStatCounts& counts, int size) {
  std::vector<std::vector<double>> all(counts.Rows.size(), std::vector<double>(static_cast<size_t>(size), 0.0));
  for (const TStatSection& s : counts.Sections)
    for (size_t t = 0; t < s.Taxa.size(); ++t)
      for (size_t k = 0; k < s.Taxa[t].Freqs.size(); ++k) all[t][k % static_cast<size_t>(size)] += s.Taxa[t].Freqs[k];
  return all;
}

// Holds what the four reports share and writes each piece to Lines and, when Book is not null, to
// the workbook too. Tables go to sheet 0 and the header to the Info sheet. Data, counts, lines and
// book are borrowed, so they must outlive the report.
class TReport {
 public:
  TReport(const TD_InputSeqData& d, const TSeqStatCounts& counts, TSeqStatKind kind, std::vector<std::string>& lines,
          TExcelWrite* book)
      : D(d), Counts(counts), Kind(kind), Lines(lines), Book(book) {
    // One blank more than the longest name, so a name never runs into the first value.
    NameWidth = std::max(d.MaxTaxaNameLen + 1, 7);
    // Same order as Rows, so Names[t] belongs to Taxa[t] in every section.
    for (int r : counts.Rows) Names.push_back(d.GetTaxaName(r));
    const ISeqDisplayState& state = SeqDisplayState();
    SitesUsed = state.HighlightsSites() && state.StatsOnHighlightedOnly() ? state.HighlightedSitesName() : "All selected";
  }

  // Must run before a report writes to the Info sheet, because Info is -1 until the sheet is added
  // here. The notes go to the text only; a report that wants them in the workbook writes them
  // there itself.
  void Header(const std::string& titleLine, const std::vector<std::string>& notes) {
    Lines.push_back("Data Filename: " + BareFileName(MainWindowHost().DataFileName()));
    Lines.push_back("Data Title: " + MainWindowHost().DataTitle());
    Lines.push_back(titleLine);
    Lines.push_back("Sites Used: " + SitesUsed);
    for (const std::string& n : notes) Lines.push_back(n);
    Lines.push_back("");
    if (Book == nullptr) return;
    Info = Book->AddWorksheet("Info");
    Book->WriteNameValueRow("Data Filename:", BareFileName(MainWindowHost().DataFileName()), Info);
    Book->WriteNameValueRow("Data Title:", MainWindowHost().DataTitle(), Info);
    Book->WriteNameValueRow("Sites Used:", SitesUsed, Info);
  }

  std::string Name(size_t t) const { return PadStrRight(Names[t], NameWidth); }

  // Composition: per taxon the percentages of each group of Width counts, then the group total.
  void CompositionRows(const std::vector<std::vector<double>>& counts, const std::vector<int>& letters, int groups,
                       int decimals, const std::string& avgLabel, bool taxaRows) {
    const size_t m = letters.size();
    // Each group takes m percentages and then its total, so with four bases the totals sit at 4,
    // 9, 14 and 19. The test in emit relies on this layout.
    std::vector<double> sum(groups * (m + 1), 0.0);
    auto rowValues = [&](const std::vector<double>& c) {
      std::vector<double> v;
      for (int g = 0; g < groups; ++g) {
        // The total covers only the listed letters, so counts in other slots of the record do not
        // affect the percentages. A group without counts gives zeros instead of a division by
        // zero.
        double total = 0;
        for (int l : letters) total += c[static_cast<size_t>(g * kRecordSize[Kind] + l)];
        for (int l : letters) {
          const double x = c[static_cast<size_t>(g * kRecordSize[Kind] + l)];
          v.push_back(total > 0 ? x / total * 100.0 : 0.0);
        }
        v.push_back(total);
      }
      return v;
    };
    auto emit = [&](const std::string& label, const std::vector<double>& v) {
      std::string line = PadStrRight(label, NameWidth);
      if (Book) Book->Add(label);
      for (size_t i = 0; i < v.size(); ++i) {
        const bool total = i % (m + 1) == m;
        // An amino acid total ends its line and needs no padding, while a base total is aligned to
        // 6 because the codon position groups may follow it.
        if (total) {
          line += AlignText(TotalText(v[i]), Kind == skAminoAcid ? 0 : 6) + (Kind == skAminoAcid ? "" : " ");
          if (Book) AddTotal(*Book, v[i]);
        } else {
          line += FormatFixed(v[i], decimals, 5) + " ";
          if (Book) Book->AddFloat(v[i], decimals);
        }
      }
      Lines.push_back(TrimRightBlanks(line));
      if (Book) Book->WriteRow(0);
    };
    for (size_t t = 0; t < counts.size(); ++t) {
      const std::vector<double> v = rowValues(counts[t]);
      for (size_t i = 0; i < v.size(); ++i) sum[i] += v[i];
      if (taxaRows) emit(Names[t], v);
    }
    // The last row averages the taxa's own percentages and does not pool their counts: 50% of 10
    // and 100% of 30 give 75%, with a total of 20. The lower limit of 1 avoids dividing by zero
    // when no taxon is used.
    const double n = std::max<double>(1.0, static_cast<double>(counts.size()));
    for (double& x : sum) x /= n;
    emit(avgLabel, sum);
  }

  static std::string TrimRightBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  void Caption(const std::string& caption) {
    Lines.push_back(caption);
    if (Book) Book->WriteCell(caption, 0);
  }

  // The text arrives already padded into columns, so the workbook cells are passed separately;
  // both must name the same columns in the same order.
  void HeadingRow(const std::string& text, const std::vector<std::string>& cells) {
    Lines.push_back(TrimRightBlanks(text));
    if (!Book) return;
    for (const std::string& c : cells) Book->Add(c);
    Book->WriteRow(0);
  }

  void Blank() {
    Lines.push_back("");
    if (Book) Book->SkipRow(0);
  }

  const TD_InputSeqData& D;
  const TSeqStatCounts& Counts;
  TSeqStatKind Kind;
  std::vector<std::string>& Lines;
  TExcelWrite* Book;
  int Info = -1;
  int NameWidth = 7;
  std::vector<std::string> Names;
  std::string SitesUsed;
};

// Returns copies, so a caller may reshape the records, as NucleotideReport does, without touching
// the counts.
std::vector<std::vector<double>> SectionCounts(const TStatSection& s) {
  std::vector<std::vector<double>> c;
  for (const TLocusPopFreqInfo& f : s.Taxa) c.push_back(f.Freqs);
  return c;
}

void AminoAcidReport(TReport& r) {
  r.Header("Amino acid Frequencies", {"All frequencies are given in percent."});
  std::vector<int> letters;
  std::string heading = BlankString(r.NameWidth);
  std::vector<std::string> cells{""};
  for (char a : AminoAcidLetters) {
    letters.push_back(a - 'A');
    heading += AlignText(std::string(1, a), 5) + " ";
    cells.push_back(std::string(1, a));
  }
  heading += "Total";
  cells.push_back("Total");
  for (const TStatSection& s : r.Counts.Sections) {
    r.Caption(SectionCaption(s, true));
    r.HeadingRow(heading, cells);
    r.CompositionRows(SectionCounts(s), letters, 1, 2, "Avg", true);
    r.Blank();
  }
  // With a single section this table would only repeat its averages, so it appears from two
  // sections on, and then with the average row alone.
  if (r.Counts.Sections.size() > 1) {
    r.Caption("All");
    r.HeadingRow(heading, cells);
    r.CompositionRows(CombinedCounts(r.Counts, 26), letters, 1, 2, "Avg", false);
    r.Blank();
  }
}

void NucleotideReport(TReport& r) {
  r.Header("Nucleotide Frequencies", {"All frequencies are given in percent."});
  const std::vector<int> bases{0, 1, 2, 3};
  // Runs one step past the last section, and that extra step is the combined table. There k is out
  // of range for Sections, so each use of Sections[k] is guarded by combined.
  for (size_t k = 0; k <= r.Counts.Sections.size(); ++k) {
    const bool combined = k == r.Counts.Sections.size();
    if (combined && r.Counts.Sections.size() < 2) break;
    const bool coding = !combined && r.Counts.Sections[k].Coding;
    std::string heading = BlankString(r.NameWidth) + " T(U)   C     A     G    Total ";
    std::vector<std::string> cells{"", "T(U)", "C", "A", "G", "Total"};
    if (coding)
      for (int p = 1; p <= 3; ++p) {
        const std::string n = std::to_string(p);
        heading += " T-" + n + "   C-" + n + "   A-" + n + "   G-" + n + "  Pos #" + n + " ";
        for (const char* b : {"T-", "C-", "A-", "G-"}) cells.push_back(b + n);
        cells.push_back("Pos #" + n);
      }
    r.Caption(combined ? "All" : SectionCaption(r.Counts.Sections[k], true));
    r.HeadingRow(heading, cells);
    std::vector<std::vector<double>> counts =
        combined ? CombinedCounts(r.Counts, 4) : SectionCounts(r.Counts.Sections[k]);
    // Turns 12 counts into 16: slots 0, 4 and 8 add up to T over all positions, likewise for C, A
    // and G, and the four sums go in front. That matches the order of the headings and the 4
    // groups passed to CompositionRows.
    if (coding)
      // The all-positions group first, then the three classes.
      for (std::vector<double>& c : counts) {
        std::vector<double> all(4, 0.0);
        for (int i = 0; i < 12; ++i) all[i % 4] += c[i];
        c.insert(c.begin(), all.begin(), all.end());
      }
    r.CompositionRows(counts, bases, coding ? 4 : 1, 1, "Avg.", !combined);
    r.Blank();
  }
}

void PairReport(TReport& r, bool directional) {
  const size_t n = r.Counts.Rows.size();
  // With fewer than two sequences the divisor pairs below would be zero.
  if (n < 2) RaiseErrorMessage(HC_Unexpected_Error, "You need to select at least two sequences.");
  std::vector<std::string> notes{"No. of sequences used: " + std::to_string(n), "Sequences used"};
  for (const std::string& name : r.Names) notes.push_back("   " + name);
  for (const char* s : {"All frequencies are averages (rounded) over all taxa.", "ii = Identical Pairs",
                        "si = Transitionsal Pairs", "sv = Transversional Pairs", "R  = si/sv"})
    notes.push_back(s);
  r.Header("Nucleotide Pair Frequencies", notes);
  if (r.Book) {
    r.Book->WriteNameValueRow("No. of sequences used", static_cast<int>(n), r.Info);
    r.Book->WriteCell("Sequences used", r.Info);
    for (const std::string& name : r.Names) r.Book->WriteNameValueRow("", name, r.Info);
    // The last five notes are the legend lines appended by the loop above, so the 5 must change
    // together with that list.
    for (size_t i = notes.size() - 5; i < notes.size(); ++i) r.Book->WriteCell(notes[i], r.Info);
  }
  // Pair columns: (first base, second base) indexes into the 16 counts.
  std::vector<std::vector<int>> columns;
  std::vector<std::string> labels;
  // Directional columns keep TC and CT apart, 16 in all. Otherwise the identical pairs at 0, 5, 10
  // and 15 come first, followed by six columns that add both orders, such as TC from slots 1 and
  // 4.
  if (directional) {
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        columns.push_back({4 * a + b});
        labels.push_back(std::string{kTcag[a], kTcag[b]});
      }
  } else {
    for (int a = 0; a < 4; ++a) {
      columns.push_back({5 * a});
      labels.push_back(std::string{kTcag[a], kTcag[a]});
    }
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) {
        columns.push_back({4 * a + b, 4 * b + a});
        labels.push_back(std::string{kTcag[a], kTcag[b]});
      }
  }
  constexpr int kLabelWidth = 10, kWidth = 6;
  std::string heading = PadStrRight("Domain   ", kLabelWidth) + AlignText("ii", kWidth) + AlignText("si", kWidth) +
                        AlignText("sv", kWidth) + AlignText("R ", kWidth);
  std::vector<std::string> cells{"Domain", "ii", "si", "sv", "R"};
  for (const std::string& l : labels) {
    heading += AlignText(l, kWidth);
    cells.push_back(l);
  }
  heading += " Total  Domain Info";
  cells.push_back("Total");
  cells.push_back("Domain Info");
  r.HeadingRow(heading, cells);

  // Number of taxon pairs, 6 for four taxa. The divisor is the same for every sum, so a site where
  // some taxa have no countable base contributes less than one full site.
  const double pairs = static_cast<double>(n) * static_cast<double>(n - 1) / 2.0;
  // One row from 16 summed pair counts.
  auto row = [&](const std::string& textLabel, const std::string& bookLabel, const std::vector<double>& c,
                 const std::string& info) {
    auto at = [&](char a, char b) {
      return c[static_cast<size_t>(4 * (std::string_view(kTcag).find(a)) + std::string_view(kTcag).find(b))] / pairs;
    };
    const double ii = at('T', 'T') + at('C', 'C') + at('A', 'A') + at('G', 'G');
    const double si = at('C', 'T') + at('T', 'C') + at('A', 'G') + at('G', 'A');
    const double sv = at('A', 'T') + at('T', 'A') + at('T', 'G') + at('G', 'T') + at('C', 'A') + at('A', 'C') +
                      at('C', 'G') + at('G', 'C');
    // Rounding happens only on output. R is taken from the unrounded si and sv, and the total
    // rounds their sum, so the printed columns need not add up: three values of 1.4 print as 1, 1,
    // 1 with a total of 4.
    auto rounded = [](double v) { return static_cast<std::int64_t>(std::llround(v)); };
    std::string line = PadStrRight(textLabel, kLabelWidth) + FormatInt(rounded(ii), kWidth) +
                       FormatInt(rounded(si), kWidth) + FormatInt(rounded(sv), kWidth) +
                       AlignText(sv > 0 ? FormatFixed(si / sv, 1) : "nc", kWidth);
    if (r.Book) {
      r.Book->Add(bookLabel);
      r.Book->Add(rounded(ii));
      r.Book->Add(rounded(si));
      r.Book->Add(rounded(sv));
      // Without transversional pairs the ratio has no value, so the text and the workbook both
      // show "nc".
      if (sv > 0)
        r.Book->AddFloat(si / sv, 1);
      else
        r.Book->Add("nc");
    }
    for (const std::vector<int>& col : columns) {
      double v = 0;
      for (int i : col) v += c[static_cast<size_t>(i)] / pairs;
      line += FormatInt(rounded(v), kWidth);
      if (r.Book) r.Book->Add(rounded(v));
    }
    line += FormatInt(rounded(ii + si + sv), kWidth);
    if (!info.empty()) line += "  " + info;
    r.Lines.push_back(line);
    if (r.Book) {
      r.Book->Add(rounded(ii + si + sv));
      if (!info.empty()) r.Book->Add(info);
      r.Book->WriteRow(0);
    }
  };
  // Each taxon's record has only its pairs with earlier taxa, so the sum over the taxa gives every
  // pair once. Class p reads the slots from 16 * p to 16 * p + 15.
  auto sumOver = [&](const TStatSection& s, int cls) {  // cls -1: every class
    std::vector<double> c(16, 0.0);
    for (const TLocusPopFreqInfo& f : s.Taxa)
      for (size_t i = 0; i < f.Freqs.size(); ++i)
        if (cls < 0 || static_cast<int>(i / 16) == cls) c[i % 16] += f.Freqs[i];
    return c;
  };
  static const char* kPosText[] = {"    . 1st", "    . 2nd", "    . 3rd"};
  static const char* kPosBook[] = {"  1st Pos ", "  2nd Pos ", "  3rd Pos "};
  std::vector<double> all(16, 0.0);
  for (const TStatSection& s : r.Counts.Sections) {
    const std::vector<double> c = sumOver(s, -1);
    for (int i = 0; i < 16; ++i) all[i] += c[i];
    row(". Avg", ". Avg", c, SectionCaption(s, false));
    // The three position rows split the counts of the row above and carry no domain info of their
    // own.
    if (s.Coding)
      for (int p = 0; p < 3; ++p) row(kPosText[p], kPosBook[p], sumOver(s, p), "");
  }
  if (r.Counts.Sections.size() > 1) row(". Avg", ". Avg", all, "All");
}

void CodonUsageReport(TReport& r) {
  const size_t n = r.Counts.Rows.size();
  std::vector<std::string> notes{"Code Table: " + r.D.CodeTableName, "Codons Used: All selected",
                                 "No. of sequences used: " + std::to_string(n), "Sequences used"};
  for (const std::string& name : r.Names) notes.push_back("   " + name);
  if (n > 1) notes.push_back("All frequencies are averages over all taxa.");
  notes.push_back("Relative synonymous codon usage is given in parentheses");
  notes.push_back("following the codon frequency");
  r.Header("Codon Usage", notes);
  if (r.Book) {
    r.Book->WriteNameValueRow("Codon Table", r.D.CodeTableName, r.Info);
    r.Book->WriteNameValueRow("Codons Used", "All Selected", r.Info);
    r.Book->WriteNameValueRow("No. of sequences used", static_cast<int>(n), r.Info);
    r.Book->WriteCell("Sequences used", r.Info);
    for (const std::string& name : r.Names) r.Book->WriteNameValueRow("", name, r.Info);
    r.Book->WriteCell("Relative synonymous codon usage is given in parentheses following the codon frequency", r.Info);
  }
  // One letter per codon index, used both in the printed cells and by ComputeRscu to group the
  // codons.
  const std::string code = r.D.GetCodeTable();
  const double taxa = std::max<double>(1.0, static_cast<double>(n));
  // Takes counts already averaged over the taxa. The RSCU values equal those of the summed counts,
  // because the common divisor cancels out.
  auto table = [&](const std::string& caption, const std::string& bookCaption, const std::vector<double>& freq) {
    const std::vector<double> rscu = ComputeRscu(freq, code);
    r.Lines.push_back(caption);
    if (r.Book) r.Book->WriteCell(bookCaption, 0);
    if (r.Book) {
      for (int k = 0; k < 4; ++k)
        for (const char* h : {"Codon", "Count", "RSCU"}) r.Book->Add(h);
      r.Book->WriteRow(0);
    }
    double total = 0;
    for (double f : freq) total += f;
    // The first base picks the block, the third the line and the second the column, so the first
    // line holds UUU, UCU, UAU and UGU from indexes 0, 4, 8 and 12. T is turned into U for display
    // only.
    for (int b1 = 0; b1 < 4; ++b1) {
      for (int b3 = 0; b3 < 4; ++b3) {
        std::string line;
        for (int b2 = 0; b2 < 4; ++b2) {
          const int c = 16 * b1 + 4 * b2 + b3;
          std::string codon{kTcag[b1], kTcag[b2], kTcag[b3]};
          for (char& ch : codon)
            if (ch == 'T') ch = 'U';
          const std::string cell = codon + "(" + code[static_cast<size_t>(c)] + ")";
          if (b2 > 0) line += " | ";
          line += cell + FormatFixed(freq[c], 1, r.NameWidth + 2) + "(" + FormatFixed(rscu[c], 2, 4) + ")";
          if (r.Book) {
            r.Book->Add(cell);
            r.Book->AddFloat(freq[c], 1);
            r.Book->AddFloat(rscu[c], 2);
          }
        }
        r.Lines.push_back(line);
        if (r.Book) r.Book->WriteRow(0);
      }
      r.Blank();
    }
    r.Lines.push_back("Average# codons=" + FormatFixed(total, 1, 6));
    if (r.Book) r.Book->WriteNameValueRow("Average# codons=", total, 0);
    r.Blank();
  };
  std::vector<double> all(64, 0.0);
  for (const TStatSection& s : r.Counts.Sections) {
    std::vector<double> freq(64, 0.0);
    for (const TLocusPopFreqInfo& f : s.Taxa)
      for (int c = 0; c < 64; ++c) freq[c] += f.Freqs[c] / taxa;
    // The domains share one divisor, so their averages can simply be added. The RSCU of the
    // combined table is computed anew from these sums, as ratios of single domains cannot be
    // added.
    for (int c = 0; c < 64; ++c) all[c] += freq[c];
    table(SectionCaption(s, false), SectionCaption(s, false), freq);
  }
  if (r.Counts.Sections.size() > 1) table("Codon Usage over all Domains", "Codon Usage over all domains", all);
}

}  // namespace

// Divides a codon's count by the mean count of the codons with the same letter in codeTable. Two
// such codons counted 30 and 10 times give 30 / 40 * 2 = 1.5 and 10 / 40 * 2 = 0.5. A group
// without counts gives 0. Both arguments need at least 64 entries.
std::vector<double> ComputeRscu(const std::vector<double>& counts, const std::string& codeTable) {
  std::vector<double> rscu(64, 0.0);
  for (int c = 0; c < 64; ++c) {
    double sum = 0;
    int size = 0;
    for (int o = 0; o < 64; ++o)
      if (codeTable[static_cast<size_t>(o)] == codeTable[static_cast<size_t>(c)]) {
        sum += counts[static_cast<size_t>(o)];
        ++size;
      }
    rscu[c] = sum > 0 ? counts[static_cast<size_t>(c)] / sum * size : 0.0;
  }
  return rscu;
}

TSeqStatCounts CountSeqStatistics(const TD_InputSeqData& data, TSeqStatKind kind) {
  TCounter c(data, kind);
  switch (kind) {
    case skAminoAcid: CountAminoAcids(c); break;
    case skNucleotide: CountNucleotides(c, false); break;
    case skNucPairs: CountNucleotides(c, true); break;
    case skCodonUsage: CountCodons(c); break;
  }
  // A member of a local object is not moved implicitly on return, so without the move the sections
  // would be copied.
  return std::move(c.Result);
}

std::string SeqStatisticsTitle(TSeqStatKind kind) {
  switch (kind) {
    case skAminoAcid: return "Amino Acid Composition";
    case skNucleotide: return "Nucleotide Composition";
    case skNucPairs: return "Nuc Pair Frequencies";
    case skCodonUsage: return "Codon Usage";
  }
  return "";
}

void BuildSeqStatisticsReport(const TD_InputSeqData& data, TSeqStatKind kind, bool directional,
                              std::vector<std::string>& lines, TExcelWrite* book) {
  // Checked before the counting and before lines is cleared, so a refused pair report leaves the
  // caller's lines as they were.
  if (kind == skNucPairs) {
    int used = 0;
    for (int r = 0; r < data.DispTaxaList->Count(); ++r) used += data.IsTaxonUsed(r);
    if (used < 2) RaiseErrorMessage(HC_Unexpected_Error, "You need to select at least two sequences.");
  }
  const TSeqStatCounts counts = CountSeqStatistics(data, kind);
  lines.clear();
  TReport r(data, counts, kind, lines, book);
  switch (kind) {
    case skAminoAcid: AminoAcidReport(r); break;
    case skNucleotide: NucleotideReport(r); break;
    case skNucPairs: PairReport(r, directional); break;
    case skCodonUsage: CodonUsageReport(r); break;
  }
}

std::string SeqStatisticsWaitText(TSeqStatKind kind) {
  return kind == skAminoAcid     ? "Computing amino acid frequencies..."
         : kind == skNucleotide ? "Computing base frequencies..."
                                : "Computing nucleotide pair frequencies...";
}

// The data model's statistics reports: the counts and the text report, saved as a workbook when
// the explorer asks for a spreadsheet. Showing them (the wait window, the editor page) belongs to
// the window layer.

void TD_InputSeqData::ComputeStatistics(int kind, bool directional, std::vector<std::string>& lines,
                                        const std::string& fileName) {
  const auto k = static_cast<TSeqStatKind>(kind);
  // These updates come before the counting because their results are read there: TReport takes its
  // name column from MaxTaxaNameLen, the counters test site attributes, and CountCodons needs the
  // codon lists.
  UpdateMaxTaxaNameLen();
  RefreshSiteAttributes();
  if (k == skCodonUsage) IdentifyCodons();
  const ISeqDisplayState& state = SeqDisplayState();
  const bool workbook = state.IsSpreadsheetExport();
  // Stays null for plain text output, which the report code tests before it writes to the
  // workbook.
  std::unique_ptr<TExcelWrite> book;
  try {
    if (workbook) {
      book = std::make_unique<TExcelWrite>(SeqStatisticsTitle(k));
      book->SetOutputEnabled(true);
    }
    BuildSeqStatisticsReport(*this, k, directional, lines, book.get());
  } catch (...) {
    // On a failure the book has its output disabled and is released before the error goes on to
    // the caller, so SaveFile is not reached with a half-filled workbook.
    if (book) book->DisableOutput();
    book.reset();
    throw;
  }
  // The lines are filled in either case; fileName is used only when a workbook is saved.
  if (workbook) book->SaveFile(fileName, state.StatsOutputFormat(), true);
}

// This entry and the three below differ only in the kind they pass. The directional flag matters
// to the pair report alone, so the others pass false.
void TD_InputSeqData::ComputeAminoAcidComposition(std::vector<std::string>& lines, const std::string& fileName) {
  ComputeStatistics(skAminoAcid, false, lines, fileName);
}
void TD_InputSeqData::ComputeNucleotideComposition(std::vector<std::string>& lines, const std::string& fileName) {
  ComputeStatistics(skNucleotide, false, lines, fileName);
}
void TD_InputSeqData::ComputeNucPairFrequencies(std::vector<std::string>& lines, const std::string& fileName,
                                                bool directional) {
  ComputeStatistics(skNucPairs, directional, lines, fileName);
}
void TD_InputSeqData::ComputeCodonUsage(std::vector<std::string>& lines, const std::string& fileName) {
  ComputeStatistics(skCodonUsage, false, lines, fileName);
}

}  // namespace orva

// The tree explorer's figure caption: the template of the result, the values and objects handed to
// the caption generator, and the explorer's own published texts.
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "core/IUserDialogs.h"
#include "dispatch/MLegendGenerator.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {

namespace {

// Any position other than above or below the branch is reported as cbpOther.
TCaptionBranchPos PositionOf(TBranchInfoPosition p) {
  return p == bipAboveBranch ? cbpAbove : p == bipBelowBranch ? cbpBelow : cbpOther;
}

}  // namespace

const TPublishedProperties<TTreeViewForm>& TTreeViewForm::Published() {
  // Built once and shared by all windows. Each getter receives the window as its argument, so the
  // table holds no window state and the values are read when the caption is made.
  static const TPublishedProperties<TTreeViewForm> kProperties{
      {"AnalysisType", [](const TTreeViewForm& f) { return TPublishedValue(f.AnalysisType()); }},
      {"BLenCaption", [](const TTreeViewForm& f) { return TPublishedValue(f.BLenCaption()); }},
      {"StatPosCaption", [](const TTreeViewForm& f) { return TPublishedValue(f.StatPosCaption()); }},
      {"AncStateCaption", [](const TTreeViewForm& f) { return TPublishedValue(f.AncStateCaption()); }},
      {"MolecularClockTest", [](const TTreeViewForm& f) { return PublishedFloat(f.MolecularClockTest()); }},
      {"codonsUsed", [](const TTreeViewForm& f) { return TPublishedValue(f.codonsUsed()); }},
      {"ActiveTabName", [](const TTreeViewForm& f) { return TPublishedValue(f.ActiveTabName()); }},
  };
  return kProperties;
}

std::string TTreeViewForm::AnalysisType() const {
  return FAnalysisInfo ? AnalysisTypeCaption(FAnalysisInfo->InitialUsrOperation) : std::string();
}

std::string TTreeViewForm::BLenCaption() const {
  // This and the two captions below read the current box without a null test, so a current tree
  // must be set before they are called.
  const TTreeViewBox& b = *FCurrentTree;
  return BranchValueCaption(b.TreeStyle() == tsTraditional, b.isBranchLength(), b.ShowBLen(), PositionOf(b.BLenPosition));
}

std::string TTreeViewForm::StatPosCaption() const {
  const TTreeViewBox& b = *FCurrentTree;
  return BranchValueCaption(b.TreeStyle() == tsTraditional, b.isStats(), b.ShowStats, PositionOf(b.StatsPosition));
}

std::string TTreeViewForm::AncStateCaption() const {
  const TTreeViewBox& b = *FCurrentTree;
  return AncStateCaptionText(b.TreeStyle() == tsTraditional, b.ShowCharState(), FAncMode);
}

bool TTreeViewForm::LoadCaptionTemplate(const TAnalysisInfo& Info, TLegendGenerator& Generator) {
  const std::string name = CaptionTemplateFor(Info);
  const bool loaded = Generator.LoadTemplateFromFile(name);
  // The stored name changes only on success, so it keeps naming the last template that did load.
  if (loaded) FCaptionTemplateName = name;
  return loaded;
}

bool TTreeViewForm::ResetCaptionTemplate() {
  bool loaded = false;
  if (FLegendGenerator) {
    // A new generator starts without the values and conditions of the old one. It is made only
    // when the window already has a generator.
    auto fresh = std::make_unique<TLegendGenerator>();
    if (FAnalysisInfo) {
      // Unlike LoadCaptionTemplate, this passes the ancestral state mode, which can lead to a
      // different template for the same analysis.
      const std::string name = CaptionTemplateFor(*FAnalysisInfo, FAncMode);
      loaded = fresh->LoadTemplateFromFile(name);
      if (loaded) FCaptionTemplateName = name;
    }
    // Replaced even when no template was loaded, and before RefreshCaption, which works on the
    // stored generator.
    FLegendGenerator = std::move(fresh);
  }
  RefreshCaption();
  return loaded;
}

void TTreeViewForm::RefreshCaption() {
  // The cast gives null both for a missing generator and for one of another type; the test below
  // covers the two cases together.
  auto* generator = dynamic_cast<TLegendGenerator*>(FLegendGenerator.get());
  // While a gene-duplication wizard runs, tab and mode changes leave the caption alone.
  if (Closing || WizardHost || GeneDupWizardRunning || !generator || !FAnalysisInfo) return;
  try {
    // Brings the info form up to date first, because its published values are handed to the
    // generator further down.
    RefreshTreeInfo();
    TAnalysisInfo& info = *FAnalysisInfo;
    // Conditions from the previous refresh are cleared before new values go in, so that they do
    // not carry over into this caption.
    generator->ResetConditions("TTreeBox");
    generator->ResetConditions("TAnalysisInfo");
    generator->LoadStyle();
    TCaptionFacts facts;
    // Fit values exist only for a likelihood result. Otherwise HasFit and the Fit fields keep
    // their starting values.
    if (MLAnalyzer()) {
      TModelInfo model;
      MLAnalyzer()->GetModelInfo(model);
      facts.HasFit = true;
      facts.Fit.LogLikelihood = MLAnalyzer()->GetLogLikelihood();
      facts.Fit.FullModelName = model.FullName;
      facts.Fit.PropOfInvariant = model.Invar;
      facts.Fit.GammaShape = model.Gamma;
      facts.Fit.NoOfGammaCats = model.NoOfRates;
    }
    facts.MolecularClockTest = MolecularClockTest();
    facts.ShowDivergenceTimes = FCurrentTree->ShowDivergenceTimes;
    facts.ShowHeightErrBar = FCurrentTree->ShowHeightErrBar;
    for (const auto& [name, value] : CaptionNamedValues(info, facts)) generator->AssignNamedValue(name, value);
    generator->AssignObjectData("TTreeInfoForm", TTreeInfoForm::Published(), *FTreeInfoForm);
    // The cast presents the box as the TTreeBox base, the type whose published table is passed
    // with it.
    generator->AssignObjectData("TTreeBox", TTreeBox::Published(), static_cast<const TTreeBox&>(*FCurrentTree));
    generator->AssignObjectData(info);
    // The tree pack is left out for dtdoRelTimeBLens, even when the analysis has one.
    if (info.MyTreePack && info.InitialUsrOperation != dtdoRelTimeBLens) generator->AssignObjectData(*info.MyTreePack);
    generator->ResetConditions("TTreeViewForm");
    generator->AssignObjectData("TTreeViewForm", Published(), *this);
    if (info.MyDistPack) generator->AssignObjectData(*info.MyDistPack);
    std::string html;
    // When generating fails, the previous caption text stays stored and on display.
    if (!generator->GenerateLegend(html)) return;
    FCaptionHtml = html;
    // The display function is optional; without it the text is only stored.
    if (ShowCaptionHtml) ShowCaptionHtml(FCaptionHtml);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when refreshing the tree caption: ") + e.what(), mtError, {mbOK});
  }
}

}  // namespace orva

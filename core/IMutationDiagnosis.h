#pragma once
// The seam to the mutation explorer: the sequence explorer hands it a file of variant queries
// for a fetched gene alignment. Until the mutation tools install themselves nothing happens.
// Main thread only.

#include <string>

namespace orva {

class IMutationDiagnosis {
 public:
  virtual ~IMutationDiagnosis() = default;
  // Shows the diagnosis of the queries in FileName (one "accession site residue" per line).
  virtual void DiagnoseQueryFile(const std::string& fileName) = 0;
  // The main window's Diagnose command: the run-mode welcome form of the mutation tools.
  virtual void ShowWelcomeForm() {}
};

// The installed implementation (never null: a default that does nothing).
IMutationDiagnosis& MutationDiagnosis();
// Installs one (not owned); nullptr restores the default. Returns the previous one.
IMutationDiagnosis* SetMutationDiagnosis(IMutationDiagnosis* diagnosis);

}  // namespace orva

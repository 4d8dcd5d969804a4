/*
 * One call sets up all three writers, so a program needs no separate install steps.
 */
#include "dispatch/MResultWriters.h"

#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MNexusWriter.h"

namespace orva {

void InstallResultWriters() {
  InstallLegendGenerator();
  InstallAnalysisSummaryFactory();
  InstallNexusTimetreeWriter();
}

}  // namespace orva

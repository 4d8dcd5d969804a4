#pragma once
// The verbs of orva_run. Each capability adds its verb in a file of its own (RunNewick.cpp, ...)
// and one line in AllVerbs() (RunVerbs.cpp).

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orva {
class TSequenceList;
}

namespace orva::run {

struct TVerb {
  std::string Name;
  std::string Usage;
  std::function<int(const std::vector<std::string>& args, std::ostream& out)> Run;
};

std::vector<TVerb> AllVerbs();

// The verbs of each capability (one file each).
std::vector<TVerb> CodonVerbs();  // RunCodons.cpp
// A NEXUS file's first DATA or CHARACTERS block as FASTA (the read verb hands NEXUS files here).
int PrintNexusData(const std::string& file, std::ostream& out);  // RunNexus.cpp
std::vector<TVerb> SeqDataVerbs();  // RunSeqData.cpp
// The sequences of a plain aligned FASTA file: names are the first word of a header line.
TSequenceList& ReadFasta(const std::string& file, TSequenceList& list);  // RunSeqData.cpp

}  // namespace orva::run

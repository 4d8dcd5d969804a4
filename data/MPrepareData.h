#pragma once
// Data preparation for analyses: the subset of the active sequence data that an analysis asked
// for (its taxa, the sites that pass the site filter and the deletion option) as one block per
// taxon, coded for the distance, likelihood, parsimony or codon-test engines.
//
// Every call is self-contained: it resets TD_InputSeqData::IncludedSites to the 1-based sites it
// kept, restores the label selection of the marks and clears the data's RuntimeProgress, which
// the caller lends for the call. A failure frees what was built and raises error 4523 with the
// failure's message; a stop pressed in the progress window ends the call as a stop.

#include <string>
#include <vector>

#include "data/MDataPrepRequest.h"

namespace orva {

class TD_InputSeqData;

// NoOfSites = 0 (and an empty SeqList) when no site passed the filter: not an error.
void PrepareDataForDistAnalysis(TD_InputSeqData& data, const TDataPrepRequest& request, TPreparedBlocks& seqList,
                                int& noOfSites, int& noOfSeqs);
// One text of exactly NoOfSites characters per taxon, then checked by CheckDataForML; a failed
// check raises its message.
void PrepareDataForMLAnalysis(TD_InputSeqData& data, const TDataPrepRequest& request, std::vector<std::string>& strings,
                              int& noOfSites, int& noOfSeqs);
// The sites coded for parsimony, with the number of parsimony-informative sites and the steps
// that the other sites add to every tree.
void PrepareDataForParsimAnalysis(TD_InputSeqData& data, const TDataPrepRequest& request, TParsimBlocks& outList,
                                  int& noOfSites, int& noOfSeqs, int& noOfInfoSites, int& uninformativeSteps);
// Nucleotide triplets of the kept codons; CodonNumbers holds 3j + 1 for each kept codon j.
void PrepareDataForCodonTest(TD_InputSeqData& data, const TDataPrepRequest& request, TPreparedBlocks& seqList,
                             std::vector<int>& codonNumbers, int& noOfSites, int& noOfSeqs);
// True when some site has at least 3 texts with a datum ('-' and '?' are none).
bool CheckDataForML(const std::vector<std::string>& strings, std::string& msg);

}  // namespace orva

#pragma once
// The token codes of the data-file keywords. Data types, layouts and gene/domain properties are
// held as these codes everywhere; the numeric values are stored in files and must not change.

#include <string>

namespace orva {

enum TSnTokenCode : unsigned char {
  snNoToken, snDataType, snNucleotide, snProtein, snDistance, snGenotypeFreq, snMicrosatellites,
  snAlleleFreq, snRestrictionSite, snRFLP, snRAPD, snMutation, snTree, snDataFormat, snContinuous,
  snBlockwise, snLowerMatrix, snUpperMatrix, snColumn, snLinear, snDomainType, snExon, snIntron,
  snDomainEnd, snCoding, snNoncoding, snNOtus, snNSites, snNLoci, snNAlleles, snNTrees,
  snCodonStart, snIndel, snMissing, snIdentical, snDomainName, snGeneName, snCodeTableName,
  snLocusName, snMark, snBLenName, snConfidenceName, snPValueName, snStdErrName, snNodeFreqName,
  snOtuFreq, snCodingDna, snVariable, snOption, snCommand, snSymbol, snString, snTreeType,
  snTreeFormat, snInvalidBase, snBase, snInteger, snJustChar, snFloat, snRooted, snUnrooted,
  snBoolean
};

// The keyword text of a code ("nucleotide", "codon_start", ...); empty for snVariable and above.
std::string TokenCodeToKeyword(TSnTokenCode code);

}  // namespace orva

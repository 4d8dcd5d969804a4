/*
 * Maps a token code to its keyword through a table indexed by the code's numeric value.
 */
#include "core/KeywordConsts.h"

#include <array>

namespace orva {

namespace {

// The order must follow TSnTokenCode: snExon is 21 and entry 21 is "exon". A code added before
// snVariable needs its text at the same position, since a short list would leave null pointers at
// the end.
constexpr std::array<const char*, snVariable> kKeywords = {
    "none", "data_type", "nucleotide", "protein", "distance", "genotype_freq", "microsatellites",
    "allele_freq", "restriction_site", "RFLP", "RAPD", "mutation", "tree", "data_format",
    "continuous", "blockwise", "lower_matrix", "upper_matrix", "column", "linear", "domain_type",
    "exon", "intron", "domain_end", "coding", "noncoding", "num_otus", "num_sites", "num_loci",
    "num_alleles", "num_trees", "codon_start", "indel", "missing", "identical", "domain_name",
    "gene_name", "code_table_name", "locus_name", "mark", "branch_length_name", "confidence_name",
    "pvalue_name", "std_err_name", "node_freq_name", "otu_freq", "coding_dna"};

}  // namespace

std::string TokenCodeToKeyword(TSnTokenCode code) {
  return code < kKeywords.size() ? kKeywords[code] : "";
}

}  // namespace orva

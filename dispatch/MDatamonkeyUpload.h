#pragma once
// The codon-selection upload to the Datamonkey service: the service's genetic-code number of a
// code table and the reading of its reply. (The upload itself is still to come; see the notes.)

#include <string>

namespace orva {

// The service's number of the code whose 64-letter table (TCAG order) is Table: HyPhy's list
// (Universal 0, Vertebrate mtDNA 1, Yeast mtDNA 2, Mold/Protozoan/Coelenterate 3, Invertebrate 4,
// ...), matched by the table itself, so codes with the standard table (the plastid codes) give 0.
// -1 for a table the service does not know.
int DatamonkeyGeneticCodeId(const std::string& table);

// The job path of the service's reply: only a 2xx status with a JSON reply whose
// "upload_redirect_path" is "/slac/" + a job name of letters, digits, '-' and '_' counts; the
// path is then "/" + the job name. Otherwise false, Failure saying why ("Datamonkey did not
// accept the upload: " + the status or the reply's first line).
bool DatamonkeyJobPath(long status, const std::string& reply, std::string& jobPath, std::string& failure);

}  // namespace orva

#pragma once
// The seam through which the trace editor asks a browser window for a nucleotide BLAST search.
// The browser layer installs the query when it has one; until then a search opens the window and
// does nothing more.

#include <string>

namespace orva {

class IBrowserWindow;

class ITraceBlastQuery {
 public:
  virtual ~ITraceBlastQuery() = default;
  // Starts a BLAST search of Query (nucleotides when IsDNA) in Window, a web-browser window.
  virtual void BlastSequence(IBrowserWindow& window, const std::string& query, bool isDNA) = 0;
};

// The installed query, or null. Returns the previous one.
ITraceBlastQuery* SetTraceBlastQuery(ITraceBlastQuery* query);
ITraceBlastQuery* TraceBlastQuery();

}  // namespace orva

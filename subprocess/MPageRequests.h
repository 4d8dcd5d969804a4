#pragma once
// The page-request protocol: the 21 requests a window can send to the page it shows, the fields
// each reply reads (element id, read kind, index, in reading order), and the visitor script that
// reads them in the page.

#include <string>
#include <vector>

namespace orva {

enum TReadKind {
  rkValue,        // an input's, select's or textarea's current value, else the node value
  rkAttrValue,    // attribute "value"
  rkCheckAttr,    // attribute "ischecked"
  rkSelectAttr,   // attribute "isselected"
  rkAttrResult,   // attribute "result"
  rkIntValue,     // rkValue converted to an integer; any other text is an error
  rkMarkerRows,   // the rows of the taxon-marker list
};

struct TRequestField {
  int Index;
  const char* Id;
  TReadKind Kind;
};

enum TRequestKind { rqValidated, rqPageText, rqFields };

struct TPageRequest {
  const char* Name;
  const char* ReplyName;
  int ArgCount;
  TRequestKind Kind;
  std::vector<TRequestField> Fields;  // in reading order
  bool TestPresence = false;          // "missing " + id + "value" before each read
};

// The table in its comparison order.
const std::vector<TPageRequest>& PageRequests();
// The request named exactly Name (letter case counts), or nullptr.
const TPageRequest* FindPageRequest(const std::string& name);

// A script that reads the request's values in the page and evaluates to an array with one entry
// per argument: null (unset), a string, or {i: N} (an integer). A
// failure stores "RENDER_PROCESS_ERROR: " + reason at index 0 and keeps what was read before.
std::string BuildVisitorScript(const TPageRequest& request);

}  // namespace orva

/*
 * Asks the update service about the current version and leaves the answer in the thread object's
 * fields. Execute reads the global opt-out first and stops there if it is set; otherwise it builds
 * the request URL, fetches the reply, parses it and then looks up whether the offered build is
 * ignored. The ignore file's path, resolved once in the constructor, serves both those lookups and
 * IgnoreThisBuild. Errors in reading that file or parsing the reply become false results rather
 * than exceptions.
 */
#include "ui/main/MUpdates.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "core/MHttpClient.h"
#include "core/MOrvaIniFile.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"

namespace orva {
namespace {

constexpr const char* kSettingsSectionName = "settings";
constexpr const char* kIgnoreAllIdent = "ignore_all_updates";
constexpr const char* kBuildsSection = "builds_to_ignore";

// The ignore file writes "true"; "1" is read as true too.
bool ReadIniFlag(const std::string& fileName, const char* section, const std::string& ident) {
  if (fileName.empty()) return false;
  try {
    const TOrvaIniFile ini(fileName);
    const std::string v = Trim(ini.ReadString(section, ident, ""));
    // The length test turns the prefix test into a whole-word one, so "trueish" does not count.
    return v == "1" || (v.size() == 4 && StartsWithText(v, "true"));
  } catch (...) {
    return false;
  }
}

// An integer reply value: a JSON number within the int range that is whole.
void TakeInt(const nlohmann::json& doc, const char* key, int& field) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_number()) return;
  if (it->is_number_integer()) {
    // Unsigned and signed values are read separately so that a large one is not wrapped before its
    // range check: 4294967295 is above 2147483647 and leaves the field unchanged.
    if (it->is_number_unsigned()) {
      const auto v = it->get<uint64_t>();
      if (v <= static_cast<uint64_t>(std::numeric_limits<int>::max())) field = static_cast<int>(v);
    } else {
      const auto v = it->get<int64_t>();
      if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) field = static_cast<int>(v);
    }
    return;
  }
  const double d = it->get<double>();
  // The range tests must precede the cast, which is undefined for a double outside int. 12.0 is
  // taken as 12, while 12.5 fails the last comparison.
  if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max() && d == static_cast<int>(d))
    field = static_cast<int>(d);
}

void TakeBool(const nlohmann::json& doc, const char* key, bool& field) {
  const auto it = doc.find(key);
  if (it != doc.end() && it->is_boolean()) field = it->get<bool>();
}

void TakeString(const nlohmann::json& doc, const char* key, std::string& field) {
  const auto it = doc.find(key);
  if (it != doc.end() && it->is_string()) field = it->get<std::string>();
}

}  // namespace

TUpdateThread::TUpdateThread(std::string endpoint, std::string caBundleFile)
    : FEndpoint(std::move(endpoint)), FCaBundleFile(std::move(caBundleFile)) {
  try {
    FIgnoreFile = GetPrivateFile(kIgnoreUpdatesIniName);
  } catch (...) {
    FIgnoreFile.clear();  // counts as nothing ignored
  }
}

TUpdateThread::~TUpdateThread() {
  // Execute uses the members: stop and wait before they go.
  Terminate();
  WaitFor();
}

bool TUpdateThread::IsAllUpdatesIgnored() const { return ReadIniFlag(FIgnoreFile, kSettingsSectionName, kIgnoreAllIdent); }

// The key is the build code from the reply, so the result means something only after ParseReply;
// until then the code is -1.
bool TUpdateThread::IsBuildIgnored() const {
  return ReadIniFlag(FIgnoreFile, kBuildsSection, std::to_string(CurrentBuildCode));
}

bool TUpdateThread::IgnoreThisBuild() {
  // Set before the file is touched, so the build counts as ignored in this object even when the
  // write fails.
  Ignore = true;
  if (FIgnoreFile.empty()) return false;
  try {
    TOrvaIniFile ini(FIgnoreFile);
    ini.WriteString(kBuildsSection, std::to_string(CurrentBuildCode), "true");
    return true;
  } catch (...) {
    return false;
  }
}

std::string TUpdateThread::BuildRequestUrl() const {
  // The ordered variant keeps the keys in the order of insertion; plain nlohmann::json would sort
  // them.
  nlohmann::ordered_json request;
  request["build"] = std::to_string(kBuildNumber);
  request["name"] = GetLowerCaseProgramName();
  request["os"] = GetOSName();
  request["major"] = std::to_string(kMajorVersion);
  request["minor"] = std::to_string(kMinorVersion);
  request["release"] = std::to_string(kRelease);
  request["interface"] = GetUserInterfaceName();
  request["guid"] = Guid;
  // With the replace handler, bytes that are not UTF-8 become replacement characters, where the
  // default handler would throw.
  const std::string text = StripWhiteSpace(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return FEndpoint + kCheckUpdatePath + UrlEncode(text);
}

std::string TUpdateThread::FetchReply(const std::string& url) {
  THttpRequest request;
  request.Url = url;
  request.MaxBytes = kUpdateReplyLimit;
  request.Timeouts = Timeouts;
  request.CaBundleFile = FCaBundleFile;
  // Passes on the thread's stop flag, so that a request need not run to its timeouts while the
  // destructor waits.
  request.Stopped = [this] { return Terminated(); };
  THttpReply reply;
  std::string failure;
  return TryHttpRequest(request, reply, failure) ? reply.Body : std::string();
}

// Returns true for any JSON object, even an empty one. A key that is missing or has the wrong type
// leaves its field as it was, so {} on a fresh thread gives true with CurrentBuildCode still -1.
bool TUpdateThread::ParseReply() {
  if (Trim(Reply).empty()) return false;
  nlohmann::json doc;
  try {
    // The parser refuses bytes that are not UTF-8.
    doc = nlohmann::json::parse(Reply);
  } catch (const nlohmann::json::exception&) {
    return false;  // failed to parse JSON
  }
  // Valid JSON such as [1] or 5 is turned away here, before the lookups by key.
  if (!doc.is_object()) return false;
  TakeInt(doc, "current_major", CurrentMajor);
  TakeInt(doc, "current_minor", CurrentMinor);
  TakeInt(doc, "current_release", CurrentRelease);
  TakeInt(doc, "current_build_code", CurrentBuildCode);
  TakeInt(doc, "version_id", VersionId);
  TakeBool(doc, "has_new_version", HasNewVersion);
  TakeBool(doc, "has_update", HasUpdate);
  TakeString(doc, "message", Message);
  TakeString(doc, "url", Url);
  TakeString(doc, "release_type", ReleaseType);
  return true;
}

std::string TUpdateThread::GetVersionText() const {
  return std::to_string(CurrentMajor) + "." + std::to_string(CurrentMinor) + "." + std::to_string(CurrentRelease);
}

std::string UpdateNoticeHeader(const TUpdateThread& thread) {
  const std::string v = thread.GetVersionText();
  // For 2.1.0 of type beta this reads "A new version (2.1.0 beta) of ORVA is now available" or
  // "Update 2.1.0 (beta) is now available".
  return thread.HasNewVersion ? "A new version (" + v + " " + thread.ReleaseType + ") of ORVA is now available"
                              : "Update " + v + " (" + thread.ReleaseType + ") is now available";
}

std::vector<std::string> UpdateNoticeLines(const TUpdateThread& thread) {
  return {"   It can be downloaded at: ",
          "   \t" + thread.Url,
          "   using your web browser or by clicking the button below.",
          " ",
          "   Notes:",
          "   " + thread.Message};
}

void TUpdateThread::Execute() {
  Ignore = IsAllUpdatesIgnored();
  if (Ignore) return;
  const std::string id = GetInstallationId();
  // The identifier without its braces.
  Guid = id.size() >= 2 ? id.substr(1, id.size() - 2) : std::string();
  // Guid has to be set by now, because BuildRequestUrl puts it into the request.
  const std::string reply = FetchReply(BuildRequestUrl());
  // Leaves Parsed false and the version fields at their defaults, so a failed request looks the
  // same as no answer.
  if (Trim(reply).empty() || Terminated()) return;
  Reply = reply;
  Parsed = ParseReply();
  // Must follow ParseReply, which supplies the build code to look up; it replaces the false left
  // by the opt-out check.
  Ignore = IsBuildIgnored();
}

}  // namespace orva

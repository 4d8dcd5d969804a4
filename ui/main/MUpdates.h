#pragma once
// The update check's thread: asks the update service whether a newer build exists. The request's
// last path segment is the installed program described as compact JSON, percent-encoded; the
// reply is a JSON object. Ignored builds and the global opt-out live in the private ini file
// "Private\Ini\ignore_updates.ini". Nothing here touches a window: the main window reads the
// fields in its completion handler. Widget-free, so it is tested without a display.

#include <string>
#include <vector>

#include "core/MDownload.h"
#include "core/MORVAThread.h"

namespace orva {

inline constexpr const char* kIgnoreUpdatesIniName = "Private\\Ini\\ignore_updates.ini";
inline constexpr const char* kCheckUpdatePath = "/index.php/check_update/";
// Reply cap: a larger reply counts as no reply.
inline constexpr uint64_t kUpdateReplyLimit = 64 * 1024;

class TUpdateThread : public TORVAThread {
 public:
  // Endpoint and CaBundleFile as the main thread read them (TNetworkSettings); the ignore file's
  // path is resolved here (extracted from the resources when missing).
  TUpdateThread(std::string endpoint, std::string caBundleFile);
  ~TUpdateThread() override;

  bool IsAllUpdatesIgnored() const;
  bool IsBuildIgnored() const;
  // Sets Ignore and records the offered build under "builds_to_ignore"; false on any error.
  bool IgnoreThisBuild();
  std::string BuildRequestUrl() const;
  // The body of a GET of Url; empty on any failure.
  std::string FetchReply(const std::string& url);
  bool ParseReply();
  std::string GetVersionText() const;

  bool Ignore = false;
  bool Parsed = false;
  std::string Reply;
  std::string Guid;
  int CurrentMajor = -1;
  int CurrentMinor = -1;
  int CurrentRelease = -1;
  int CurrentBuildCode = -1;
  int VersionId = -1;
  bool HasNewVersion = false;
  bool HasUpdate = false;
  std::string Message;
  std::string Url;
  std::string ReleaseType;
  // Limits of the request: 30 s to connect and a minute for the whole reply (a few kilobytes),
  // so that a server that answers a byte at a time cannot hold the check.
  TRequestTimeouts Timeouts{30, 60};

  const std::string& Endpoint() const { return FEndpoint; }
  const std::string& IgnoreFileName() const { return FIgnoreFile; }

 protected:
  void Execute() override;

 private:
  std::string FEndpoint;
  std::string FCaBundleFile;
  std::string FIgnoreFile;
};

// The notice's texts for an offered update: its header, and the memo's six lines.
std::string UpdateNoticeHeader(const TUpdateThread& thread);
std::vector<std::string> UpdateNoticeLines(const TUpdateThread& thread);

}  // namespace orva

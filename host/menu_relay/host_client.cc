#include "host/menu_relay/host_client.h"

#include <curl/curl.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "host/authentication.h"
#include "host/host_proof.h"

namespace lumorel {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeadersDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;
using Headers = std::unique_ptr<curl_slist, HeadersDeleter>;

constexpr std::size_t kMaxAnswer = 1 << 20;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  if (body->size() + size * count > kMaxAnswer) return 0;
  body->append(data, size * count);
  return size * count;
}

// A request to the host only: no proxy, no redirect, loopback's own address.
Curl requestTo(const AnnouncedHost& host, const std::string& path, curl_slist* headers) {
  static const Headers connectToLoopback(curl_slist_append(nullptr, "::127.0.0.1:"));
  Curl curl(curl_easy_init());
  if (!curl) return curl;
  const std::string url = host.address + path;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  // The host's name is one of loopback's, never looked up: whatever the
  // name, the connection goes to 127.0.0.1 and the name stays in "Host".
  curl_easy_setopt(curl.get(), CURLOPT_CONNECT_TO, connectToLoopback.get());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  return curl;
}

Headers headersFor(const AnnouncedHost& host, bool json) {
  curl_slist* list = curl_slist_append(nullptr, ("X-Lumorel-Token: " + host.token).c_str());
  if (json && list) list = curl_slist_append(list, "Content-Type: application/json");
  return Headers(list);
}

// Splits a stream of server-sent events into events as bytes come.
class EventParser {
 public:
  explicit EventParser(
      const std::function<void(const std::string&, const std::string&)>& onEvent)
      : onEvent_(onEvent) {}

  void feed(const char* data, std::size_t n) {
    buffer_.append(data, n);
    std::size_t end;
    while ((end = buffer_.find('\n')) != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) {
        if (!data_.empty() || !event_.empty()) onEvent_(event_.empty() ? "message" : event_, data_);
        event_.clear();
        data_.clear();
      } else if (line.rfind("event:", 0) == 0) {
        event_ = trimmed(line.substr(6));
      } else if (line.rfind("data:", 0) == 0) {
        if (!data_.empty()) data_.push_back('\n');
        data_ += trimmed(line.substr(5));
      }
    }
  }
  bool overflowing() const { return buffer_.size() + data_.size() > kMaxAnswer; }

 private:
  static std::string trimmed(std::string text) {
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
  }
  const std::function<void(const std::string&, const std::string&)>& onEvent_;
  std::string buffer_, event_, data_;
};

struct Following {
  EventParser parser;
  const std::function<bool()>& stop;
};

}  // namespace

RelayAnswer postToHost(const AnnouncedHost& host, const std::string& path, const std::string& json) {
  Headers headers = headersFor(host, true);
  Curl curl = requestTo(host, path, headers.get());
  RelayAnswer answer;
  if (!curl) return answer;
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, json.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(json.size()));
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return RelayAnswer{};
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

HostProof askForProof(const AnnouncedHost& host) {
  // Not the token: whoever listens there learns nothing from the request.
  Headers headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  Curl curl = requestTo(host, kProofPath, headers.get());
  if (!curl || !headers) return HostProof::kUnreachable;
  const std::string challenge = newChallenge();
  const std::string request = nlohmann::json{{"challenge", challenge}}.dump();
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, request.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return HostProof::kUnreachable;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  auto proof = answer.is_object() ? answer.find("proof") : answer.end();
  if (status != 200 || proof == answer.end() || !proof->is_string()) return HostProof::kRefuted;
  return sameSecret(proof->get<std::string>(), proofOf(host.token, challenge))
             ? HostProof::kProved
             : HostProof::kRefuted;
}

std::optional<AnnouncedHost> runningHost(const std::string& folder) {
  for (const AnnouncedHost& host : readAnnouncements(folder)) {
    if (!announcerRuns(host)) {
      removeStaleAnnouncement(folder, host);
      continue;
    }
    switch (askForProof(host)) {
      case HostProof::kProved:
        return host;
      case HostProof::kRefuted:
        removeStaleAnnouncement(folder, host);
        break;
      case HostProof::kUnreachable:
        break;
    }
  }
  return std::nullopt;
}

std::vector<AnnouncedHost> runningHosts(const std::string& folder) {
  std::vector<AnnouncedHost> running;
  for (AnnouncedHost& host : readAnnouncements(folder)) {
    if (announcerRuns(host)) {
      running.push_back(std::move(host));
    } else {
      removeStaleAnnouncement(folder, host);
    }
  }
  return running;
}

bool followHostEvents(const AnnouncedHost& host, const std::string& path,
                      const std::function<void(const std::string&, const std::string&)>& onEvent,
                      const std::function<bool()>& stop) {
  Headers headers = headersFor(host, false);
  Curl curl = requestTo(host, path, headers.get());
  if (!curl) return false;
  Following following{EventParser(onEvent), stop};
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(
      curl.get(), CURLOPT_WRITEFUNCTION,
      +[](char* data, std::size_t size, std::size_t count, void* out) -> std::size_t {
        auto* f = static_cast<Following*>(out);
        f->parser.feed(data, size * count);
        return f->parser.overflowing() ? 0 : size * count;
      });
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &following);
  // The host writes a line at least every second; the check for the end
  // comes with it.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION,
                   +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                     return static_cast<Following*>(self)->stop() ? 1 : 0;
                   });
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &following);
  const CURLcode result = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return status == 200 || result == CURLE_OK || result == CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace lumorel

/*
 * Turns a JSON value into an HTTP answer: dumpScriptJson writes the body, and refuse first wraps
 * its message as {"error": message}.
 */
#include "host/json_answer.h"

#include "host/script_json.h"

namespace lumorel {

void answerJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(dumpScriptJson(body), "application/json");
}

void refuse(httplib::Response& res, int status, std::string_view message) {
  answerJson(res, status, nlohmann::json{{"error", carriedText(message)}});
}

}  // namespace lumorel

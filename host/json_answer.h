// The host's answers to scripts: a JSON body, or a refusal that says why.
#ifndef LUMOREL_HOST_JSON_ANSWER_H_
#define LUMOREL_HOST_JSON_ANSWER_H_

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string_view>

namespace lumorel {

// `body` (its strings in carried form, see script_json.h) with `status`.
void answerJson(httplib::Response& res, int status, const nlohmann::json& body);

// {"error": message} with `status`.
void refuse(httplib::Response& res, int status, std::string_view message);

}  // namespace lumorel

#endif  // LUMOREL_HOST_JSON_ANSWER_H_

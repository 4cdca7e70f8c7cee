#include "host/bridge_injection.h"

#include <optional>

namespace lumorel {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The name of the start tag at `page[at]` ("<name ..."), lower case; empty
// when none starts there.
std::string tagNameAt(std::string_view page, std::size_t at) {
  if (at + 1 >= page.size() || page[at] != '<' || !isLetter(page[at + 1])) return "";
  std::string name;
  for (std::size_t i = at + 1; i < page.size(); ++i) {
    const char c = page[i];
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f')
      break;
    name.push_back(lower(c));
  }
  return name;
}

}  // namespace

std::string bridgeElement() { return "<script src=\"/.lumorel/bridge.js\"></script>"; }

std::string injectBridge(std::string_view page, std::string_view element) {
  std::optional<std::size_t> firstTag;
  std::optional<std::size_t> afterHead;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] != '<') continue;
    if (page.compare(i, 4, "<!--") == 0) {
      const std::size_t end = page.find("-->", i + 4);
      if (end == std::string_view::npos) break;
      i = end + 2;
      continue;
    }
    const std::string name = tagNameAt(page, i);
    if (name.empty()) continue;
    if (!firstTag) firstTag = i;
    if (name == "head") {
      const std::size_t close = page.find('>', i);
      if (close != std::string_view::npos) afterHead = close + 1;
      break;
    }
  }
  const std::size_t at = afterHead ? *afterHead : firstTag.value_or(0);
  std::string out;
  out.reserve(page.size() + element.size());
  out.append(page.substr(0, at));
  out.append(element);
  out.append(page.substr(at));
  return out;
}

std::string mapOwnAddresses(std::string_view page) {
  auto startsFolded = [&](std::size_t at, std::string_view folded) {
    if (at + folded.size() > page.size()) return false;
    for (std::size_t k = 0; k < folded.size(); ++k)
      if (lower(page[at + k]) != folded[k]) return false;
    return true;
  };
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  std::string out;
  out.reserve(page.size() + 16);
  std::size_t copied = 0;
  bool inTag = false;
  char quote = 0;  // the quote of the attribute value being read, in a tag
  for (std::size_t i = 0; i < page.size(); ++i) {
    const char c = page[i];
    if (!inTag) {
      if (c != '<') continue;
      if (page.compare(i, 4, "<!--") == 0) {
        const std::size_t close = page.find("-->", i + 4);
        if (close == std::string_view::npos) break;
        i = close + 2;
        continue;
      }
      inTag = true;
      continue;
    }
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '>') {
      inTag = false;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    // An attribute's name starts after white space.
    if (!isSpace(page[i - 1])) continue;
    std::size_t at = i;
    if (startsFolded(at, "src")) {
      at += 3;
    } else if (startsFolded(at, "href")) {
      at += 4;
    } else {
      continue;
    }
    while (at < page.size() && isSpace(page[at])) ++at;
    if (at >= page.size() || page[at] != '=') continue;
    ++at;
    while (at < page.size() && isSpace(page[at])) ++at;
    char valueQuote = 0;
    if (at < page.size() && (page[at] == '"' || page[at] == '\'')) valueQuote = page[at++];
    if (startsFolded(at, "lm:")) {
      out.append(page.substr(copied, at - copied));
      out.push_back('/');
      copied = at;
    }
    // On past the value's start; a quoted value is read to its end quote.
    quote = valueQuote;
    i = at - 1;
  }
  out.append(page.substr(copied));
  return out;
}

}  // namespace lumorel

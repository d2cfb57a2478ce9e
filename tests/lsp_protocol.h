// Talking to the language server as a client does: messages framed with
// their Content-Length, and edits applied as an editor applies them.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace lsp_protocol {

using nlohmann::json;

inline std::string frame(const json &message) {
  std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string frames(const std::vector<json> &messages) {
  std::string out;
  for (const json &m : messages) out += frame(m);
  return out;
}

// Every message in what the server wrote; a byte that is not part of a
// framed message fails the test.
inline std::vector<json> messages_in(const std::string &out, std::string *error) {
  std::vector<json> found;
  for (size_t at = 0; at < out.size();) {
    const std::string head = "Content-Length: ";
    size_t end = out.find("\r\n\r\n", at);
    if (out.compare(at, head.size(), head) != 0 || end == std::string::npos) {
      *error = "not a framed message at byte " + std::to_string(at);
      return found;
    }
    size_t n = std::stoul(out.substr(at + head.size(), end - at - head.size()));
    found.push_back(json::parse(out.substr(end + 4, n)));
    at = end + 4 + n;
  }
  return found;
}

inline json request(int id, const std::string &method, const json &params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

inline json notification(const std::string &method, const json &params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

// The byte offset of a position, counting characters in UTF-16 code units
// or in UTF-8 bytes, decoded here on its own.
inline size_t offset_of(const std::string &text, const json &position, bool utf8) {
  size_t line = position["line"], character = position["character"], at = 0;
  for (; line > 0 && at < text.size(); ++at)
    if (text[at] == '\n') --line;
  for (size_t units = 0; units < character && at < text.size() && text[at] != '\n';) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += utf8 ? len : len == 4 ? 2 : 1;
    at += len;
  }
  return at;
}

// The text after a list of edits, which do not overlap, applied last
// first.
inline std::string applied(std::string text, const json &edits, bool utf8) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (const json &e : edits)
    spans.push_back({offset_of(text, e["range"]["start"], utf8), offset_of(text, e["range"]["end"], utf8)});
  for (size_t i = edits.size(); i-- > 0;)
    text.replace(spans[i].first, spans[i].second - spans[i].first, edits[i]["newText"].get<std::string>());
  return text;
}

}  // namespace lsp_protocol

// One language server session: the documents a client has open, what is
// known of each, and the answers to its requests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "document_format.h"
#include "lsp/analysis.h"
#include "lsp/positions.h"

namespace lsp {

using nlohmann::json;

// JSON-RPC's error codes, and the protocol's own.
enum ErrorCode : int {
  parse_error = -32700,
  invalid_request = -32600,
  method_not_found = -32601,
  invalid_params = -32602,
  server_not_initialized = -32002,
  request_failed = -32803,
};

// The kind of the code action that renumbers, under "source.fixAll".
inline constexpr char fix_all_kind[] = "source.fixAll.renumber-notes";

// An answer that is an error: a JSON-RPC code and its message.
struct RequestError {
  int code;
  std::string message;
};

// The position a client sends; RequestError when it is not one.
LinePosition position_in(const json &position);

class Session {
 public:
  // Where messages to the client go.
  // Documents are read in `format`, where by_name goes by their language.
  Session(std::function<void(const json &)> send, Format format)
      : send_(std::move(send)),
        reading_(format == Format::text       ? Reading::text
                 : format == Format::markdown ? Reading::markdown
                                              : Reading::by_language) {}

  // Handles one message; returns false once the session has ended, with
  // exit_status() telling how.
  bool handle(const json &message);
  // Publishes the diagnostics of documents changed since they were last
  // published: called when no message is waiting, so that a burst of
  // changes is analysed once, and before the answer to a request.
  void publish_changed();
  int exit_status() const { return shutdown_ ? 0 : 1; }

  // A message that could not be read.
  void reply_error(const json &id, int code, const std::string &message);

 private:
  struct Document {
    std::string text;
    bool markdown = false;
    bool analysed = false;
    bool published = false;
    Analysis analysis;
    std::unique_ptr<LineMap> lines;  // of the text as it is, once asked for
  };
  using Handler = json (Session::*)(const json &params);

  json request(const std::string &method, const json &params);
  void notification(const std::string &method, const json &params);

  json initialize(const json &params);
  json shutdown(const json &params);
  json formatting(const json &params);
  json code_action(const json &params);
  json hover(const json &params);
  json definition(const json &params);
  json references(const json &params);
  json locations(const json &params, bool notes, bool citations);

  void did_open(const json &params);
  void did_change(const json &params);
  void did_close(const json &params);

  struct Target;
  Target target(Document &doc, const json &params);
  Document &open_document(const json &params);
  const Analysis &analysis(Document &doc);
  const LineMap &lines(Document &doc);
  void publish(const std::string &uri, Document &doc);
  json range(const LineMap &lines, size_t start, size_t end) const;
  json edits(Document &doc);

  std::function<void(const json &)> send_;
  std::map<std::string, Document> documents_;
  Encoding encoding_ = Encoding::utf16;
  enum class Reading { by_language, text, markdown } reading_ = Reading::by_language;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool ended_ = false;
};

}  // namespace lsp

#include "lsp/session.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lsp {

void Session::reply_error(const json &id, int code, const std::string &message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

bool Session::handle(const json &message) {
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    if (message.is_object() && message.contains("id") && !message.contains("method")) return true;  // a response
    reply_error(message.is_object() && message.contains("id") ? message["id"] : json(), invalid_request,
                "not a request or a notification");
    return true;
  }
  std::string method = message["method"];
  json params = message.contains("params") ? message["params"] : json::object();
  if (!message.contains("id")) {
    notification(method, params);
    return !ended_;
  }
  const json &id = message["id"];
  try {
    json result = request(method, params);
    // Diagnostics still owed go first: the client hears of a change
    // before any answer that comes after it.
    publish_changed();
    send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
  } catch (const RequestError &e) {
    reply_error(id, e.code, e.message);
  } catch (const json::exception &e) {
    reply_error(id, invalid_params, std::string("invalid params: ") + e.what());
  } catch (const std::bad_alloc &) {
    reply_error(id, request_failed, "out of memory");
  }
  return true;
}

json Session::request(const std::string &method, const json &params) {
  static const std::map<std::string, Handler> handlers = {
      {"initialize", &Session::initialize},
      {"shutdown", &Session::shutdown},
      {"textDocument/formatting", &Session::formatting},
      {"textDocument/codeAction", &Session::code_action},
      {"textDocument/hover", &Session::hover},
      {"textDocument/definition", &Session::definition},
      {"textDocument/references", &Session::references},
  };
  auto found = handlers.find(method);
  if (found == handlers.end()) throw RequestError{method_not_found, "unknown method: " + method};
  if (!initialized_ && method != "initialize") throw RequestError{server_not_initialized, "not initialized"};
  if (shutdown_) throw RequestError{invalid_request, "the server is shutting down"};
  return (this->*found->second)(params);
}

void Session::notification(const std::string &method, const json &params) {
  if (method == "exit") {
    ended_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;
  try {
    if (method == "textDocument/didOpen") did_open(params);
    if (method == "textDocument/didChange") did_change(params);
    if (method == "textDocument/didClose") did_close(params);
  } catch (const json::exception &) {
    // A notification has no answer: one that cannot be read is dropped.
  } catch (const RequestError &) {
  }
}

json Session::initialize(const json &params) {
  if (initialized_) throw RequestError{invalid_request, "already initialized"};
  initialized_ = true;
  const json *offered = nullptr;
  if (params.contains("capabilities") && params["capabilities"].contains("general") &&
      params["capabilities"]["general"].contains("positionEncodings"))
    offered = &params["capabilities"]["general"]["positionEncodings"];
  if (offered && std::find(offered->begin(), offered->end(), "utf-8") != offered->end()) encoding_ = Encoding::utf8;
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    std::string format = params["initializationOptions"].value("format", "");
    if (format == "markdown") reading_ = Reading::markdown;
    if (format == "text") reading_ = Reading::text;
  }
  return {{"capabilities",
           {{"positionEncoding", encoding_ == Encoding::utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"documentFormattingProvider", true},
            {"codeActionProvider", {{"codeActionKinds", {fix_all_kind}}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true}}},
          {"serverInfo", {{"name", "renumber-notes"}, {"version", RENUMBER_NOTES_VERSION}}}};
}

json Session::shutdown(const json &) {
  shutdown_ = true;
  return nullptr;
}

}  // namespace lsp

#include "lsp/server.h"

#include <string>

#include "lsp/message_stream.h"
#include "lsp/session.h"
#include "report.h"

namespace lsp {

namespace {

// Reads messages and hands them to the session, until `exit` or the end
// of the input.  Diagnostics go out once no message is waiting: changes
// that come faster than they are analysed are analysed once.
int serve(int in, int out, Format format) {
  bool output_gone = false;
  Session session(
      [&](const json &message) {
        if (!output_gone && !write_message(out, message.dump(-1, ' ', false, json::error_handler_t::replace)))
          output_gone = true;
      },
      format);
  MessageReader reader(in);
  std::string body;
  while (!output_gone) {
    if (!reader.ready()) session.publish_changed();
    switch (reader.next(body)) {
      case MessageReader::Status::end: return session.exit_status();
      case MessageReader::Status::malformed:
        session.reply_error(nullptr, parse_error, "a header without a valid Content-Length");
        continue;
      case MessageReader::Status::too_large:
        session.reply_error(nullptr, parse_error, "a message longer than 64 MiB, passed over");
        continue;
      case MessageReader::Status::message: break;
    }
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      session.reply_error(nullptr, parse_error, "not JSON");
      continue;
    }
    if (!session.handle(message)) return session.exit_status();
  }
  return 1;
}

}  // namespace

}  // namespace lsp

int run_language_server(int in, int out, Format format) {
  // A document too large for memory fails its request, not the server.
  set_memory_failure_throws(true);
  try {
    return lsp::serve(in, out, format);
  } catch (const std::bad_alloc &) {
    say("out of memory");
    return 2;
  }
}

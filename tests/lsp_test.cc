// renumber-notes --lsp as a client sees it: whole conversations on its
// standard input, and every message it writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_protocol.h"
#include "run_program.h"

namespace {

using namespace lsp_protocol;

struct Conversation {
  std::vector<json> replies;        // answers to requests, by order
  std::vector<json> notifications;  // what the server sent unasked
  int status = -1;
};

// Runs the server on `input`, which holds framed messages and maybe bytes
// of other kinds.
Conversation converse(const std::string &input) {
  RunOptions options;
  options.input = input;
  Outcome r = run_program({"--lsp"}, options);
  Conversation c;
  c.status = r.status;
  std::string error;
  for (json &m : messages_in(r.out, &error)) (m.contains("id") ? c.replies : c.notifications).push_back(m);
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.err, "");
  return c;
}

json initialize(int id, bool utf8 = false) {
  json params = {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}};
  if (utf8) params["capabilities"]["general"]["positionEncodings"] = {"utf-8", "utf-16"};
  return request(id, "initialize", params);
}

json open(const std::string &uri, const std::string &language, const std::string &text) {
  return notification("textDocument/didOpen",
                      {{"textDocument", {{"uri", uri}, {"languageId", language}, {"version", 1}, {"text", text}}}});
}

json at(const std::string &uri, uint64_t line, uint64_t character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

std::string session(const std::vector<json> &middle) {
  std::vector<json> all = {initialize(1), notification("initialized", json::object())};
  all.insert(all.end(), middle.begin(), middle.end());
  all.push_back(request(99, "shutdown", nullptr));
  all.push_back(notification("exit", nullptr));
  return frames(all);
}

const json *reply_to(const Conversation &c, int id) {
  for (const json &r : c.replies)
    if (r["id"] == id) return &r;
  return nullptr;
}

// The program's own output for a text.
std::string program_output(const std::string &text, bool markdown) {
  RunOptions options;
  options.input = text;
  return run_program(markdown ? std::vector<std::string>{"-m"} : std::vector<std::string>{}, options).out;
}

struct FormattingCase {
  const char *what;
  std::string language;
  std::string text;
};

const std::vector<FormattingCase> formatting_cases = {
    {"plain text", "plaintext", "see [2] and [1]\n@footnote:\n[1] one\n[2] two\n"},
    {"plain text, not ASCII before the citations", "plaintext",
     "é [2], 日本語 [3], 😀 [1]\n@footnote:\n[1] one\n[2] two\n[3] three 😀\n"},
    {"Markdown", "markdown", "Text[^2] and[^1].\n\n[^1]: one\n[^2]: two\n"},
    {"Markdown, not ASCII before the references", "markdown",
     "é[^2] 日本語[^3] 😀[^1]\n\n[^1]: one\n[^2]: two 😀\n[^3]: three\n"},
    {"already in order", "plaintext", "see [1]\n@footnote:\n[1] one\n"},
    {"no line end at the end", "plaintext", "see [2] [1]\n@footnote:\n[1] a\n[2] b"},
};

// The edits of formatting and of the code action turn the text into the
// program's output, counted in UTF-16 or UTF-8 as agreed.
TEST(LanguageServer, FormattingGivesTheProgramsOutput) {
  for (bool utf8 : {false, true}) {
    for (const FormattingCase &k : formatting_cases) {
      SCOPED_TRACE(std::string(k.what) + (utf8 ? ", UTF-8" : ", UTF-16"));
      std::string uri = "file:///doc";
      std::vector<json> all = {
          initialize(1, utf8),
          open(uri, k.language, k.text),
          request(2, "textDocument/formatting", {{"textDocument", {{"uri", uri}}}, {"options", {{"tabSize", 4}}}}),
          request(3, "textDocument/codeAction",
                  {{"textDocument", {{"uri", uri}}},
                   {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                   {"context", {{"diagnostics", json::array()}, {"only", {"source.fixAll"}}}}}),
          request(99, "shutdown", nullptr),
          notification("exit", nullptr)};
      Conversation c = converse(frames(all));
      EXPECT_EQ(c.status, 0);
      ASSERT_TRUE(reply_to(c, 1) && reply_to(c, 2) && reply_to(c, 3));
      EXPECT_EQ((*reply_to(c, 1))["result"]["capabilities"]["positionEncoding"], utf8 ? "utf-8" : "utf-16");
      std::string expected = program_output(k.text, k.language == "markdown");
      const json &edits = (*reply_to(c, 2))["result"];
      EXPECT_EQ(applied(k.text, edits, utf8), expected);
      const json &actions = (*reply_to(c, 3))["result"];
      if (expected == k.text) {
        EXPECT_EQ(edits, json::array());
        EXPECT_EQ(actions, json::array());
        continue;
      }
      ASSERT_EQ(actions.size(), 1u);
      EXPECT_EQ(actions[0]["title"], "Renumber notes");
      EXPECT_EQ(actions[0]["kind"], "source.fixAll.renumber-notes");
      EXPECT_EQ(actions[0]["edit"]["changes"][uri], edits);
      // Only the lines that change are edited.
      for (const json &e : edits) EXPECT_NE(e["newText"], expected);
    }
  }
}

// Diagnostics are the warnings of --warn, where --warn puts them, with
// "first given here" as related information; closing clears them.
TEST(LanguageServer, DiagnosticsAreTheWarnings) {
  std::string text = "é [3] and [1]\n@footnote:\n[1] one\n[1] again\n";
  std::string uri = "file:///doc.txt";
  Conversation c = converse(session({open(uri, "plaintext", text), request(2, "textDocument/hover", at(uri, 0, 0)),
                                     notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}})}));
  ASSERT_EQ(c.notifications.size(), 2u);
  const json &published = c.notifications[0]["params"];
  EXPECT_EQ(published["uri"], uri);
  RunOptions options;
  options.input = text;
  std::string warned = run_program({"--warn"}, options).err;
  // "standard input:LINE:COLUMN: warning: MESSAGE" for each, in order.
  std::vector<std::pair<size_t, std::string>> expected;
  for (size_t line_at = 0; line_at < warned.size();) {
    size_t end = warned.find('\n', line_at);
    std::string line = warned.substr(line_at, end - line_at);
    line_at = end + 1;
    size_t a = line.find(':'), b = line.find(':', a + 1), c2 = line.find(':', b + 1);
    size_t l = std::stoul(line.substr(a + 1, b - a - 1)), col = std::stoul(line.substr(b + 1, c2 - b - 1));
    size_t offset = 0;
    for (size_t n = 1; n < l; ++n) offset = text.find('\n', offset) + 1;
    std::string kind = line.substr(c2 + 2, line.find(':', c2 + 1) - c2 - 2);
    if (kind == "warning") expected.push_back({offset + col - 1, line.substr(line.find(": ", c2 + 2) + 2)});
  }
  const json &diagnostics = published["diagnostics"];
  ASSERT_EQ(diagnostics.size(), expected.size()) << warned;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(offset_of(text, diagnostics[i]["range"]["start"], false), expected[i].first);
    EXPECT_EQ(diagnostics[i]["message"], expected[i].second);
    EXPECT_EQ(diagnostics[i]["severity"], 2);
    EXPECT_EQ(diagnostics[i]["source"], "renumber-notes");
  }
  // The citation [3] in UTF-16: after "é " it begins at character 2.
  EXPECT_EQ(diagnostics[0]["range"]["start"]["character"], 2);
  EXPECT_EQ(diagnostics[0]["range"]["end"]["character"], 5);
  const json &related = diagnostics[1]["relatedInformation"];
  ASSERT_EQ(related.size(), 1u);
  EXPECT_EQ(related[0]["message"], "first given here");
  EXPECT_EQ(related[0]["location"]["range"]["start"]["line"], 2);
  EXPECT_EQ(c.notifications[1]["params"]["diagnostics"], json::array());
}

// Hover shows the note; definition goes to it; references list every
// citation of it.  A label left alone says why.
TEST(LanguageServer, HoverDefinitionAndReferences) {
  std::string text = "😀 [2] and [1] and [2]\n@footnote:\n[1] one\n[2] two\n";
  std::string md = "A[^1] and `b`[^2].\n\n<div>[^2]</div>\n\n[^1]: one\n[^2]: two\n";
  json refs = at("file:///a.txt", 3, 1);
  refs["context"] = {{"includeDeclaration", false}};
  Conversation c = converse(session({
      open("file:///a.txt", "plaintext", text),
      open("file:///b.md", "markdown", md),
      request(2, "textDocument/hover", at("file:///a.txt", 0, 4)),
      request(3, "textDocument/definition", at("file:///a.txt", 0, 4)),
      request(4, "textDocument/references", refs),
      request(5, "textDocument/hover", at("file:///b.md", 0, 15)),
      request(6, "textDocument/hover", at("file:///a.txt", 0, 0)),
  }));
  EXPECT_EQ(c.status, 0);
  const json &hover = (*reply_to(c, 2))["result"];
  EXPECT_EQ(hover["contents"]["value"], "[2] two");
  // "😀" is two UTF-16 units: the citation spans characters 3 to 6.
  EXPECT_EQ(hover["range"]["start"]["character"], 3);
  EXPECT_EQ(hover["range"]["end"]["character"], 6);
  const json &definition = (*reply_to(c, 3))["result"];
  ASSERT_EQ(definition.size(), 1u);
  EXPECT_EQ(definition[0]["range"]["start"], json({{"line", 3}, {"character", 0}}));
  const json &references = (*reply_to(c, 4))["result"];
  ASSERT_EQ(references.size(), 2u);
  EXPECT_EQ(references[0]["range"]["start"]["character"], 3);
  EXPECT_EQ(references[1]["range"]["start"]["character"], 19);
  std::string pinned = (*reply_to(c, 5))["result"]["contents"]["value"];
  EXPECT_EQ(pinned.substr(0, 10), "[^2]: two\n") << pinned;
  EXPECT_NE(pinned.find("Left alone: "), std::string::npos) << pinned;
  EXPECT_EQ((*reply_to(c, 6))["result"], nullptr);
}

struct BadInput {
  const char *what;
  std::string bytes;
  int code;  // of the error it is answered with, 0 for no answer
};

// Each is answered as JSON-RPC says, or not at all, and the server goes
// on: the request after it is answered.
TEST(LanguageServer, BadInputIsAnsweredAndTheServerGoesOn) {
  const std::vector<BadInput> cases = {
      {"a header without a length", "Content-Type: x\r\n\r\n", -32700},
      {"a length that is not a number", "Content-Length: ten\r\n\r\n", -32700},
      {"a body that is not JSON", "Content-Length: 5\r\n\r\n{bad}", -32700},
      {"an unknown request", frame(request(7, "textDocument/unknown", json::object())), -32601},
      {"an unknown notification", frame(notification("$/unknown", json::object())), 0},
      {"a document that is not open", frame(request(7, "textDocument/hover", at("file:///none", 0, 0))), -32602},
      {"params of the wrong type", frame(request(7, "textDocument/hover", {{"textDocument", 3}})), -32602},
      {"a position past any whole number",
       frame(open("file:///a", "plaintext", "[1]\n")) +
           frame(
               request(7, "textDocument/hover",
                       {{"textDocument", {{"uri", "file:///a"}}}, {"position", {{"line", 1e300}, {"character", 0}}}})),
       -32602},
      {"a change whose range has no line",
       frame(open("file:///a", "plaintext", "[1]\n")) +
           frame(notification(
               "textDocument/didChange",
               {{"textDocument", {{"uri", "file:///a"}}},
                {"contentChanges", {{{"range", {{"start", {{"character", 0}}}, {"end", 1}}}, {"text", "x"}}}}})),
       0},
  };
  for (const BadInput &k : cases) {
    SCOPED_TRACE(k.what);
    std::string input =
        frame(initialize(1)) + k.bytes + frame(request(8, "shutdown", nullptr)) + frame(notification("exit", nullptr));
    Conversation c = converse(input);
    EXPECT_EQ(c.status, 0);
    ASSERT_EQ(c.replies.size(), k.code ? 3u : 2u);
    if (k.code) {
      EXPECT_EQ(c.replies[1]["error"]["code"], k.code) << c.replies[1];
    }
    EXPECT_EQ(c.replies.back()["id"], 8);
  }
}

// A body longer than the limit is refused from its header alone: here the
// input ends long before the length it claims.
TEST(LanguageServer, AnOverlongMessageIsRefusedBeforeItIsRead) {
  Conversation c = converse(frame(initialize(1)) + "Content-Length: 1000000000000\r\n\r\n{}");
  ASSERT_EQ(c.replies.size(), 2u);
  EXPECT_EQ(c.replies[1]["error"]["code"], -32700);
  EXPECT_EQ(c.status, 1);
}

TEST(LanguageServer, ExitStatusSaysWhetherItWasShutDown) {
  std::string shutdown = frame(request(2, "shutdown", nullptr)), exit = frame(notification("exit", nullptr));
  struct {
    std::string input;
    int status;
  } cases[] = {{shutdown + exit, 0}, {exit, 1}, {"", 1}, {shutdown, 0}};
  for (const auto &k : cases) EXPECT_EQ(converse(frame(initialize(1)) + k.input).status, k.status) << k.input;
  // Before initialize, requests are refused, and exit still ends it.
  Conversation c = converse(frame(request(1, "textDocument/hover", at("file:///a", 0, 0))) + exit);
  EXPECT_EQ(c.replies[0]["error"]["code"], -32002);
  EXPECT_EQ(c.status, 1);
}

// Changes by range and whole; a burst of them is analysed and published
// once, for the last version.
TEST(LanguageServer, ChangesAreAppliedAndABurstIsPublishedOnce) {
  std::string uri = "file:///doc.txt";
  std::string text = "é [1]\n@footnote:\n[1] one\n";
  std::vector<json> middle = {open(uri, "plaintext", text)};
  // Replace "[1]" on line 0 (UTF-16 characters 2 to 5) with "[2] [1]".
  json range = {{"start", {{"line", 0}, {"character", 2}}}, {"end", {{"line", 0}, {"character", 5}}}};
  middle.push_back(
      notification("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                              {"contentChanges", {{{"range", range}, {"text", "[2] [1]"}}}}}));
  std::string edited = "é [2] [1]\n@footnote:\n[1] one\n";
  for (int v = 3; v < 40; ++v)
    middle.push_back(notification("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", v}}},
                                                             {"contentChanges", {{{"text", edited}}}}}));
  middle.push_back(
      request(2, "textDocument/formatting", {{"textDocument", {{"uri", uri}}}, {"options", json::object()}}));
  Conversation c = converse(session(middle));
  EXPECT_EQ(applied(edited, (*reply_to(c, 2))["result"], false), program_output(edited, false));
  ASSERT_EQ(c.notifications.size(), 1u);
  // "[2]" has no note.
  ASSERT_EQ(c.notifications[0]["params"]["diagnostics"].size(), 1u);
}

// The format of a document is its language's, unless the command line or
// the initialization options set one for every document.  The text
// changes when read as plain text, and not as Markdown.
TEST(LanguageServer, TheFormatComesFromTheLanguageUnlessSet) {
  const std::string text = "see [2] and [1]\n@footnote:\n[1] one\n[2] two\n";
  struct {
    std::vector<std::string> args;
    json options;
    const char *language;
    bool markdown;
  } cases[] = {
      {{"--lsp"}, nullptr, "plaintext", false},
      {{"--lsp"}, nullptr, "markdown", true},
      {{"--lsp", "-m"}, nullptr, "plaintext", true},
      {{"--lsp", "--format=text"}, nullptr, "markdown", false},
      {{"--lsp"}, {{"format", "markdown"}}, "plaintext", true},
      {{"--lsp", "-m"}, {{"format", "text"}}, "markdown", false},
  };
  for (const auto &k : cases) {
    json init = initialize(1);
    if (!k.options.is_null()) init["params"]["initializationOptions"] = k.options;
    RunOptions options;
    options.input = frames({init, open("file:///d", k.language, text),
                            request(2, "textDocument/formatting", {{"textDocument", {{"uri", "file:///d"}}}}),
                            request(3, "shutdown", nullptr), notification("exit", nullptr)});
    Outcome r = run_program(k.args, options);
    std::string error;
    std::vector<json> messages = messages_in(r.out, &error);
    ASSERT_EQ(error, "");
    const json *reply = nullptr;
    for (const json &m : messages)
      if (m.contains("id") && m["id"] == 2) reply = &m;
    ASSERT_TRUE(reply) << r.out;
    EXPECT_EQ((*reply)["result"].empty(), k.markdown) << k.args.back() << " " << k.options << " " << k.language;
  }
}

}  // namespace

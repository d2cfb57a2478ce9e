// The language server driven by vscode-jsonrpc, the protocol library
// that VS Code's language client is built on: node vscode_jsonrpc_test.js
// PROGRAM.  Exits 0 when every check holds.
'use strict';

const assert = require('assert/strict');
const { spawn, spawnSync } = require('child_process');
const { PassThrough } = require('stream');
const rpc = require('vscode-jsonrpc/node');

const program = process.argv[2];
const text = 'é [2] and [1] and [2]\n@footnote:\n[1] one\n[2] two\n[2] again\n';
const markdown = '😀 Text[^2] and[^1].\n\n[^1]: one\n[^2]: two\n';

function programOutput(input, args) {
  return spawnSync(program, args, { input, encoding: 'utf8' }).stdout;
}

// Edits applied last first, positions in UTF-16 code units, as
// JavaScript strings count them.
function applied(original, edits) {
  const lines = original.split(/(?<=\n)/);
  const offset = (p) => lines.slice(0, p.line).join('').length + p.character;
  let out = original;
  for (const e of [...edits].reverse())
    out = out.slice(0, offset(e.range.start)) + e.newText + out.slice(offset(e.range.end));
  return out;
}

function waitFor(predicate, what) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      const value = predicate();
      if (value) return resolve(value);
      if (Date.now() - started > 10000) return reject(new Error('timed out waiting for ' + what));
      setTimeout(poll, 5);
    };
    poll();
  });
}

async function main() {
  const server = spawn(program, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => server.on('exit', (code) => resolve(code)));
  // Every message the server writes is also kept as it came, answers to
  // no request among them.
  const forConnection = new PassThrough(), forLog = new PassThrough();
  server.stdout.on('data', (d) => { forConnection.write(d); forLog.write(d); });
  const seen = [];
  new rpc.StreamMessageReader(forLog).listen((m) => seen.push(m));
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(forConnection), new rpc.StreamMessageWriter(server.stdin));
  const diagnostics = {};
  connection.onNotification('textDocument/publishDiagnostics', (p) => { diagnostics[p.uri] = p.diagnostics; });
  connection.listen();

  const init = await connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  assert.equal(init.capabilities.positionEncoding, 'utf-16');
  assert.equal(init.capabilities.hoverProvider, true);
  connection.sendNotification('initialized', {});

  const docs = { 'file:///doc.txt': ['plaintext', text, []], 'file:///doc.md': ['markdown', markdown, ['-m']] };
  for (const [uri, [languageId, body]] of Object.entries(docs))
    connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId, version: 1, text: body } });

  // Diagnostics: the warnings of --warn, "first given here" related.
  const warned = await waitFor(() => diagnostics['file:///doc.txt'], 'diagnostics');
  const again = warned.find((d) => d.message.includes('given again'));
  assert.ok(again, JSON.stringify(warned));
  assert.equal(again.severity, 2);
  assert.equal(again.source, 'renumber-notes');
  assert.equal(again.relatedInformation[0].message, 'first given here');
  assert.equal(again.relatedInformation[0].location.range.start.line, 3);

  // Formatting gives the program's output, for both formats.
  for (const [uri, [, body, args]] of Object.entries(docs)) {
    const edits = await connection.sendRequest('textDocument/formatting', { textDocument: { uri }, options: { tabSize: 2, insertSpaces: true } });
    assert.equal(applied(body, edits), programOutput(body, args), uri);
  }

  // Hover, definition and references from the citation [2] after "é ".
  const at = { textDocument: { uri: 'file:///doc.txt' }, position: { line: 0, character: 3 } };
  const hover = await connection.sendRequest('textDocument/hover', at);
  assert.equal(hover.contents.value, '[2] two\n\n[2] again');
  assert.deepEqual(hover.range.start, { line: 0, character: 2 });
  const definition = await connection.sendRequest('textDocument/definition', at);
  assert.deepEqual(definition.map((l) => l.range.start.line), [3, 4]);
  const references = await connection.sendRequest('textDocument/references', { ...at, context: { includeDeclaration: false } });
  assert.deepEqual(references.map((l) => l.range.start.character), [2, 18]);
  // In the Markdown document, after an emoji of two UTF-16 units.
  const mdHover = await connection.sendRequest('textDocument/hover', { textDocument: { uri: 'file:///doc.md' }, position: { line: 0, character: 8 } });
  assert.equal(mdHover.contents.value, '[^2]: two');

  // Bad requests are errors, and the server goes on.
  await assert.rejects(connection.sendRequest('textDocument/unknown', {}), (e) => e.code === -32601);
  await assert.rejects(connection.sendRequest('textDocument/hover', { textDocument: { uri: 'file:///none' }, position: { line: 0, character: 0 } }),
    (e) => e.code === -32602);
  connection.sendNotification('$/unknown', {});
  // Bytes that are no message: a header without a length, and a body that
  // is not JSON, each answered with a parse error.
  server.stdin.write('Content-Type: nothing\r\n\r\nContent-Length: 5\r\n\r\n{bad}');
  await waitFor(() => seen.filter((m) => m.id === null && m.error && m.error.code === -32700).length === 2, 'parse errors');
  const stillThere = await connection.sendRequest('textDocument/hover', at);
  assert.equal(stillThere.contents.value, hover.contents.value);

  // Closing clears the diagnostics.
  connection.sendNotification('textDocument/didClose', { textDocument: { uri: 'file:///doc.txt' } });
  await waitFor(() => diagnostics['file:///doc.txt'].length === 0, 'cleared diagnostics');

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  assert.equal(await exited, 0);
  connection.dispose();
}

main().then(() => { console.log('vscode-jsonrpc: all checks passed'); process.exit(0); },
  (e) => { console.error(e); process.exit(1); });

-- The language server in Neovim's own client: diagnostics, a hover and
-- formatting, on a Markdown file and on a plain one.  Run as
--   RENUMBER_NOTES=PROGRAM DOC_DIR=DIR nvim --headless --clean -c 'luafile nvim_test.lua'
-- with DIR holding doc.md and doc.txt; it quits with status 0 when every
-- check holds, and 1 otherwise.
local program = os.getenv('RENUMBER_NOTES')
local dir = os.getenv('DOC_DIR')

local function fail(message)
  io.stderr:write('nvim: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

local function check(condition, message)
  if not condition then fail(message) end
end

local client_id = vim.lsp.start_client({ cmd = { program, '--lsp' }, name = 'renumber-notes', root_dir = dir })
check(client_id, 'the client did not start')

-- Opens `name`, waits for its diagnostics, hovers on the first reference,
-- formats the buffer and compares it with the program's output.
local function try(name, args, hover_column, hover_text)
  vim.cmd('edit ' .. dir .. '/' .. name)
  local buf = vim.api.nvim_get_current_buf()
  local original = table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), '\n') .. '\n'
  vim.lsp.buf_attach_client(buf, client_id)
  check(vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 10), name .. ': no diagnostics')
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    check(d.source == 'renumber-notes', name .. ': diagnostic from ' .. tostring(d.source))
  end

  vim.api.nvim_win_set_cursor(0, { 1, hover_column })
  local client = vim.lsp.get_client_by_id(client_id)
  local reply = client.request_sync('textDocument/hover', vim.lsp.util.make_position_params(), 5000, buf)
  check(reply and reply.result, name .. ': no hover')
  check(reply.result.contents.value == hover_text, name .. ': hover shows ' .. vim.inspect(reply.result.contents))

  vim.lsp.buf.formatting_sync(nil, 5000)
  local formatted = table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), '\n') .. '\n'
  local expected = vim.fn.system(vim.list_extend({ program }, args), original)
  check(formatted == expected, name .. ': formatted as\n' .. formatted .. 'not as\n' .. expected)
  check(formatted ~= original, name .. ': formatting changed nothing')
end

-- Byte columns: "é" is two bytes, so "[2]" of doc.txt starts at byte 3.
try('doc.txt', {}, 3, '[2] two')
try('doc.md', { '-m' }, 9, '[^2]: two')
io.stdout:write('nvim: all checks passed\n')
vim.cmd('qall!')

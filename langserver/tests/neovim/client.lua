-- Neovim's own client with tarvex-ls, as docs/editors.md starts it, doing
-- what a user does with the cursor: opens typo.asm (its dm table in inc/,
-- given as includeFolders), waits for the diagnostics and writes each as
-- Neovim holds it (byte columns of the buffer), fixes the typo in the buffer
-- and waits for none; then completes a mnemonic, goes to the definitions of
-- a label and of a mnemonic, and lists the symbols of the program. Then it
-- opens the Brevik program w.mic, hovers on its statements and lists its
-- symbols. The requests go through the client (vim.lsp.buf.definition, or
-- buf_request_sync with the cursor's position) and their answers through
-- the client's own conversions (complete items, markdown lines, symbol
-- items). Every line it finds goes to the file $OUT; a step that waits in
-- vain writes what it waited for.
local out = {}
local function say(line) table.insert(out, line) end
local function finish()
  vim.fn.writefile(out, vim.env.OUT)
  vim.cmd('qall!')
end

if not (vim.lsp and vim.lsp.start_client and vim.lsp.buf_attach_client) then
  say('SKIP: this Neovim has no vim.lsp.start_client')
  return finish()
end

-- The documents the server published diagnostics for, even none: an
-- analysis of each is done.
local published = {}
local function on_diagnostics(err, result, ctx, config)
  published[result.uri] = true
  return vim.lsp.handlers['textDocument/publishDiagnostics'](err, result, ctx, config)
end

vim.cmd('edit typo.asm')
local buf = vim.api.nvim_get_current_buf()
vim.bo[buf].filetype = 'tolvo'
local client = vim.lsp.start_client({
  name = 'tarvex-ls',
  cmd = { vim.env.TARVEX_LS },
  root_dir = vim.fn.getcwd(),
  init_options = { includeFolders = { 'inc' } },
  handlers = { ['textDocument/publishDiagnostics'] = on_diagnostics },
})
if not client then
  say('the client did not start')
  return finish()
end
vim.lsp.buf_attach_client(buf, client)

local function show(when, shown)
  local found = vim.diagnostic.get(shown or buf)
  say(when .. ': ' .. #found .. ' diagnostics')
  for _, d in ipairs(found) do
    say(string.format('%d:%d-%d:%d %s %s %s: %s', d.lnum, d.col, d.end_lnum, d.end_col,
      vim.diagnostic.severity[d.severity], d.source, tostring(d.code), d.message))
  end
end

if not vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 20) then
  say('no diagnostics within 20 seconds')
end
show('opened')

-- The fix, typed into the buffer: the client sends the whole text.
vim.api.nvim_buf_set_text(buf, 3, 9, 3, 10, {})
say('line 4 now: ' .. vim.api.nvim_buf_get_lines(buf, 3, 4, false)[1])
if not vim.wait(20000, function() return #vim.diagnostic.get(buf) == 0 end, 20) then
  say('diagnostics still there after 20 seconds')
end
show('fixed')

-- The cursor on row (from 1) and byte column col (from 0) of the current
-- window, as the user leaves it; where, shown as the user sees it.
local function put(row, col) vim.api.nvim_win_set_cursor(0, { row, col }) end
local function where()
  local at = vim.api.nvim_win_get_cursor(0)
  return string.format('%s %d:%d', vim.fn.fnamemodify(vim.api.nvim_buf_get_name(0), ':.'), at[1], at[2])
end

-- The result of a request on the current buffer at the cursor, or nil
-- after saying why.
local function ask(method, params)
  local answers, err = vim.lsp.buf_request_sync(0, method, params or vim.lsp.util.make_position_params(), 10000)
  local answer = answers and answers[client]
  if not answer then
    say(method .. ': no answer (' .. tostring(err) .. ')')
  elseif answer.err then
    say(method .. ': error ' .. vim.inspect(answer.err))
  else
    return answer.result
  end
end

-- Completion where the user typed "j" at the start of " jp été": the
-- mnemonics of the include's table that start so; the dm line below is
-- not offered yet.
put(5, 2)
local typed = vim.fn.matchstr(vim.api.nvim_get_current_line():sub(1, 2), '\\k*$')
local completion = ask('textDocument/completion')
if completion then
  local items = vim.lsp.util.text_document_completion_list_to_complete_items(completion, typed)
  say('completion of "' .. typed .. '" at ' .. where() .. ': ' .. #items .. ' items')
  for _, item in ipairs(items) do say(string.format('  %s (%s) %s', item.word, item.kind, item.menu)) end
end

-- Go to definition, as the user's gd mapping does: the cursor moves there.
local function definition(row, col)
  put(row, col)
  local from = where()
  vim.lsp.buf.definition()
  if not vim.wait(10000, function() return where() ~= from end, 20) then
    say('definition from ' .. from .. ': the cursor did not move within 10 seconds')
    return
  end
  say('definition from ' .. from .. ' moved the cursor to ' .. where())
end
definition(7, 4)  -- on the label été of " jr été"
vim.cmd('buffer ' .. buf)
definition(10, 1)  -- on the mnemonic jz of " jz five"
vim.cmd('buffer ' .. buf)
definition(7, 1)  -- on the mnemonic jr, defined in the include
vim.cmd('buffer ' .. buf)

-- The document's symbols, as the client lists them (its location list).
local function symbols()
  local found = ask('textDocument/documentSymbol', { textDocument = vim.lsp.util.make_text_document_params() })
  if not found then return end
  local items = vim.lsp.util.symbols_to_items(found, 0)
  say('symbols of ' .. vim.fn.expand('%:.') .. ': ' .. #items)
  for _, item in ipairs(items) do say(string.format('  %d:%d %s', item.lnum, item.col, item.text)) end
end
symbols()

-- The Brevik program: hover on each statement word shows the words it
-- composed, both of a statement that emits for both flags.
vim.cmd('edit w.mic')
local mic = vim.api.nvim_get_current_buf()
vim.bo[mic].filetype = 'brevik'
vim.lsp.buf_attach_client(mic, client)
if not vim.wait(20000, function() return published[vim.uri_from_bufnr(mic)] end, 20) then
  say('no diagnostics for w.mic within 20 seconds')
end
show('w.mic opened', mic)
local function hover(row, col)
  put(row, col)
  local found = ask('textDocument/hover')
  if not found then
    say('hover at ' .. where() .. ': nothing')
    return
  end
  -- This client's markdown lines hold a plain text between <text> and
  -- </text>, which its hover window shows as it stands.
  local lines = vim.lsp.util.trim_empty_lines(vim.lsp.util.convert_input_to_markdown_lines(found.contents))
  say('hover at ' .. where() .. ' (' .. vim.fn.expand('<cword>') .. '):')
  for _, line in ipairs(lines) do say('  ' .. line) end
end
hover(2, 6)  -- code of "fetch code reg=5 fun=#11 wr"
hover(3, 1)  -- if of " if flg=1 rm nadr=fetch"
hover(4, 1)  -- else of " else flg=0"
definition(3, 19)  -- on fetch of "nadr=fetch"
symbols()

vim.lsp.stop_client(client)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client) == nil end, 20)
finish()

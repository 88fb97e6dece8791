-- Neovim's own client with tarvex-ls, as docs/editors.md starts it: opens
-- typo.asm (its dm table in inc/, given as includeFolders), waits for the
-- diagnostics, writes each as Neovim holds it (byte columns of the buffer),
-- fixes the typo in the buffer and waits for none. Every line it finds goes
-- to the file $OUT; a step that waits in vain writes what it waited for.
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

vim.cmd('edit typo.asm')
local buf = vim.api.nvim_get_current_buf()
vim.bo[buf].filetype = 'tolvo'
local client = vim.lsp.start_client({
  name = 'tarvex-ls',
  cmd = { vim.env.TARVEX_LS },
  root_dir = vim.fn.getcwd(),
  init_options = { includeFolders = { 'inc' } },
})
if not client then
  say('the client did not start')
  return finish()
end
vim.lsp.buf_attach_client(buf, client)

local function show(when)
  local found = vim.diagnostic.get(buf)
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

vim.lsp.stop_client(client)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client) == nil end, 20)
finish()

// The syntax additions of a user's instruction table: the lines that make an
// editor highlight exactly the mnemonics a definitions source defines (its dm
// lines, read through the core), for vim and Neovim (after/syntax/tolvo.vim,
// over editors/vim/syntax/tolvo.vim) or as a TextMate grammar injected into
// the static one of editors/textmate/.
//
// A mnemonic is any token Tolvo takes: bytes 0x80-0xFF and punctuation
// included. Where its bytes are UTF-8 it is matched both as those characters
// and as the bytes read one a character (an editor that opened the file as
// Latin-1); otherwise as the bytes alone.
#pragma once

#include <string>

#include "asmcore/definitions.h"

namespace langserver {

enum class SyntaxFlavour { kVim, kTextMate };

// The addition for flavour: vim's `syn keyword` for the mnemonics of letters,
// digits and "_" alone and `syn match` with an escaped pattern for any other,
// all of group tolvoInstruction contained in a tolvoName; or a TextMate
// grammar (JSON) of scope source.tolvo.instructions injected into
// source.tolvo, each mnemonic a whole token after the first column, scope
// keyword.other.instruction.tolvo. definitionsName is named in its heading.
std::string SyntaxAddition(SyntaxFlavour flavour, const asmcore::InstructionTable& instructions,
                           const std::string& definitionsName);

}  // namespace langserver

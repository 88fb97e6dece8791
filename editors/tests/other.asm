; not ours: another tool chain's source
%include "macros.inc"
section .text
    mov eax, 1

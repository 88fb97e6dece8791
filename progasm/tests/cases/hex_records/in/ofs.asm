     ofs 8000h
     org 0
     db 1

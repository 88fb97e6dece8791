 db nowhere
 db 1,2,3

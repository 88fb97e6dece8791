lab: db 1
 lab 5

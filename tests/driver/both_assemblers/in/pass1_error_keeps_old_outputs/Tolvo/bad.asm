 db 1
 db later
 dm 5



0a0b 00c0de


  0001   abcdef  



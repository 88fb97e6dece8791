x dm 1,1,2

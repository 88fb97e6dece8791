x dm 1,3

x dm 1
x dm 2

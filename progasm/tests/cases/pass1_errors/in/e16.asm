abcdefghijklmnop dm 1

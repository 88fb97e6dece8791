 dm 1

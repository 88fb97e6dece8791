 jr 5
jr dm 18h,1,1

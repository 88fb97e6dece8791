jr   dm 18h,1,1
     org 100h
     jr 0182h

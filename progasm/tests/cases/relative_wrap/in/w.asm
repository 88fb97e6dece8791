jr   dm 18h,1,1
call dm 0CDh,2,1
     org 0FFF0h
     jr 0010h
     org 0010h
     jr 0FFF0h
     call 0FFF0h

 include

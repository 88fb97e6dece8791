 include sub.inc

 include ""

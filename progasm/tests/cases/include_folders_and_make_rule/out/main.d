main.hex: main.asm local.inc one/a.inc two/b.inc sub/sub.inc
local.inc:
one/a.inc:
two/b.inc:
sub/sub.inc:

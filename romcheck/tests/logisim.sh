#!/bin/bash
# Runs Logisim without its window on CIRCUIT, RAM filled from IMAGE, printing
# the -tty table of its output pins until the halt pin rises; its messages on
# standard error. The package's command is the jar itself, run here by java;
# Java's preferences go to the folder PREFS, not to the user's home.
# Usage: logisim.sh CIRCUIT IMAGE PREFS
logisim=$(command -v logisim) || { echo "logisim.sh: logisim is not installed" >&2; exit 2; }
if [ "$(head -c 2 "$logisim")" = PK ]; then
  command -v java > /dev/null || { echo "logisim.sh: java is not installed" >&2; exit 2; }
  exec java -Djava.awt.headless=true -Djava.util.prefs.userRoot="$3" -jar "$logisim" "$1" -tty table,halt -load "$2"
fi
exec "$logisim" "$1" -tty table,halt -load "$2"

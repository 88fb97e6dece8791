# Renders each view with ORVID_ISA=$1 on 1, 2 and all threads and compares
# the picture and the progress lines byte for byte with those of the scalar
# definition on one thread; the views cover the vector renderers' edges:
# widths around a vector and a group, n around the quick tests, the groups
# of neighbours, the cycle checks and every count 1.
path=$1
while read -r args; do
  ORVID_ISA=scalar ORVID_THREADS=1 Orvid $args > one; mv a.bmp one.bmp
  for threads in 1 2 0; do
    ORVID_ISA=$path ORVID_THREADS=$threads Orvid $args > many || echo "status $? with $threads threads: $args"
    cmp -s one many && cmp -s one.bmp a.bmp || echo "ORVID_ISA=$path ORVID_THREADS=$threads differs: $args"
  done
  echo "$(wc -l < one) rows alike: $args"
done <<'LIST'
-2 -1.5 3 3 4 50 1 211 16
-2 -1.5 3 3 4 50 7 97 16
-2 -1.5 3 3 4 50 33 65 256
-2 -1.5 3 3 4 6 41 37 16
-2 -1.5 3 3 4 7 41 37 16
-2 -1.5 3 3 4 50 401 301 16
-0.74365 0.13175 1e-4 1e-4 4 5000 129 47 16
-2.0 -0.1 0.3 0.2 4 1000 131 71 7
-2 -1.5 3 3 4 32766 17 9 2
-2 -1.5 3 3 -1 10 13 9 2
-2 -1.5 3 3 4 0 13 9 2
LIST

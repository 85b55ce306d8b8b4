#!/bin/bash
# Each named pair in both strand orders as pair 6 of a 12-pair duplex
# (GCGCG X CGCGCG, strand II the complement with Y opposite) in each form:
# the exit status and the steps left open. Run in a scratch directory.
S=${1:?usage: bench/named_pairs_closure.sh STRANDOR}
comp() { echo "$1" | rev | tr ACGU UGCA; }
for pair in wobble:G:U sheared:G:A imino:G:A tHH:A:A tWH:A:A cWH:G:G tWH:G:G cWW:U:U cWW:C:A reverse-hoogsteen:A:U hoogsteen:A:U reverse-wc:A:U reverse-wc:G:C cSS:A:C tSS:A:G cHS:U:G cWS:A:C tWS:A:G cHH:A:G; do
 IFS=: read name x y <<< "$pair"
 for order in 1 2; do
  if [ $order = 1 ]; then a=$x; b=$y; n=$name; else a=$y; b=$x; case $name in c??|t??) n=${name:0:1}${name:2:1}${name:1:1};; *) n=$name;; esac; fi
  one="GCGCG${a}CGCGCG"; two=$(comp "$one"); two="${two:0:6}${b}${two:7}"
  for form in a-rna b-dna a-dna; do
   o=$one; t=$two
   if [ $form != a-rna ]; then o=$(echo $o | tr U T); t=$(echo $t | tr U T); fi
   err=$($S --sequence $o --partner $t --pair 6=$n --form $form --model m.cif 2>&1 >/dev/null); rc=$?
   opens=$(echo "$err" | grep -c "open step")
   echo "$n $a.$b $form rc=$rc open=$opens $(echo "$err" | grep -v 'open step' | head -1 | cut -c1-100)"
  done
 done
done

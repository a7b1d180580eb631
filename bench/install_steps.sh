# The install run's steps as a shell script takes them, with sed, echo and date:
# the body of the shell yardsticks. The script that sources it first defines
# install_screen SOURCE TARGET, the one step in which they differ.
# shellcheck shell=sh
ansi=$(sed -n '1s/\r$//p' YULCFG.DAT)
out=$(sed -n '2s/\r$//p' YULCFG.DAT)
echo "Reading Configuration File .... Complete"
echo "Checking Date .... Complete"
echo "Selecting Screen ... Complete"
echo "Copying Screen from ($ansi) to ($out)"
n=0
for day in 11-29 11-30 12-01 12-02 12-03 12-04 12-05 12-06 12-07 12-08 12-09 12-10 12-11 \
           12-12 12-13 12-14 12-15 12-16 12-17 12-18 12-19 12-20 12-21 12-22 12-23 12-24 12-25; do
  if [ "$(date +%m-%d-%Y)" = "$day-1992" ]; then
    install_screen "${ansi}greet$((n % 7 + 1)).ans" "$out"
  fi
  n=$((n + 1))
done
echo "Copy Complete"

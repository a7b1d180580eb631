/* The floor of the daily run: the least that a run which leaves the logon
 * screen whole on the disk must do, with libc alone. It reads YULCFG.DAT, takes
 * the date, and on a day of the 1992 season copies that day's greeting into a
 * new file beside the logon screen, syncs it and renames it over. It prints
 * the bytes that `yulegram ansi` prints with its standard output on a file, for
 * names that fit the progress line on one row. No walk, no checks of who owns
 * what, no terminal: a failing call ends it with its errno on standard error.
 *
 * bench/daily_floor.sh measures the program against it. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define BANNER                                                          \
  "Yulegram v4.1\xfa November 30 1992 \xfa ANSI Christmas Screens \r\n" \
  "(c) The Yulegram developers\r\n"                                     \
  "For use with the Telegard Bulletin Board System\r\n"

/* The program draws the banner at its start and again as the install run
 * clears its screen; on a file, both stay. */
static const char kHead[] = BANNER BANNER
    "\r\n"
    "Reading Configuration File .... Complete\r\n"
    "Checking Date .... Complete\r\n"
    "Selecting Screen ... Complete\r\n"
    "Copying Screen from (";
static const char kCopied[] = "1 file copied\r\n";
static const char kTail[] = "Copy Complete\r\n\r\n";

enum { kLineMax = 4096, kOutMax = 3 * kLineMax, kCopyChunk = 64 * 1024 };

static void Die(const char* what, const char* name) {
  fprintf(stderr, "daily_floor: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

static void WriteAll(int fd, const char* bytes, size_t size, const char* name) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0) Die("write", name);
    bytes += n;
    size -= (size_t)n;
  }
}

/* YULCFG.DAT's two lines; a CR or an LF ends a line, an LF right after a CR
 * is part of the same end. */
static void ReadConfig(char* ansi, char* out) {
  static char text[2 * kLineMax];
  int fd = open("YULCFG.DAT", O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("open", "YULCFG.DAT");
  size_t size = 0;
  ssize_t n;
  while (size < sizeof text && (n = read(fd, text + size, sizeof text - size)) != 0) {
    if (n < 0) Die("read", "YULCFG.DAT");
    size += (size_t)n;
  }
  close(fd);
  char* lines[2] = {ansi, out};
  size_t at = 0;
  for (int line = 0; line < 2; ++line) {
    size_t length = 0;
    while (at < size && text[at] != '\r' && text[at] != '\n' && length < kLineMax - 1) {
      lines[line][length++] = text[at++];
    }
    lines[line][length] = '\0';
    if (at == size) {
      fprintf(stderr, "daily_floor: YULCFG.DAT has no line %d\n", line + 1);
      exit(1);
    }
    if (text[at++] == '\r' && at < size && text[at] == '\n') ++at;
  }
}

/* The greeting of today (1 to 7), or 0 outside 29 November to 25 December 1992. */
static int ScreenOfToday(void) {
  time_t now = time(NULL);
  struct tm day;
  if (localtime_r(&now, &day) == NULL) Die("localtime", "now");
  if (day.tm_year != 1992 - 1900) return 0;
  int entry;
  if (day.tm_mon == 10 && day.tm_mday >= 29) {
    entry = day.tm_mday - 29;
  } else if (day.tm_mon == 11 && day.tm_mday <= 25) {
    entry = day.tm_mday + 1;
  } else {
    return 0;
  }
  return entry % 7 + 1;
}

static void CopyOver(const char* source, const char* target) {
  static char bytes[kCopyChunk];
  char temporary[kLineMax + 32];
  snprintf(temporary, sizeof temporary, "%s.%ld.new", target, (long)getpid());
  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) Die("open", source);
  int out = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) Die("create", temporary);
  ssize_t n;
  while ((n = read(in, bytes, sizeof bytes)) != 0) {
    if (n < 0) Die("read", source);
    WriteAll(out, bytes, (size_t)n, temporary);
  }
  if (fsync(out) != 0) Die("fsync", temporary);
  if (close(out) != 0) Die("close", temporary);
  close(in);
  if (rename(temporary, target) != 0) Die("rename", temporary);
}

static size_t Append(char* to, size_t at, const char* text) {
  size_t length = strlen(text);
  memcpy(to + at, text, length);
  return at + length;
}

int main(void) {
  static char ansi[kLineMax];
  static char out[kLineMax];
  ReadConfig(ansi, out);
  const int screen = ScreenOfToday();
  if (screen != 0) {
    char source[kLineMax + 16];
    snprintf(source, sizeof source, "%sgreet%d.ans", ansi, screen);
    CopyOver(source, out);
  }
  /* All of it in one write at the end: the floor's output costs one call. */
  static char text[kOutMax];
  size_t size = Append(text, 0, kHead);
  size = Append(text, size, ansi);
  size = Append(text, size, ") to (");
  size = Append(text, size, out);
  size = Append(text, size, ") \r\n");
  if (screen != 0) size = Append(text, size, kCopied);
  size = Append(text, size, kTail);
  WriteAll(STDOUT_FILENO, text, size, "standard output");
  return 0;
}

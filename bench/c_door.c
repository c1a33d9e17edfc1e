/* The bare C door, a yardstick for a door's start-up and its cost per key:
 * on the caller's socket (descriptor 3, as a drop file names it) it asks
 * the caller's terminal for its size, reads the answer, sends the bytes of
 * PAINT-FILE in one write (what qevnet sent for the same form, recorded in
 * the same run) and waits for a key. With --echo it then echoes every key
 * as a door echoes typing at the end of a line (the byte itself; Backspace
 * as BS, blank, BS), waiting for each with poll, as a door that watches its
 * time limit must. Usage: c_door PAINT-FILE [--echo] */
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

static char paint[65536];

int main(int argc, char** argv) {
  static const char question[] = "\x1b[999;999H\x1b[6n";
  const int caller = 3;
  char answer[64], key;
  ssize_t size, got = 0;
  int fd;
  if (argc < 2 || (fd = open(argv[1], O_RDONLY)) < 0) return 1;
  size = read(fd, paint, sizeof paint);
  close(fd);
  if (size < 0) return 1;
  if (write(caller, question, sizeof question - 1) != (ssize_t)(sizeof question - 1)) return 1;
  while (got < (ssize_t)sizeof answer) { /* up to the report's final R */
    ssize_t n = read(caller, answer + got, sizeof answer - (size_t)got);
    if (n <= 0) return 1;
    got += n;
    if (memchr(answer, 'R', (size_t)got)) break;
  }
  if (write(caller, paint, (size_t)size) != size) return 1;
  if (argc < 3 || strcmp(argv[2], "--echo") != 0) return read(caller, &key, 1) < 0;
  for (;;) {
    struct pollfd wait = {caller, POLLIN, 0};
    if (poll(&wait, 1, 60000) < 0) return 1;
    if (read(caller, &key, 1) <= 0) return 0;
    if (key == 0x7F || key == 0x08) {
      if (write(caller, "\b \b", 3) != 3) return 1;
    } else if (write(caller, &key, 1) != 1) {
      return 1;
    }
  }
}

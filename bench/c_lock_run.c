/* One run's use of the application file as qevnet makes it, in C with a
 * blocking lock (F_SETLKW): at the opening, QEVNET.APP is opened for
 * appending (created when missing), its whole-file lock taken, its last 128
 * bytes read (where an end mark would be) and the lock given back; at the
 * close the lock is taken again, the run's records are appended in one
 * write (each answer read from standard input, ended there by CR, as
 * "answer" CR LF), the lock given back and the file put on stable storage.
 * A yardstick for many runs that finish at once. With --no-lock it takes
 * no lock at all: what opening, appending and fsync alone reach when many
 * processes do them at once. Usage: c_lock_run [--no-lock] < ANSWERS */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

static char answers[8192], records[16384];

static int locking = 1;

static int lock(int fd, short type) {
  struct flock whole;
  if (!locking) return 0;
  memset(&whole, 0, sizeof whole);
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLKW, &whole);
}

int main(int argc, char** argv) {
  char tail[128];
  ssize_t size;
  size_t used = 0, i, start = 0;
  off_t end;
  int fd;
  locking = !(argc > 1 && strcmp(argv[1], "--no-lock") == 0);
  size = read(0, answers, sizeof answers);
  if (size < 0) return 1;
  for (i = 0; i < (size_t)size; ++i) {
    if (answers[i] != '\r') continue;
    records[used++] = '"';
    memcpy(records + used, answers + start, i - start);
    used += i - start;
    memcpy(records + used, "\"\r\n", 3);
    used += 3;
    start = i + 1;
  }
  fd = open("QEVNET.APP", O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || lock(fd, F_WRLCK) != 0) return 1;
  end = lseek(fd, 0, SEEK_END);
  if (pread(fd, tail, sizeof tail, end > 128 ? end - 128 : 0) < 0) return 1;
  lock(fd, F_UNLCK);
  if (lock(fd, F_WRLCK) != 0) return 1;
  if (write(fd, records, used) != (ssize_t)used) return 1;
  lock(fd, F_UNLCK);
  if (fsync(fd) != 0) return 1;
  return close(fd) != 0;
}

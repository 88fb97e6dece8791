// The least a safe writer of Orvid's picture does, timed by orvid_bench
// beside Orvid as the floor of the program's own writing: SIZE bytes
// written to a temporary beside a.bmp, its blocks reserved first, in one
// write, then renamed over a.bmp. Usage: orvid_safe_writer SIZE, in the
// folder of a.bmp; status 0 when the file is in place.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::size_t size = std::strtoull(argv[1], nullptr, 10);
  // Zero bytes straight from the kernel, as a picture's memory is.
  char* const bytes = static_cast<char*>(std::calloc(size, 1));
  if (bytes == nullptr) return 1;
  char name[] = "a.bmp.XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return 1;
  static_cast<void>(::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, bytes + done, size - done);
    if (wrote <= 0) return 1;
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0 || std::rename(name, "a.bmp") != 0) return 1;
  return 0;
}
